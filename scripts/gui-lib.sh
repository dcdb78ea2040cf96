#!/usr/bin/env bash
# Shared by the GUI test scripts: checks, the window driver, screenshots, the
# folder browser. Sourced after BUILD, WORK, SHOTS and LOG are set.

# The dialogs' font at its intended size, and a viewer for text files.
gui_prefix_setup() {
  _wine_import_reg "$ROOT/tools/wine/fonts-song.reg.txt"
  _wine_import_reg "$ROOT/tools/wine/text-viewer.reg.txt"
}

failures=0
pass() { echo "  ok    $*"; }
fail() { echo "  FAIL  $*"; failures=$((failures + 1)); }
check() {  # check DESCRIPTION EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then pass "$1"; else fail "$1 (expected '$2', got '$3')"; fi
}

# The driver, in the test's prefix. Its output goes through a file: a program
# it starts inherits its output, and a pipe would stay open as long as that
# program runs.
wd() {
  local rc=0
  wine "$BUILD/bin/wdrive.exe" "$@" >"$WORK/wd.out" 2>>"$LOG" || rc=$?
  tr -d '\r' <"$WORK/wd.out"
  return $rc
}

# A screenshot of the whole screen, taken when two grabs in a row agree (so no
# window is caught half-painted), or the last grab when the screen never holds
# still (a blinking caret); NAME.png under $SHOTS, raw RGB in $WORK.
shot() {
  local name="$1" i
  import -window root "$WORK/a.png"
  for i in $(seq 1 20); do
    sleep 0.2
    import -window root "$WORK/b.png"
    if cmp -s <(convert "$WORK/a.png" rgb:-) <(convert "$WORK/b.png" rgb:-); then break; fi
    mv "$WORK/b.png" "$WORK/a.png"
  done
  mv "$WORK/a.png" "$SHOTS/$name.png"
  rm -f "$WORK/b.png"
  convert "$SHOTS/$name.png" -depth 8 "rgb:$WORK/$name.rgb"
}
# A screenshot at once, for windows that change all the time.
snap() { import -window root "$SHOTS/$1.png"; }
crop() {  # crop NAME X Y W H: a picture of one window, NAME-window.png
  convert "$SHOTS/$1.png" -crop "$4x$5+$2+$3" +repage "$SHOTS/$1-window.png"
}
crop_around() {  # crop_around NAME HWND...: the part of NAME.png that holds these windows
  local l=100000 t=100000 r=0 b=0 x y w h hwnd
  for hwnd in "${@:2}"; do
    read -r x y w h <<<"$(wd rect "$hwnd")"
    l=$((x < l ? x : l)); t=$((y < t ? y : t))
    r=$((x + w > r ? x + w : r)); b=$((y + h > b ? y + h : b))
  done
  crop "$1" "$((l > 10 ? l - 10 : 0))" "$((t > 10 ? t - 10 : 0))" "$((r - l + 20))" "$((b - t + 20))"
}

key() {  # key HWND KEYNAME: a real key press in that window (X input focus)
  local xid
  xid="$(wd xid "$1" | cut -d' ' -f1)"
  xdotool windowfocus --sync "$xid" key "$2"
}

no_window() {  # no_window SPEC SECONDS: true when no such window shows up
  ! wd wait "$1" "$2" >/dev/null
}

browse_to() {  # browse_to PID FOLDER: choose FOLDER in the open folder browser
  local browser i
  browser="$(wd wait "pid:$1/has:SysTreeView32" 15)"
  # The tree fills in after the browser shows: select until it holds.
  for i in $(seq 1 20); do
    if [ "$(wd setsel "$browser" "$(winepath -w "$2" 2>/dev/null)")" = "selected: $(basename "$2")" ]; then
      wd click "$browser" 1
      return 0
    fi
    sleep 0.3
  done
  echo "  (could not select $2 in the folder browser)"
  return 1
}

# Starts a program of the folder $DIST as the user would: from that folder
# (or from $START_IN, as a shortcut may). Sets PID and MAIN (the main window)
# and START_MS.
start() {
  local out
  out="$(cd "${START_IN:-$DIST}" && wd launchshaped "$1" 30)"
  PID="${out%% *}"
  START_MS="${out##* }"
  MAIN="$(wd wait "pid:$PID/class:#32770" 10)"
}
