#!/usr/bin/env bash
# The GUI tests: the Windows build runs under Wine in a headless X server
# (Xvfb) and a driver program (tools/wine/wdrive.cpp) presses its buttons
# and reads its windows. Screenshots for a person to look at are saved under
# build/gui-shots/.
#
# 1. The window framework's own tests.
# 2. The table: in each setup players have (tests/scripts/gui-lib.sh: a new prefix,
#    the usual font fix, only Noto Sans CJK, 144 DPI) the main window, About
#    and the progress dialog during a run on the small demo, each checked and
#    photographed (NAME-ROW.png).
# 3. Everything else the main window does, in setup b: the folder browser,
#    the messages, ReadMe, Esc, the mouse, Exit, the free-space check.
#
#   tests/scripts/gui-tests.sh [BUILD_DIR]        (default build/windows, already built)
#
# GUI_SHOTS and GUI_WORK may point elsewhere (defaults: build/gui-shots,
# build/gui-work).
set -Eeuo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build/windows}" && pwd)"
SHOTS="${GUI_SHOTS:-$ROOT/build/gui-shots}"
WORK="${GUI_WORK:-$ROOT/build/gui-work}"
GAMES="$WORK/games"
LOG="$WORK/driver.log"
PICTURE="$ROOT/res/background.bmp"
CHECK_WINDOW="$ROOT/tests/scripts/check_window.py"
CHECK_DIALOG="$ROOT/tests/scripts/check_dialog.py"
CHECK_LINES="$ROOT/tests/scripts/check_lines.py"

source "$ROOT/scripts/wine-env.sh"
source "$ROOT/tests/scripts/gui-lib.sh"

temp_readme_folders() {
  find "$WINEPREFIX/drive_c/users" -maxdepth 4 -type d -name 'Setup-ReadMe-*' 2>/dev/null | sort
}

start_works_again() {  # after a message: Start opens the browser again (cancelled here)
  local browser
  wd click "$MAIN" "$IDOK"
  if browser="$(wd wait "pid:$PID/has:SysTreeView32" 15)"; then
    pass "Start works again"
    wd click "$browser" "$IDCANCEL"
  else
    fail "Start does not open the browser again"
  fi
}

end_with_exit() {
  wd click "$MAIN" "$IDCANCEL"
  ends_cleanly "Exit ends the program (exit code 0)"
}

make_game() {  # make_game FOLDER [SKIPPED-ARCHIVE]
  mkdir -p "$1"
  local name
  for name in "${ARCHIVES[@]}"; do
    [ "$name" = "${2:-}" ] || : >"$1/$name.rcf"
  done
}

# A distribution folder with the program and the small demo's patch set.
make_dist() {  # make_dist FOLDER
  rm -rf "$1" && mkdir -p "$1"
  cp "$BUILD/dist/"* "$1/"
  cp -r "$DEMO/dist/patch" "$1/patch"
}

dialog_fits() {  # dialog_fits DESCRIPTION HWND: every control visible and uncovered
  local w h
  wd children "$2" >"$WORK/children.txt"
  read -r _ _ w h <<<"$(wd rect "$2")"
  if python3 "$CHECK_DIALOG" "$WORK/children.txt" "$w" "$h" >"$WORK/dialog-check.txt"; then
    row_pass "$1"
  else
    row_fail "$1: $(grep -v problems "$WORK/dialog-check.txt" | tr '\n' ' ')"
  fi
}

# The table's results: ROW_RESULT[row,column] is "ok" until a check of that
# column fails in that row.
declare -A ROW_RESULT
COLUMNS=(window outline buttons about progress)
in_column() { COLUMN="$1"; ROW_RESULT[$ROW,$1]="${ROW_RESULT[$ROW,$1]:-ok}"; }
row_check() {  # like check, and a failure marks the row's column
  local before=$failures
  check "$@"
  [ "$failures" = "$before" ] || ROW_RESULT[$ROW,$COLUMN]=FAIL
}
row_fail() { fail "$@"; ROW_RESULT[$ROW,$COLUMN]=FAIL; }
row_pass() { pass "$@"; }

