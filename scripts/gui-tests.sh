#!/usr/bin/env bash
# The GUI tests: the Windows build runs under Wine in a headless X server
# (Xvfb) and a driver program (tools/wine/wdrive.cpp) presses its buttons
# and reads its windows. Screenshots for a person to look at are saved under
# build/gui-shots/.
#
#   scripts/gui-tests.sh [BUILD_DIR]        (default build/windows, already built)
#
# WINEPREFIX, GUI_SHOTS and GUI_WORK may point elsewhere (defaults: the
# project's prefix, build/gui-shots, build/gui-work).
set -Eeuo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build/windows}" && pwd)"
SHOTS="${GUI_SHOTS:-$ROOT/build/gui-shots}"
WORK="${GUI_WORK:-$ROOT/build/gui-work}"
DIST="$WORK/dist"     # a copy of the distribution folder: the installer's current folder
GAMES="$WORK/games"
LOG="$WORK/driver.log"
PICTURE="$ROOT/res/background.bmp"

source "$ROOT/scripts/wine-env.sh"

source "$ROOT/scripts/gui-lib.sh"

temp_readme_folders() {
  find "$WINEPREFIX/drive_c/users" -maxdepth 4 -type d -name 'Setup-ReadMe-*' 2>/dev/null | sort
}

start_works_again() {  # after a message: Start opens the browser again (cancelled here)
  local browser
  wd click "$MAIN" 1
  if browser="$(wd wait "pid:$PID/has:SysTreeView32" 15)"; then
    pass "Start works again"
    wd click "$browser" 2
  else
    fail "Start does not open the browser again"
  fi
}

end_with_exit() {
  wd click "$MAIN" 2
  wd waitpid "$PID" 15 >/dev/null
}

make_game() {  # make_game FOLDER [SKIPPED-ARCHIVE]
  mkdir -p "$1"
  local name
  for name in 00woi 01woi 02woi 03woi 00audio 01audio art movies; do
    [ "$name" = "${2:-}" ] || : >"$1/$name.rcf"
  done
}

cleanup() {
  wine_stop
}

# ---------------------------------------------------------------------------
rm -rf "$WORK" "$SHOTS"
mkdir -p "$WORK" "$SHOTS" "$DIST" "$GAMES"
: >"$LOG"
wine_prefix_ready
wine_start_xvfb
trap cleanup EXIT
trap 'echo "  FAIL  a step of the test failed (line $LINENO)"' ERR
gui_prefix_setup

cp "$BUILD/dist/"* "$DIST/"
cp "$BUILD/bin/setup-fakedisk.exe" "$DIST/"
# A patch set of empty files: Start goes on to the folder browser, and a run
# stops at once on the first patch.
mkdir -p "$DIST/patch/art"
: >"$DIST/patch/00audio.patch"; : >"$DIST/patch/01audio.patch"; : >"$DIST/patch/movies.patch"
make_game "$GAMES/完整 游戏"
make_game "$GAMES/缺少动画" movies
dist_before="$(ls -A "$DIST")"
readme_before="$(temp_readme_folders)"

echo "== window framework"
if wine "$BUILD/bin/window_tests.exe" >"$WORK/window_tests.log" 2>&1; then
  pass "window_tests ($(grep -c '^\[       OK' "$WORK/window_tests.log") tests)"
else
  fail "window_tests"; grep -E 'FAILED|Failure' -A4 "$WORK/window_tests.log" | head -40
fi

echo "== the main window"
start Setup.exe
echo "  start to shaped window visible: $START_MS ms"
read -r wx wy ww wh <<<"$(wd rect "$MAIN")"
read -r al at ar ab <<<"$(wd workarea)"
check "390 x 281 pixels" "390 281" "$ww $wh"
check "centred in the work area" "$(( (al + ar) / 2 - ww / 2 )) $(( (at + ab) / 2 - wh / 2 ))" "$wx $wy"
visible="$(python3 - "$PICTURE" <<'EOF'
import struct, sys
d = open(sys.argv[1], "rb").read()
o = struct.unpack_from("<I", d, 10)[0]
print(sum(1 for i in range(o, len(d), 4) if d[i:i + 3] != b"\x00\xff\x00"))
EOF
)"
check "the window's region is the picture's non-green pixels" "$visible" "$(wd regioncount "$MAIN")"
check "the focus starts on Start" "1" "$(wd focused "$MAIN")"
check "the picture drags the window (caption hit test)" "2" "$(wd hittest "$MAIN" 100 140)"
buttons=""
for id in 1 2 1002 1003; do
  read -r bx by bw bh <<<"$(wd rect "$MAIN" "$id")"
  buttons="$buttons$((bx - wx)),$((by - wy)),$bw,$bh;"
