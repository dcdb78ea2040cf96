#!/usr/bin/env bash
# Shared by the GUI test scripts: checks, the window driver, screenshots, the
# folder browser, and the Wine prefixes the GUI is tested in. Sourced after
# scripts/wine-env.sh, with BUILD, WORK, SHOTS and LOG set.

# The archives and the installer's control ids, from the C++ headers
# (tools/names.py). The system's own: the OK and Cancel buttons of every
# dialog, and the text of a message box.
NAMES="$(python3 "$ROOT/tools/names.py" --shell)" || exit 2
eval "$NAMES"
IDOK=1 IDCANCEL=2 MESSAGE_TEXT=65535

# The text of a message box, with the pointer to the run log that every
# failure of a run ends with (the log's path on a line of its own, at most 60
# characters) shortened to the log's name: a failure's expected text is its
# message followed by $LOGGED.
message_text() {  # message_text HWND
  wd gettext "$1" "$MESSAGE_TEXT" | sed -E '/^.{61,}$/!s/^([A-Za-z]:|\\\\).*[\\](setup-log\.txt)$/…\\\2/'
}
LOGGED=$'\n\n详细信息已记录在：\n…\\setup-log.txt'

# ---------------------------------------------------------------------------
# The setups players have, one Wine prefix each, all copied from one new
# prefix (build/wine/template) in which no Chinese font was visible, so that
# each row's prefix knows only the fonts of its own row. The machine's fonts
# are those scripts/setup.sh installs (WenQuanYi Micro Hei, AR PL SungtiL GB,
# Noto Sans CJK); a row that stands for a machine with fewer hides the others
# from Wine with a fontconfig file. The only setting every row shares is the
# test harness's: Wine draws caption bars itself, since Xvfb has no window
# manager (tools/wine/x11-decorated.reg.txt).
#
#   row  player's setup                                      fonts Wine sees        DPI
#   a    a new prefix, nothing set up                        WenQuanYi, AR PL Song  96
#   b    the usual fix: 宋体/SimSun/MS Shell Dlg substituted  all                    96
#        by WenQuanYi Micro Hei (tools/wine/fonts-zh.reg.txt)
#   c    a new prefix, Noto Sans CJK the only Chinese font   Noto                   96
#   d    as b, at 144 DPI (LogPixels)                        all                    144
GUI_ROWS=(a b c d)

declare -A ROW_TITLE=(
  [a]="新前缀（文泉驿微米黑、文鼎宋体）" [b]="字体替换为文泉驿微米黑" [c]="只有 Noto Sans CJK" [d]="字体替换，144 DPI")
declare -A ROW_FONTCONFIG=(
  [a]="$ROOT/tools/wine/fontconfig-without-noto.conf" [b]="" [c]="$ROOT/tools/wine/fontconfig-noto-only.conf" [d]="")
declare -A ROW_REGS=(
  [a]="" [b]="fonts-zh.reg.txt" [c]="" [d]="fonts-zh.reg.txt dpi-144.reg.txt")
declare -A ROW_DPI=([a]=96 [b]=96 [c]=96 [d]=144)

# Ends the row's Wine processes.
gui_row_end() { wineserver -k >/dev/null 2>&1 || true; }

# Uses row $1's prefix (made when missing or when its settings changed):
# WINEPREFIX and FONTCONFIG_FILE are exported, ROW and DPI set.
gui_row() {
  ROW="$1"
  DPI="${ROW_DPI[$ROW]}"
  local template="$ROOT/build/wine/template" prefix="$ROOT/build/wine/gui-$1" base stamp f
  base="$(cd "$ROOT/tools/wine" && cat x11-decorated.reg.txt fontconfig-no-cjk.conf | sha1sum | cut -c1-16)"
  stamp="$base-$(cd "$ROOT/tools/wine" && cat ${ROW_REGS[$1]} /dev/null | sha1sum | cut -c1-16)"
  if [ "$(cat "$prefix/.row-ready" 2>/dev/null)" != "$stamp" ]; then
    if [ "$(cat "$template/.template-ready" 2>/dev/null)" != "$base" ]; then
      echo "wine: creating the template prefix $template"
      rm -rf "$template" && mkdir -p "$(dirname "$template")"
      (export WINEPREFIX="$template" FONTCONFIG_FILE="$ROOT/tools/wine/fontconfig-no-cjk.conf"
       wine wineboot --init >/dev/null 2>&1
       wineserver -w
       _wine_import_reg "$ROOT/tools/wine/x11-decorated.reg.txt"
       wineserver -w)
      echo "$base" >"$template/.template-ready"
    fi
    rm -rf "$prefix"
    cp -a "$template" "$prefix"
    rm -f "$prefix/wineserver" "$prefix/.template-ready"
    for f in ${ROW_REGS[$1]}; do WINEPREFIX="$prefix" _wine_import_reg "$ROOT/tools/wine/$f"; done
    WINEPREFIX="$prefix" wineserver -w
    echo "$stamp" >"$prefix/.row-ready"
  fi
  export WINEPREFIX="$prefix"
  if [ -n "${ROW_FONTCONFIG[$1]}" ]; then export FONTCONFIG_FILE="${ROW_FONTCONFIG[$1]}"; else unset FONTCONFIG_FILE; fi
}