# ---------------------------------------------------------------------------
# One row of the table: main window, About, a run, in row $1's prefix.
table_row() {
  gui_row "$1"
  local dist="$WORK/dist-$ROW" game="$WORK/game-$ROW" wx wy ww wh al at ar ab sw sh col status what faults
  local began=$SECONDS
  echo "== ($ROW) ${ROW_TITLE[$ROW]}"
  make_dist "$dist"
  rm -rf "$game" && cp -r "$DEMO/game" "$game"
  DIST="$dist"
  start Setup.exe
  echo "  start to shaped window visible: $START_MS ms"
  ROW_START_MS[$ROW]="$START_MS"

  in_column window
  wd geometry "$MAIN" "$IDOK" "$IDCANCEL" "$IDC_README" "$IDC_ABOUT" >"$WORK/geometry.txt"
  read -r wx wy ww wh <"$WORK/geometry.txt"
  read -r al at ar ab <<<"$(wd workarea)"
  row_check "centred in the work area" "$(( (al + ar) / 2 - ww / 2 )) $(( (at + ab) / 2 - wh / 2 ))" "$wx $wy"
  row_check "the focus starts on Start" "1" "$(wd focused "$MAIN")"
  row_check "the picture drags the window (caption hit test)" "2" \
    "$(wd hittest "$MAIN" "$((100 * DPI / 96))" "$((140 * DPI / 96))")"
  in_column buttons
  row_check "the button texts" "开始 退出 读我 关于" "$(wd gettexts "$MAIN" "$IDOK" "$IDCANCEL" "$IDC_README" "$IDC_ABOUT" | sed 's/ | / /g')"
  in_column outline
  wd regionmask "$MAIN" >"$WORK/mask.txt"
  shot "main-$ROW"
  crop "main-$ROW" "$((wx > 20 ? wx - 20 : 0))" "$((wy > 20 ? wy - 20 : 0))" "$((ww + 40))" "$((wh + 40))"
  # Size, buttons, outline and the screenshot against the picture, in one go.
  read -r sw sh <<<"$(identify -format '%w %h' "$SHOTS/main-$ROW.png")"
  python3 "$CHECK_WINDOW" "$PICTURE" "$DPI" "$WORK/geometry.txt" "$WORK/mask.txt" "$WORK/main-$ROW.rgb" "$sw" "$sh" \
    >"$WORK/window-check.txt" || true
  [ -s "$WORK/window-check.txt" ] || echo "window FAIL the window check did not run" >"$WORK/window-check.txt"
  while read -r col status what; do
    in_column "$col"
    if [ "$status" = ok ]; then row_pass "$what"; else row_fail "$what"; fi
  done <"$WORK/window-check.txt"

  in_column about
  wd click "$MAIN" "$IDC_ABOUT"
  if about="$(wd wait "pid:$PID/关于" 10)"; then
    read -r ax ay aw ah <<<"$(wd rect "$about")"
    row_check "About centred over the main window" "$(( wx + ww / 2 - aw / 2 )) $(( wy + wh / 2 - ah / 2 ))" "$ax $ay"
    row_check "the main window is blocked meanwhile" "0" "$(wd enabled "$MAIN")"
    dialog_fits "About: 确定, the picture and the credits all visible, none covering another" "$about"
    row_check "the OK button" "确定" "$(wd gettext "$about" "$IDOK")"
    shot "about-$ROW"
    crop_around "about-$ROW" "$MAIN" "$about"
    # The credits in the lines their texts hold: no name broken across two.
    if python3 "$CHECK_LINES" "$WORK/children.txt" "$WORK/about-$ROW.rgb" "$sw" "$ax" "$ay" >"$WORK/lines-check.txt"; then
      row_pass "About: the credits drawn in their own lines, no name broken ($(grep -c '^ok' "$WORK/lines-check.txt") labels)"
    else
      row_fail "About: a label wraps by itself: $(grep FAIL "$WORK/lines-check.txt" | tr '\n' ' ')"
    fi
    wd click "$about" "$IDOK"
    if wd gone "$about" 5; then row_pass "About closes with OK"; else row_fail "About does not close with OK"; fi
  else
    row_fail "no About box"
  fi

  in_column progress
  wd click "$MAIN" "$IDOK"
  browse_to "$PID" "$game"
  if PROGRESS="$(wd wait "pid:$PID/安装进度" 20)"; then
    wine "$BUILD/bin/wdrive.exe" watch "$PROGRESS" "pid:$PID/信息" 50 120 "$IDC_STATUS" "$IDC_ELAPSED" "$IDC_CURRENT_PERCENT" "$IDC_OVERALL_PERCENT" \
      >"$WORK/watch-$ROW.out" 2>>"$LOG" &
    local watcher=$! n=0
    while kill -0 "$watcher" 2>/dev/null && [ $n -lt 2 ]; do
      n=$((n + 1)); snap "progress-$ROW-$n"; sleep 0.3
    done
    crop_around "progress-$ROW-1" "$PROGRESS"
    wait "$watcher" || true
    dialog_fits "the progress dialog: every text and bar visible, none covering another" "$PROGRESS"
    if box="$(wd wait "pid:$PID/信息" 60)"; then
      row_check "the completion message" "安装完成！" "$(wd gettext "$box" "$MESSAGE_TEXT")"
      row_check "the overall progress ends at 100%" "100%" "$(wd gettext "$PROGRESS" "$IDC_OVERALL_PERCENT")"
      # "00%" from the start, never "未知".
      row_check "no read-out says 未知" "0" "$(grep -c '未知' "$WORK/watch-$ROW.out" || true)"
      tr -d '\r' <"$WORK/watch-$ROW.out" | grep -F ' | ' | cut -d'|' -f5 | tr -d ' %' >"$WORK/overall-$ROW.txt"
      row_check "the overall progress only moves forward" "$(sort -n "$WORK/overall-$ROW.txt")" "$(cat "$WORK/overall-$ROW.txt")"
      shot "complete-$ROW"
      crop_around "complete-$ROW" "$MAIN" "$PROGRESS"
      wd click "$box" "$IDOK"
      ends_cleanly "the application ends after the run (exit code 0)" 30
      if faults="$(python3 "$ROOT/tests/scripts/check_installed.py" "$game" "$DEMO/expected" "$DEMO/game" 2>&1)"; then
        row_pass "the game folder is the expected result, with restore data"
      else
        row_fail "the game folder: $(head -3 <<<"$faults" | tr '\n' ' ')"
      fi
    else
      row_fail "no completion message: $(wd gettext "pid:$PID/错误" "$MESSAGE_TEXT" 2>/dev/null || true)"
    fi
  else
    row_fail "no progress dialog"
  fi
  gui_row_end
  ROW_SECONDS[$ROW]=$((SECONDS - began))
}