done
check "the buttons where the template puts them" "264,21,100,30;286,75,100,30;286,129,100,30;272,186,100,30;" "$buttons"
texts=""
for id in 1 2 1002 1003; do texts="$texts$(wd gettext "$MAIN" "$id") "; done
check "the button texts" "开始 退出 读我 关于 " "$texts"
shot main
crop main "$wx" "$wy" "$ww" "$wh"
read -r sw sh <<<"$(identify -format '%w %h' "$SHOTS/main.png")"
if python3 "$ROOT/tests/gui/check_shot.py" "$WORK/main.rgb" "$sw" "$sh" "$wx" "$wy" "$PICTURE" "$buttons" >"$WORK/shot-check.txt"; then
  pass "screenshot: shaped, picture unchanged, four different button labels"
else
  fail "screenshot check: $(tr '\n' ' ' <"$WORK/shot-check.txt")"
fi

echo "== Enter opens the folder browser; cancelling it does nothing"
key "$MAIN" Return
if browser="$(wd wait "pid:$PID/has:SysTreeView32" 15)"; then
  pass "the folder browser opened"
  check "the browser's title text" "请指定游戏的安装文件夹..." "$(wd children "$browser" | grep -o '请指定游戏的安装文件夹\.\.\.' | head -1)"
  check "the main window is blocked meanwhile" "0" "$(wd enabled "$MAIN")"
  shot browser
  crop_around browser "$MAIN" "$browser"
  wd click "$browser" 2
  if no_window "pid:$PID/错误" 2; then pass "no message after cancelling"; else fail "a message after cancelling"; fi
  check "the main window is usable again" "1" "$(wd enabled "$MAIN")"
else
  fail "no folder browser after Enter"
fi

echo "== Start: a folder without one archive"
wd click "$MAIN" 1
browse_to "$PID" "$GAMES/缺少动画"
if box="$(wd wait "pid:$PID/错误" 15)"; then
  check "the folder message" "检查游戏安装目录错误，请选择正确的游戏安装文件夹！" "$(wd gettext "$box" 65535)"
  shot folder-message
  crop_around folder-message "$MAIN" "$box"
  wd click "$box" 1
  if no_window "pid:$PID/错误" 2; then pass "one message only (no space check)"; else fail "a second message"; fi
else
  fail "no folder message"
fi
check "the main window is usable again" "1" "$(wd enabled "$MAIN")"
start_works_again

echo "== ReadMe"
wd click "$MAIN" 1002
if viewer="$(wd wait "~ReadMe.txt" 20)"; then
  pass "the viewer opened ($(wd gettext "$viewer"))"
  expected="$(python3 -c 'import sys; print(open(sys.argv[1], encoding="utf-8").read().rstrip("\n"))' "$ROOT/res/readme.txt")"
  shown="$(wd children "$viewer" | python3 -c '
import sys
lines = sys.stdin.read().split("\n")
start = next(i for i, l in enumerate(lines) if " Edit " in l)
first = lines[start].split(" ", 3)[3]
body = [first]
for l in lines[start + 1:]:
    if " msctls_statusbar32 " in l:
        break
    body.append(l)
print("\n".join(body).rstrip("\n"))')"
  check "it shows the 15 lines of the ReadMe text" "$expected" "$shown"
  shot readme
  crop_around readme "$viewer"
  check "no ReadMe.txt in the installer's folder" "$dist_before" "$(ls -A "$DIST")"
  readme_now="$(temp_readme_folders)"
  if [ "$readme_now" != "$readme_before" ]; then pass "the file is in a private temporary folder"; else fail "no private ReadMe folder"; fi
  wd close "$viewer"
  if wd gone "$viewer" 10; then pass "the viewer closed"; else fail "the viewer stays open"; fi
else
  fail "no viewer for the ReadMe"
fi

echo "== About"
for how in OK Esc; do
  wd click "$MAIN" 1003
  if about="$(wd wait "pid:$PID/关于" 10)"; then
    read -r axx ayy aww ahh <<<"$(wd rect "$about")"
    check "About centred over the main window" "$(( wx + ww / 2 - aww / 2 )) $(( wy + wh / 2 - ahh / 2 ))" "$axx $ayy"
    check "the main window is blocked meanwhile" "0" "$(wd enabled "$MAIN")"
    if [ "$how" = OK ]; then shot about; crop_around about "$MAIN" "$about"; fi
    if [ "$how" = OK ]; then wd click "$about" 1; else key "$about" Escape; fi
    if wd gone "$about" 5; then pass "About closes with $how"; else fail "About does not close with $how"; fi
    check "the main window is usable again" "1" "$(wd enabled "$MAIN")"
  else
    fail "no About box"
  fi
done