# gui_demo small|medium: prints the folder of that demo (game, dist/patch,
# expected; the small one also a later release, dist2/patch and expected2,
# and a second build of the game, game-b and translated-b),
# generated once and again only when its generator changes.
gui_demo() {
  local folder="$ROOT/build/gui-demo/$1" stamp options
  if [ "$1" = medium ]; then options="--medium"; else options="--second-release --second-build"; fi
  stamp="$(sha1sum <"$ROOT/tools/make-demo.py" | cut -c1-16) $options"
  if [ "$(cat "$folder/.stamp" 2>/dev/null)" != "$stamp" ]; then
    rm -rf "$folder"
    python3 "$ROOT/tools/make-demo.py" $options "$folder" >/dev/null
    echo "$stamp" >"$folder/.stamp"
  fi
  echo "$folder"
}

failures=0 skipped=0
pass() { echo "  ok    $*"; }
fail() { echo "  FAIL  $*"; failures=$((failures + 1)); }
skip() { echo "  skip  $*"; skipped=$((skipped + 1)); }  # skip WHAT: WHY it cannot run here
check() {  # check DESCRIPTION EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then pass "$1"; else fail "$1 (expected '$2', got '$3')"; fi
}

# wait_until SECONDS COMMAND...: runs COMMAND until it succeeds or SECONDS
# have passed since the first try: one deadline, however long each try
# takes on a busy machine (a driver call starts a Wine process), with pauses
# that grow from 0.05 s to 0.5 s between tries. False when the deadline passed.
wait_until() {
  local deadline=$(( ${EPOCHREALTIME/./} + ${1%.*} * 1000000 )) pause
  shift
  for pause in 0.05 0.1 0.2 0.3; do
    "$@" && return 0
    [ "${EPOCHREALTIME/./}" -lt "$deadline" ] || return 1
    sleep "$pause"
  done
  while ! "$@"; do
    [ "${EPOCHREALTIME/./}" -lt "$deadline" ] || return 1
    sleep 0.5
  done
}

# win_path PATH: PATH in Windows form (winepath -w). winepath fails now and
# then on a busy machine: it is tried until it answers, for up to 30 s.
win_path() {
  local answer=""
  _winepath_answers() { answer="$(winepath -w "$1" 2>/dev/null)" && [ -n "$answer" ]; }
  wait_until 30 _winepath_answers "$1" || return 1
  printf '%s\n' "$answer"
}

# The driver, in the test's prefix. Its output goes through a file: a program
# it starts inherits its output, and a pipe would stay open as long as that
# program runs.
wd() {
  local rc=0
  wine "$BUILD/bin/wdrive.exe" "$@" >"$WORK/wd.out" 2>>"$LOG" || rc=$?
  tr -d '\r' <"$WORK/wd.out"
  [ "$rc" = 0 ] || echo "(wd $* ended with exit code $rc)" >>"$LOG"
  return $rc
}