# ---------------------------------------------------------------------------
rm -rf "$WORK" "$SHOTS"
mkdir -p "$WORK" "$SHOTS" "$GAMES"
: >"$LOG"
DEMO="$(gui_demo small)"
wine_start_xvfb
trap 'gui_row_end; wine_stop' EXIT
trap 'echo "  FAIL  a step of the test failed (line $LINENO)"' ERR
declare -A ROW_START_MS ROW_SECONDS

stage=$SECONDS
gui_row b
echo "== window framework (the prefixes ready after $((SECONDS - stage)) s)"
if wine "$BUILD/bin/window_tests.exe" >"$WORK/window_tests.log" 2>&1; then
  pass "window_tests ($(grep -c '^\[       OK' "$WORK/window_tests.log") tests)"
else
  fail "window_tests"; grep -E 'FAILED|Failure' -A4 "$WORK/window_tests.log" | head -40
fi
gui_row_end

for row in "${GUI_ROWS[@]}"; do table_row "$row"; done

echo "== the table (screenshots NAME-ROW.png in $SHOTS)"
echo "  row dpi window  outline buttons about   progress start-ms seconds  setup"
for row in "${GUI_ROWS[@]}"; do
  line="$(printf '  %-3s %-3s' "$row" "${ROW_DPI[$row]}")"
  for c in "${COLUMNS[@]}"; do line="$line $(printf '%-7s' "${ROW_RESULT[$row,$c]:-?}")"; done
  echo "$line $(printf '%-8s %-8s' "${ROW_START_MS[$row]:-?}" "${ROW_SECONDS[$row]:-?}") ${ROW_TITLE[$row]}"
done

# ---------------------------------------------------------------------------
# The rest of the main window, in setup b.
gui_row b
DIST="$WORK/dist"
mkdir -p "$DIST"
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
start Setup.exe

echo "== Enter opens the folder browser; cancelling it does nothing"
key "$MAIN" Return
if browser="$(wd wait "pid:$PID/has:SysTreeView32" 15)"; then
  pass "the folder browser opened"
  check "the browser's title text" "请指定游戏的安装文件夹..." "$(wd children "$browser" | grep -o '请指定游戏的安装文件夹\.\.\.' | head -1)"
  check "the main window is blocked meanwhile" "0" "$(wd enabled "$MAIN")"
  shot browser
  crop_around browser "$MAIN" "$browser"
  wd click "$browser" "$IDCANCEL"
  if no_window "pid:$PID/错误" 2; then pass "no message after cancelling"; else fail "a message after cancelling"; fi
  check "the main window is usable again" "1" "$(wd enabled "$MAIN")"