echo "== the mouse: the picture drags the window, a cut-out corner does not, buttons click"
drag() {  # drag X Y DX DY: press at screen X,Y, move by DX,DY, release
  xdotool mousemove "$1" "$2" mousedown 1
  sleep 0.3
  xdotool mousemove "$(($1 + $3 / 2))" "$(($2 + $4 / 2))"
  sleep 0.2
  xdotool mousemove "$(($1 + $3))" "$(($2 + $4))"
  sleep 0.3
  xdotool mouseup 1
  sleep 0.5
}
# Without a window manager Wine may take the first press on a window that has
# just got its activation back (after the browser and the About box) for the
# activation only: a press that does not move the window is tried again, past
# the double-click time.
for attempt in 1 2 3; do
  drag "$((wx + 100))" "$((wy + 140))" 55 28
  [ "$(wd rect "$MAIN" | cut -d' ' -f1)" = "$wx" ] || break
  sleep 1
done
check "dragged by the picture" "$((wx + 55)) $((wy + 28))" "$(wd rect "$MAIN" | cut -d' ' -f1,2)"
read -r wx wy ww wh <<<"$(wd rect "$MAIN")"
drag "$((wx + 2))" "$((wy + 2))" 40 40
check "a press on a cut-out corner does not reach the window" "$wx $wy" "$(wd rect "$MAIN" | cut -d' ' -f1,2)"
read -r bx by bw bh <<<"$(wd rect "$MAIN" 1003)"
xdotool mousemove "$((bx + bw / 2))" "$((by + bh / 2))" click 1
if about="$(wd wait "pid:$PID/关于" 10)"; then
  pass "a mouse click on About opens it"
  wd click "$about" 1
  wd gone "$about" 5 || true
else
  fail "a mouse click on About does nothing"
fi

echo "== Exit leaves nothing behind"
end_with_exit
if no_window "pid:$PID/class:#32770" 1; then pass "Exit ended the program"; else fail "still running after Exit"; fi
check "the installer's folder is unchanged" "$dist_before" "$(ls -A "$DIST")"
check "the private ReadMe folder is gone" "$readme_before" "$(temp_readme_folders)"
if wine reg query 'HKCU\Software\应用程序向导生成的本地应用程序' >/dev/null 2>&1; then
  fail "a registry key was written"
else
  pass "no registry key written"
fi

echo "== Esc ends the program"
start Setup.exe
key "$MAIN" Escape
if [ -n "$(wd waitpid "$PID" 15)" ]; then pass "Esc ended the program"; else fail "still running after Esc"; fi
check "the installer's folder is unchanged" "$dist_before" "$(ls -A "$DIST")"

echo "== Start on a full game folder (made-up disk sizes)"
for case in "10737418239 space" "fail space" "10737418240 none"; do
  read -r bytes want <<<"$case"
  FAKE_FREE_BYTES="$bytes" start setup-fakedisk.exe
  wd click "$MAIN" 1
  browse_to "$PID" "$GAMES/完整 游戏"
  if [ "$want" = space ]; then
    if box="$(wd wait "pid:$PID/错误" 15)"; then
      check "$bytes free bytes: the space message" "磁盘空间不足，请在游戏安装盘预留至少10G硬盘空间！" "$(wd gettext "$box" 65535)"
      if [ "$bytes" != fail ]; then shot space-message; crop_around space-message "$MAIN" "$box"; fi
      wd click "$box" 1
      start_works_again
    else
      fail "$bytes free bytes: no space message"
    fi
  else
    # Both checks pass: the installation starts. This distribution's patches
    # are empty, so the run stops at once with its message, and the
    # application ends after it (scripts/gui-install-tests.sh runs real ones).
    if progress="$(wd wait "pid:$PID/安装进度" 15)"; then
      pass "$bytes free bytes: both checks pass, the progress dialog opens"
      check "the main window is blocked meanwhile" "0" "$(wd enabled "$MAIN")"
      if box="$(wd wait "pid:$PID/错误" 15)"; then
        check "with an empty patch the run stops" '补丁文件 "patch\00audio.patch" 已损坏，游戏文件已保持原状。请重新下载补丁，并将压缩包中的全部文件重新解压后重试！' "$(wd gettext "$box" 65535)"
        wd click "$box" 1
      else
        fail "no message from the run"
      fi
      if [ "$(wd waitpid "$PID" 20)" != "" ]; then pass "the application ends after the run"; else fail "the application does not end"; fi
    else
      fail "$bytes free bytes: no progress dialog"
    fi
    continue
  fi
  check "the main window is usable again" "1" "$(wd enabled "$MAIN")"
  end_with_exit
done

echo "== screenshots in $SHOTS:"
ls "$SHOTS" | sed 's/^/  /'
if [ "$failures" -gt 0 ]; then
  echo "== GUI tests: $failures failed (driver log: $LOG)"
  exit 1
fi
echo "== GUI tests passed"