# A screenshot of the whole screen, taken when two grabs in a row agree (so no
# window is caught half-painted), or the last grab when the screen does not
# hold still within 5 s (a blinking caret); NAME.png under $SHOTS, raw RGB in
# $WORK.
_screen_still() {  # a new grab, b.png, is the same as the last, a.png
  import -window root "$WORK/b.png"
  cmp -s <(convert "$WORK/a.png" rgb:-) <(convert "$WORK/b.png" rgb:-) && return 0
  mv "$WORK/b.png" "$WORK/a.png"
  return 1
}
shot() {
  local name="$1"
  import -window root "$WORK/a.png"
  wait_until 5 _screen_still || true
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

# glyphs DESCRIPTION NAME HWND ID: control ID of window HWND shows its text
# in Chinese glyphs, not boxes, in screenshot NAME (taken by shot).
glyphs() {
  local x y w h sw out
  read -r x y w h <<<"$(wd rect "$3" "$4")"
  sw="$(identify -format '%w' "$SHOTS/$2.png")"
  if out="$(python3 "$ROOT/tests/scripts/check_glyphs.py" "$WORK/$2.rgb" "$sw" "$x" "$y" "$w" "$h" "$(wd gettext "$3" "$4")")"
  then pass "$1 ($out)"; else fail "$1 ($out)"; fi
}

# unmapped XID SECONDS: waits until X window XID (wd xid) is off the screen.
# A window Wine has hidden can stay on the screen for a while (without a
# window manager Wine waits up to 2 s for one to acknowledge it), covering
# what is beneath in a screenshot.
_unmapped_now() { ! xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
unmapped() { wait_until "$2" _unmapped_now "$1"; }

key() {  # key HWND KEYNAME: a real key press in that window (X input focus)
  local xid
  xid="$(wd xid "$1" | cut -d' ' -f1)"
  xdotool windowfocus --sync "$xid" key "$2"
}

no_window() {  # no_window SPEC SECONDS: true when no such window shows up
  ! wd wait "$1" "$2" >/dev/null
}

# The tree of a folder browser fills in after the browser shows, item by
# item: the folder is selected once its item is there, and the selection
# holds. BROWSE_WINDOWS_PATH is FOLDER in Windows form.
_browser_selects() {  # _browser_selects BROWSER FOLDER; BROWSE_ANSWER: the driver's last answer
  BROWSE_ANSWER="$(wd setsel "$1" "$BROWSE_WINDOWS_PATH")"
  [ "$BROWSE_ANSWER" = "selected: $(basename "$2")" ]
}
# Now and then Wine's browser takes no selection at all for as long as it is
# open (the driver reads no selected item, however long it waits). Closed and
# opened again by Start (the main window is $MAIN), it takes the selection:
# each browser gets 20 s, three browsers in all.
browse_to() {  # browse_to PID FOLDER: choose FOLDER in the open folder browser
  local browser attempt
  BROWSE_WINDOWS_PATH="$(win_path "$2")" || { echo "  (winepath did not answer for $2)"; return 1; }
  for attempt in 1 2 3; do
    if ! browser="$(wd wait "pid:$1/has:SysTreeView32" 30)"; then
      echo "  (no folder browser within 30 s)"
      return 1
    fi
    if wait_until 20 _browser_selects "$browser" "$2"; then
      wd click "$browser" "$IDOK"
      return 0
    fi
    echo "(browser $attempt took no selection of $2 in 20 s; the last answer: '$BROWSE_ANSWER'; the tree: $({ wd treesel "$browser" || true; } | tr '\n' ' '))" >>"$LOG"
    [ "$attempt" = 3 ] && break
    wd click "$browser" "$IDCANCEL" && wd gone "$browser" 10 && wd click "$MAIN" "$IDOK" || break
  done
  echo "  (could not select $2 in the folder browser, three times 20 s; the last answer: '$BROWSE_ANSWER')"
  return 1
}

# browser_selection BROWSER NAME [SECONDS]: waits until the folder browser's
# selected item is NAME (the tree fills in after the browser shows); prints
# the selection as the driver reads it ("TOP > ... > ITEM", then "visible"
# or "not visible"), the last one read when NAME never came.
browser_selection() {
  local i out=""
  for i in $(seq 1 $((${3:-10} * 4))); do
    out="$(wd treesel "$1" || true)"
    [ "$(head -1 <<<"$out" | sed 's/.* > //')" = "$2" ] && break
    sleep 0.25
  done
  echo "$out"
}

# Starts a program of the folder $DIST as the user would: from that folder
# (or from $START_IN, as a shortcut may). Sets PID and MAIN (the main window)
# and START_MS. The driver that started it stays in the background until it
# ends, to learn its exit code.
_launched() {  # the launcher printed its whole line "PID MS", or ended
  [ "$(wc -l <"$LAUNCH_OUT")" -ge 1 ] || ! kill -0 "$LAUNCHER" 2>/dev/null
}
start() {
  local out=""
  LAUNCH_OUT="$WORK/launch-$RANDOM.out"
  : >"$LAUNCH_OUT"
  (cd "${START_IN:-$DIST}" && exec wine "$BUILD/bin/wdrive.exe" launchshaped "$1" 30 >"$LAUNCH_OUT" 2>>"$LOG") &
  LAUNCHER=$!
  wait_until 40 _launched || true
  out="$(tr -d '\r' <"$LAUNCH_OUT" | head -1)"
  PID="${out%% *}"
  START_MS="${out##* }"
  MAIN="$(wd wait "pid:$PID/class:#32770" 30)"
}

# follow PID: a program that start() did not start (one started by another
# program) becomes the one program_exit and ends_cleanly wait for: a driver
# holds it from now on, to learn its exit code.
follow() {
  LAUNCH_OUT="$WORK/launch-$RANDOM.out"
  : >"$LAUNCH_OUT"
  (wine "$BUILD/bin/wdrive.exe" waitpid "$1" 3600 2>>"$LOG" | tr -d '\r' | sed 's/^/exit /' >"$LAUNCH_OUT") &
  LAUNCHER=$!
}

# program_exit SECONDS: waits for the program start() started to end and
# prints its exit code; prints nothing when it is still running then.
_launcher_ended() { ! kill -0 "$LAUNCHER" 2>/dev/null; }
program_exit() {
  wait_until "$1" _launcher_ended || return 0
  wait "$LAUNCHER" 2>/dev/null || true
  tr -d '\r' <"$LAUNCH_OUT" | sed -n 's/^exit //p'
}

# ends_cleanly DESCRIPTION [SECONDS]: the program ends, with exit code 0.
ends_cleanly() {
  local code
  code="$(program_exit "${2:-20}")"
  check "$1" "0" "${code:-still running}"
}