else
  fail "no folder browser after Enter"
fi

echo "== Start: a folder without one archive"
wd click "$MAIN" "$IDOK"
browse_to "$PID" "$GAMES/缺少动画"
if box="$(wd wait "pid:$PID/错误" 15)"; then
  check "the folder message" "检查游戏安装目录错误，请选择正确的游戏安装文件夹！$LOGGED" "$(message_text "$box")"
  shot folder-message
  crop_around folder-message "$MAIN" "$box"
  wd click "$box" "$IDOK"
  if no_window "pid:$PID/错误" 2; then pass "one message only (no space check)"; else fail "a second message"; fi
else
  fail "no folder message"
fi
check "the main window is usable again" "1" "$(wd enabled "$MAIN")"
start_works_again
# The run, stopped by the folder check, is logged beside the program: the
# installer's folder holds the log from now on, and nothing else new.
if grep -qF "检查游戏安装目录错误" "$DIST/setup-log.txt" 2>/dev/null; then
  pass "the run log beside the program holds the message"
else
  fail "no run log with the message beside the program"
fi
dist_before="$(ls -A "$DIST")"

echo "== ReadMe (a new prefix maps no viewer to .txt files)"
wd click "$MAIN" "$IDC_README"
if viewer="$(wd wait "~ReadMe.txt" 20)"; then
  pass "the viewer opened ($(wd gettext "$viewer"))"
  expected="$(python3 -c 'import sys; print(open(sys.argv[1], encoding="utf-8").read().rstrip("\n"))' "$ROOT/res/readme.txt")"
  shown="$(wd children "$viewer" | python3 -c '
import sys
lines = sys.stdin.read().split("\n")
start = next(i for i, l in enumerate(lines) if " Edit " in l)
first = lines[start].split(" ", 5)[5]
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

echo "== ReadMe without any viewer for text files"
wine reg delete 'HKCR\txtfile\shell\open\command' /f >/dev/null 2>&1
wd click "$MAIN" "$IDC_README"
if box="$(wd wait "pid:$PID/信息" 20)"; then
  pass "a notice (信息), not an error"
  text="$(wd gettext "$box" "$MESSAGE_TEXT")"
  case "$text" in
    "没有可以打开 ReadMe.txt 的程序。说明文件保存在："*Setup-ReadMe-*'\ReadMe.txt') pass "a message says where the file is" ;;
    *) fail "the no-viewer message: '$text'" ;;
  esac
  shot readme-no-viewer
  crop_around readme-no-viewer "$MAIN" "$box"
  wd click "$box" "$IDOK"
  if no_window "~ReadMe.txt" 1; then pass "no viewer opened"; else fail "a viewer opened"; fi
else
  fail "no message when no program can open the ReadMe"
fi
wine reg add 'HKCR\txtfile\shell\open\command' /ve /d '"C:\windows\system32\notepad.exe" "%1"' /f >/dev/null 2>&1

echo "== About closes with Esc"
wd click "$MAIN" "$IDC_ABOUT"
if about="$(wd wait "pid:$PID/关于" 10)"; then
  key "$about" Escape
  if wd gone "$about" 5; then pass "About closes with Esc"; else fail "About does not close with Esc"; fi
  check "the main window is usable again" "1" "$(wd enabled "$MAIN")"
else
  fail "no About box"
fi

echo "== the mouse: the picture drags the window, a cut-out corner does not, buttons click"
read -r wx wy ww wh <<<"$(wd rect "$MAIN")"
# The pauses inside a drag pace the input as a hand would (a press, two
# moves, a release), so that Wine sees each event apart; what the drag did
# is then waited for.
drag() {  # drag X Y DX DY: press at screen X,Y, move by DX,DY, release
  xdotool mousemove "$1" "$2" mousedown 1
  sleep 0.3
  xdotool mousemove "$(($1 + $3 / 2))" "$(($2 + $4 / 2))"
  sleep 0.2
  xdotool mousemove "$(($1 + $3))" "$(($2 + $4))"
  sleep 0.3
  xdotool mouseup 1
}
window_at() { [ "$(wd rect "$MAIN" | cut -d' ' -f1,2)" = "$1" ]; }  # window_at "X Y"
window_not_at() { ! window_at "$1"; }
# Without a window manager Wine may take the first press on a window that has
# just got its activation back (after the browser and the About box) for the
# activation only: a press that has not moved the window within 3 s (past
# the double-click time) is tried again.
for attempt in 1 2 3; do
  drag "$((wx + 100))" "$((wy + 140))" 55 28
  wait_until 3 window_at "$((wx + 55)) $((wy + 28))" && break
done
check "dragged by the picture" "$((wx + 55)) $((wy + 28))" "$(wd rect "$MAIN" | cut -d' ' -f1,2)"
read -r wx wy ww wh <<<"$(wd rect "$MAIN")"
drag "$((wx + 2))" "$((wy + 2))" 40 40
# Something that must not happen: the window does not move within 2 s.
wait_until 2 window_not_at "$wx $wy" || true
check "a press on a cut-out corner does not reach the window" "$wx $wy" "$(wd rect "$MAIN" | cut -d' ' -f1,2)"
read -r bx by bw bh <<<"$(wd rect "$MAIN" "$IDC_ABOUT")"
xdotool mousemove "$((bx + bw / 2))" "$((by + bh / 2))" click 1
if about="$(wd wait "pid:$PID/关于" 10)"; then
  pass "a mouse click on About opens it"
  wd click "$about" "$IDOK"
  wd gone "$about" 5 || true
else
  fail "a mouse click on About does nothing"
fi

echo "== Exit leaves nothing behind"
end_with_exit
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
ends_cleanly "Esc ends the program (exit code 0)" 15
check "the installer's folder is unchanged" "$dist_before" "$(ls -A "$DIST")"

echo "== Start on a full game folder (made-up disk sizes)"
# The small game needs some 20 MB (its archives, the restore data, the
# margin): 1,000,000 bytes are too few, 10 GiB plenty.
for case in "1000000 space" "fail space" "10737418240 none"; do
  read -r bytes want <<<"$case"
  FAKE_FREE_BYTES="$bytes" start setup-fakedisk.exe
  wd click "$MAIN" "$IDOK"
  browse_to "$PID" "$GAMES/完整 游戏"
  if [ "$want" = space ]; then
    if box="$(wd wait "pid:$PID/错误" 15)"; then
      text="$(wd gettext "$box" "$MESSAGE_TEXT")"
      # What the run needs and what is free on the drive, and where the log is.
      case "$text" in
        磁盘空间不足，安装未开始，游戏文件未作任何改动。*"（游戏文件"*"）：需要 "*" MB，可用 "*"请释放磁盘空间后重试！"*"详细信息已记录在："*setup-log.txt)
          pass "$bytes free bytes: the space message says what is needed and free" ;;
        *) fail "$bytes free bytes: the space message: $text" ;;
      esac
      if [ "$bytes" != fail ]; then shot space-message; crop_around space-message "$MAIN" "$box"; fi
      wd click "$box" "$IDOK"
      start_works_again
    else
      fail "$bytes free bytes: no space message"
    fi
  else
    # Both checks pass: the installation starts. This distribution's patches
    # are empty, so the run stops at once with its message, and the
    # application ends after it (the table and tests/scripts/gui-install-tests.sh
    # run real ones).
    if progress="$(wd wait "pid:$PID/安装进度" 15)"; then
      pass "$bytes free bytes: both checks pass, the progress dialog opens"
      check "the main window is blocked meanwhile" "0" "$(wd enabled "$MAIN")"
      if box="$(wd wait "pid:$PID/错误" 15)"; then
        check "with an empty patch the run stops" '补丁文件 "patch\00audio.patch" 已损坏，游戏文件已保持原状。请重新下载补丁，并将压缩包中的全部文件重新解压后重试！'"$LOGGED" "$(message_text "$box")"
        wd click "$box" "$IDOK"
      else
        fail "no message from the run"
      fi
      ends_cleanly "the application ends after the run (exit code 0)"
    else
      fail "$bytes free bytes: no progress dialog"
    fi
    continue
  fi
  check "the main window is usable again" "1" "$(wd enabled "$MAIN")"
  end_with_exit
done
gui_row_end

echo "== screenshots in $SHOTS (the tests took $SECONDS s):"
ls "$SHOTS" | grep -v -- '-window\.png$' | tr '\n' ' ' | fold -s -w 100 | sed 's/^/  /'; echo
if [ "$failures" -gt 0 ]; then
  echo "== GUI tests: $failures failed (driver log: $LOG)"
  exit 1
fi
echo "== GUI tests passed ($skipped skipped)"
