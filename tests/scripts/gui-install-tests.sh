#!/usr/bin/env bash
# Installations through the real Setup.exe under Wine in Xvfb, on generated
# demo distributions: a complete run watched through the progress dialog
# (with screenshots), the original given back to that game (the question
# declined, then accepted, the restore watched), a game folder with a Chinese
# path and its update to a later release, the library failure, a wrong game
# version, a distribution of two builds (the build named in the completion
# and the restore question), and keys that must not disturb a run; then what is found before
# anything is touched: no patch set, a start from another folder with
# read-only archives, a damaged patch, a path too long, a protected folder
# and the elevated start, a folder that cannot be written; and the browser
# opened at the game the search found in a Linux library.
#
#   tests/scripts/gui-install-tests.sh [BUILD_DIR]     (default build/windows, already built)
#
# Screenshots go to build/gui-shots/install/. The prefix is setup b of the
# GUI tests' table (tests/scripts/gui-lib.sh): the usual font fix, 96 DPI.
set -Eeuo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build/windows}" && pwd)"
SHOTS="${GUI_SHOTS:-$ROOT/build/gui-shots}/install"
WORK="${GUI_WORK:-$ROOT/build/gui-work}-install"
LOG="$WORK/driver.log"

source "$ROOT/scripts/wine-env.sh"
source "$ROOT/tests/scripts/gui-lib.sh"

rm -rf "$WORK" "$SHOTS"
mkdir -p "$WORK" "$SHOTS"
: >"$LOG"
echo "== the demo distributions"
MEDIUM="$(gui_demo medium)"
SMALL="$(gui_demo small)"
gui_row b
wine_start_xvfb
trap 'gui_row_end; wine_stop' EXIT
trap 'echo "  FAIL  a step of the test failed (line $LINENO)"' ERR

# distribution DEMO NAME [WITHOUT-FILE] [RELEASE]: a distribution folder
# $WORK/NAME with the program, its libraries and the patch set of the demo's
# folder RELEASE (default dist; dist2 is the later release); sets DIST.
distribution() {
  DIST="$WORK/$2"
  rm -rf "$DIST" && mkdir -p "$DIST"
  cp "$BUILD/dist/"* "$DIST/"
  cp -r "$1/${4:-dist}/patch" "$DIST/patch"
  [ -z "${3:-}" ] || rm "$DIST/$3"
}

texts() {  # texts HWND: status | elapsed | current | overall
  wd gettexts "$1" "$IDC_STATUS" "$IDC_ELAPSED" "$IDC_CURRENT_PERCENT" "$IDC_OVERALL_PERCENT"
}

# install GAME: Start, choose GAME in the folder browser, wait for the progress
# dialog; sets PROGRESS.
install() {
  start Setup.exe
  wd click "$MAIN" "$IDOK"
  browse_to "$PID" "$1"
  PROGRESS="$(wd wait "pid:$PID/安装进度" 20)"
}

ends() {  # ends: the application ends (after its last box was confirmed)
  ends_cleanly "the application ends (exit code 0)" 30
  if [ ! -e "$DIST/temp" ]; then pass "no workspace left"; else fail "the workspace is left"; fi
}

same_tree() {  # same_tree DESCRIPTION A B
  if diff -r "$2" "$3" >/dev/null; then pass "$1"; else fail "$1: $(diff -rq "$2" "$3" | head -3 | tr '\n' ' ')"; fi
}

# installed DESCRIPTION GAME DEMO [EXPECTED]: GAME holds DEMO's expected
# result (or its folder EXPECTED) byte for byte, and restore data that gives
# DEMO's original game back (tests/scripts/check_installed.py).
installed() {
  local faults
  if faults="$(python3 "$ROOT/tests/scripts/check_installed.py" "$2" "$3/${4:-expected}" "$3/game" 2>&1)"; then pass "$1"
  else fail "$1: $(head -3 <<<"$faults" | tr '\n' ' ')"; fi
}

completes() {  # completes GAME [EXPECTED]: the completion message, the end, GAME as the small demo expects
  local box
  if box="$(wd wait "pid:$PID/信息" 60)"; then
    check "the completion message" "安装完成！" "$(wd gettext "$box" "$MESSAGE_TEXT")"
    wd click "$box" "$IDOK"
    ends
    installed "the game folder equals the expected result, with restore data" "$1" "$SMALL" "${2:-}"
  else
    fail "no completion message: $(wd gettext "pid:$PID/错误" "$MESSAGE_TEXT" 2>/dev/null || true)"
    return 1
  fi
}

# watch_run NAME: the driver reads the progress dialog every 100 ms in the
# background (a reading per driver call would take longer than a run on a
# fast machine) until the run's message shows up; lines "milliseconds since
# the watch began | status | elapsed | current | overall" in
# $WORK/watch-NAME.out.
watch_run() {
  wine "$BUILD/bin/wdrive.exe" watch "$PROGRESS" "pid:$PID/信息" 100 180 "$IDC_STATUS" "$IDC_ELAPSED" "$IDC_CURRENT_PERCENT" "$IDC_OVERALL_PERCENT" >"$WORK/watch-$1.out" 2>>"$LOG" &
  WATCHER=$!
}

# snap_run NAME: screenshots NAME-NN.png every half second until the watch
# ends (SNAPS of them); SEEN is then the file of the states it saw, a line
# "status | elapsed | current | overall" each.
snap_run() {
  SNAPS=0
  while kill -0 "$WATCHER" 2>/dev/null && [ $SNAPS -lt 300 ]; do
    SNAPS=$((SNAPS + 1))
    snap "$1-$(printf %02d $SNAPS)"
    sleep 0.5
  done
  wait "$WATCHER" || true
  SEEN="$WORK/seen-$1.txt"
  tr -d '\r' <"$WORK/watch-$1.out" | grep -F ' | ' | cut -d'|' -f2- >"$SEEN" || true
}

# elapsed_follows NAME: the elapsed read-out of watch NAME against the
# watcher's clock; WATCHED_LONGEST keeps the longest span watched, in
# milliseconds. It never goes
# back, and from the first reading to the last it moves by the seconds
# watched, give or take one (the dialog refreshes it five times a second).
# A run watched for less than two seconds may rightly show 00:00:00 throughout.
WATCHED_LONGEST=0
elapsed_follows() {
  local verdict
  verdict="$(tr -d '\r' <"$WORK/watch-$1.out" | grep -F ' | ' | awk -F' [|] ' '
    { split($3, h, ":"); e = h[1] * 3600 + h[2] * 60 + h[3]
      if (NR == 1) { t0 = $1; e0 = e } else if (e < last) bad = "went back from " last " s to " e " s at " $1 " ms"
      last = e; t = $1 }
    END { span = t - t0; moved = last - e0
      if (!bad && (moved < int(span / 1000) - 1 || moved > int(span / 1000) + 1)) bad = "moved " moved " s in " span " ms"
      print (bad ? "FAIL " bad : "ok " span) }')"
  case "$verdict" in
    "ok "*) pass "the elapsed time follows the clock (${verdict#ok } ms watched)"
      [ "${verdict#ok }" -le "$WATCHED_LONGEST" ] || WATCHED_LONGEST="${verdict#ok }" ;;
    *) fail "the elapsed time does not follow the clock: ${verdict#FAIL }" ;;
  esac
}

digest_tree() {  # digest_tree DIR: each file's path and SHA-1, a line each
  (cd "$1" && find . -type f -print0 | sort -z | xargs -0 sha1sum)
}

# ask GAME: Start, choose GAME, the progress dialog and the question it asks
# before anything is touched; sets PROGRESS and QUESTION (empty when none
# came). GAME's files are recorded first, for decline.
ask() {
  ASKED="$1"
  digest_tree "$1" >"$WORK/asked.txt"
  wd click "$MAIN" "$IDOK"
  browse_to "$PID" "$1"
  PROGRESS="$(wd wait "pid:$PID/安装进度" 20)"
  QUESTION="$(wd wait "pid:$PID/信息" 30)" || QUESTION=""
}

# question DESCRIPTION NAME TEXT: the question says TEXT with 确定 and 取消,
# in Chinese glyphs, over the blocked main window; screenshot NAME.
question() {
  check "$1" "$3" "$(wd gettext "$QUESTION" "$MESSAGE_TEXT")"
  check "its buttons" "确定 | 取消" "$(wd gettexts "$QUESTION" "$IDOK" "$IDCANCEL")"
  check "the main window is blocked meanwhile" "0" "$(wd enabled "$MAIN")"
  shot "$2"
  crop_around "$2" "$MAIN" "$PROGRESS" "$QUESTION"
  glyphs "the question is drawn in Chinese glyphs" "$2" "$QUESTION" "$MESSAGE_TEXT"
}

# decline NAME: 取消 closes the progress dialog, changes nothing in the game
# folder and leaves the program running with its main window usable
# (screenshot NAME of it).
decline() {
  local xid
  xid="$(wd xid "$PROGRESS" | cut -d' ' -f1)"
  wd click "$QUESTION" "$IDCANCEL"
  if wd gone "$PROGRESS" 15; then pass "取消 closes the progress dialog"; else fail "the progress dialog stays after 取消"; fi
  check "the program goes on" "" "$(program_exit 1)"
  check "the main window is usable again" "1" "$(wd enabled "$MAIN")"
  if [ ! -e "$DIST/temp" ]; then pass "no workspace left"; else fail "the workspace is left"; fi
  if digest_tree "$ASKED" | cmp -s - "$WORK/asked.txt"; then pass "nothing in the game folder changed"
  else fail "the game folder changed: $(digest_tree "$ASKED" | diff "$WORK/asked.txt" - | head -3 | tr '\n' ' ')"; fi
  unmapped "$xid" 10 || true
  shot "$1"
  crop_around "$1" "$MAIN"
}

# accept: 确定 to the question; the question goes. QUESTION_XID is its X
# window (see unmapped).
accept() {
  QUESTION_XID="$(wd xid "$QUESTION" | cut -d' ' -f1)"
  wd click "$QUESTION" "$IDOK"
  wd gone "$QUESTION" 10 || true
}

echo "== the browser opens at the game the search found: a Linux library under Wine"
# A player's home with the store's default library (a decoy with seven of
# the eight archives, another version of the game) and a second library
# on another folder, named by its Unix path, that holds the game with the
# sizes the manifest knows. Wine takes the Unix home from HOME.
home="$WORK/find-home" library="$WORK/find-disk/Steam 游戏库"
steam="$home/.local/share/Steam"
rm -rf "$home" "$WORK/find-disk"
mkdir -p "$steam/steamapps/common/Decoy" "$steam/steamapps/common/Other Version" "$steam/config" "$library/steamapps/common"
for name in "${ARCHIVES[@]}"; do
  [ "$name" = movies ] || echo x >"$steam/steamapps/common/Decoy/$name.rcf"
  echo x >"$steam/steamapps/common/Other Version/$name.rcf"
done
cp -r "$SMALL/game" "$library/steamapps/common/中文 游戏"
printf '"libraryfolders"\n{\n\t"0"\n\t{\n\t\t"path"\t\t"%s"\n\t}\n\t"1"\n\t{\n\t\t"path"\t\t"%s"\n\t}\n}\n' \
  "$steam" "$library" >"$steam/config/libraryfolders.vdf"
distribution "$SMALL" dist-find
HOME="$home" start Setup.exe
wd click "$MAIN" "$IDOK"
if browser="$(wd wait "pid:$PID/has:SysTreeView32" 15)"; then
  selection="$(browser_selection "$browser" "中文 游戏")"
  check "the game found is selected" "中文 游戏" "$(head -1 <<<"$selection" | sed 's/.* > //')"
  case "$(head -1 <<<"$selection")" in
    *" > Steam 游戏库 > steamapps > common > 中文 游戏") pass "in its library ($(head -1 <<<"$selection"))" ;;
    *) fail "not in its library: $(head -1 <<<"$selection")" ;;
  esac
  check "and shown" "visible" "$(tail -1 <<<"$selection")"
  shot browser-found
  crop_around browser-found "$MAIN" "$browser"
  # The player confirms: the installation runs, and the log says where the
  # folder was found.
  wd click "$browser" "$IDOK"
  if PROGRESS="$(wd wait "pid:$PID/安装进度" 20)"; then
    completes "$library/steamapps/common/中文 游戏" || true
  else
    fail "no progress dialog after confirming the folder found"
  fi
  check "the log names where the folder was found" \
    "游戏文件夹来源：Steam 游戏库 $(winepath -w "$library")" \
    "$(tr -d '\r' <"$DIST/setup-log.txt" | grep '^游戏文件夹来源：' | tail -1)"
else
  fail "no folder browser"
fi

echo "== a complete installation, watched"
distribution "$MEDIUM" dist-medium
cp -r "$MEDIUM/game" "$WORK/game"
install "$WORK/game"
# The dialog watched; meanwhile the keys, and screenshots every half second.
watch_run running
check "the progress dialog has no close box" "0" "$(wd sysmenu "$PROGRESS")"
check "the main window is blocked meanwhile" "0" "$(wd enabled "$MAIN")"
# Keys and a close request that must not end or disturb the run.
key "$PROGRESS" Return
key "$PROGRESS" Escape
key "$PROGRESS" alt+F4
wd close "$PROGRESS"
if wd wait "pid:$PID/安装进度" 1 >/dev/null; then pass "Enter, Esc, Alt+F4 and a close request leave the dialog open"; else fail "the dialog closed"; fi
snap_run running
seen="$SEEN"
echo "  (the dialog showed $(wc -l <"$seen") different states; the first: $(head -1 "$seen"))"
if grep -q '^ 正在处理' "$seen"; then pass "the status line names an archive"; else fail "no archive in the status line"; fi
elapsed_follows running
if [ "$(cut -d'|' -f3 "$seen" | sort -u | wc -l)" -ge 3 ]; then pass "the current percentage moves"; else fail "the current percentage does not move"; fi
check "no read-out says 未知" "0" "$(grep -c '未知' "$seen" || true)"
overall="$(cut -d'|' -f4 "$seen" | tr -d ' %')"
if [ "$(sort -u <<<"$overall" | wc -l)" -ge 5 ]; then pass "the overall percentage moves"; else fail "the overall percentage does not move"; fi
check "the overall percentage only moves forward" "$(sort -n <<<"$overall")" "$overall"
check "the overall percentage ends at 100%" "100" "$(tail -1 <<<"$overall")"
# How evenly it moved: the overall percentage shown at each tenth of the time watched.
echo "  (overall percentage at each tenth of the time watched: $(tr -d '\r' <"$WORK/watch-running.out" | grep -F ' | ' |
  awk -F' [|] ' '{ t[NR] = $1; o[NR] = $5 }
    END { for (p = 10; p <= 100; p += 10) { v = ""; for (i = 1; i <= NR; i++) if (t[i] <= t[NR] * p / 100) v = o[i]; printf "%s ", v } }'))"
if box="$(wd wait "pid:$PID/信息" 120)"; then
  check "the completion message" "安装完成！" "$(wd gettext "$box" "$MESSAGE_TEXT")"
  check "the status line shows the finished state under the message" "安装完成！" "$(wd gettext "$PROGRESS" "$IDC_STATUS")"
  shot complete
  crop_around complete "$MAIN" "$PROGRESS"
  wd click "$box" "$IDOK"
  ends
  installed "the game folder equals the expected result byte for byte, with restore data" "$WORK/game" "$MEDIUM"
else
  fail "no completion message"
fi

echo "== the original back, for the game just installed: the question, 取消, Start again, 确定, the restore watched"
start Setup.exe
ask "$WORK/game"
if [ -n "$QUESTION" ]; then
  question "the restore question" restore-question "这个游戏文件夹中已经安装了本补丁。

是否要恢复游戏的原版文件？点击“确定”恢复原版，点击“取消”返回。"
  decline restore-declined
  ask "$WORK/game"
  if [ -n "$QUESTION" ]; then pass "Start works again: the same question"; else fail "Start again: no question"; fi
fi
if [ -n "$QUESTION" ]; then
  accept
  watch_run restoring
  unmapped "$QUESTION_XID" 5 || true  # the screenshots without the question
  snap_run restoring
  seen="$SEEN"
  echo "  (the dialog showed $(wc -l <"$seen") different states; $SNAPS screenshots restoring-NN.png)"
  # The watcher samples the dialog, so a small archive restored between two
  # samples may not be seen (the unit tests check every status line). What is
  # seen must be archives in the order restored, art.rcf, the longest, among them.
  named="$(cut -d'|' -f1 "$seen" | sed 's/^ *//; s/ *$//' | grep '^正在恢复' | uniq | xargs || true)"
  if grep -Eq '^(正在恢复00audio\.rcf ?)?(正在恢复01audio\.rcf ?)?(正在恢复movies\.rcf ?)?正在恢复art\.rcf$' <<<"$named"; then
    pass "the status line names the archives restored, in order ($named)"
  else
    fail "the status line names the archives restored, in order (got '$named')"
  fi
  overall="$(cut -d'|' -f4 "$seen" | tr -d ' %')"
  check "the overall percentage only moves forward" "$(sort -n <<<"$overall")" "$overall"
  elapsed_follows restoring
  # A fast machine installs the medium demo in under a second; the restore
  # watched from the answer on lasts longer. One of the two
  # must be long enough for the read-out to be seen moving.
  if [ "$WATCHED_LONGEST" -ge 2000 ]; then pass "the elapsed time is seen moving"
  else fail "no run watched for 2 s ($WATCHED_LONGEST ms at most): the elapsed time is not seen moving"; fi
  if box="$(wd wait "pid:$PID/信息" 120)"; then
    check "the completion message" "已恢复游戏的原版文件！" "$(wd gettext "$box" "$MESSAGE_TEXT")"
    check "the overall percentage ends at 100%" "100%" "$(wd gettext "$PROGRESS" "$IDC_OVERALL_PERCENT")"
    shot restore-complete
    crop_around restore-complete "$MAIN" "$PROGRESS" "$box"
    glyphs "the completion message is drawn in Chinese glyphs" restore-complete "$box" "$MESSAGE_TEXT"
    glyphs "the status line is drawn in Chinese glyphs" restore-complete "$PROGRESS" "$IDC_STATUS"
    wd click "$box" "$IDOK"
    ends
    same_tree "the game folder is the original byte for byte, no restore data left" "$MEDIUM/game" "$WORK/game"
  else
    fail "no completion message: $(wd gettext "pid:$PID/错误" "$MESSAGE_TEXT" 2>/dev/null || true)"
  fi
else
  fail "no restore question: $(wd gettext "pid:$PID/错误" "$MESSAGE_TEXT" 2>/dev/null || true)"
fi

echo "== a game folder whose path holds Chinese characters (code page 936)"
distribution "$SMALL" dist-small
mkdir -p "$WORK/游戏"
cp -r "$SMALL/game" "$WORK/游戏/星际 汉化"
install "$WORK/游戏/星际 汉化"
completes "$WORK/游戏/星际 汉化" || true

echo "== the later release over that game: the update question, 确定"
# 取消 takes the same way back to the main window as for the restore above.
distribution "$SMALL" dist-release2 "" dist2
start Setup.exe
ask "$WORK/游戏/星际 汉化"
if [ -n "$QUESTION" ]; then
  question "the update question" update-question "这个游戏文件夹中安装的是本补丁的较早版本。继续将先恢复游戏的原版文件，再安装本版本，较早的版本将被替换。

点击“确定”继续，点击“取消”返回。"
  accept
  completes "$WORK/游戏/星际 汉化" expected2 || true
else
  fail "no update question: $(wd gettext "pid:$PID/错误" "$MESSAGE_TEXT" 2>/dev/null || true)"
fi

echo "== the library failure (Xdelta.dll missing)"
distribution "$SMALL" dist-nolib Xdelta.dll
rm -rf "$WORK/game" && cp -r "$SMALL/game" "$WORK/game"
install "$WORK/game"
if box="$(wd wait "pid:$PID/错误" 20)"; then
  check "the library message" "初始化动态链接库失败！$LOGGED" "$(message_text "$box")"
  check "the template's texts stay" "统计文件信息中... | 00:00:00 | 00% | 00%" "$(texts "$PROGRESS")"
  shot library-failure
  crop_around library-failure "$MAIN" "$PROGRESS"
  wd click "$box" "$IDOK"
  ends
  same_tree "nothing in the game folder touched" "$SMALL/game" "$WORK/game"
else
  fail "no library message"
fi

echo "== a wrong game version"
distribution "$SMALL" dist-wrong
rm -rf "$WORK/game" && cp -r "$SMALL/game" "$WORK/game"
python3 - "$WORK/game/movies.rcf" <<'PY'
import sys
p = sys.argv[1]; b = bytearray(open(p, "rb").read()); b[1000] ^= 0x5A; open(p, "wb").write(b)
PY
cp -r "$WORK/game" "$WORK/before"
install "$WORK/game"
if box="$(wd wait "pid:$PID/错误" 60)"; then
  check "the failure message" "处理movies.rcf失败，游戏文件已保持原状。请确认游戏版本正确后重试！$LOGGED" "$(message_text "$box")"
  shot wrong-version
  crop_around wrong-version "$MAIN" "$PROGRESS"
  wd click "$box" "$IDOK"
  if no_window "pid:$PID/信息" 2; then pass "no completion message"; else fail "a completion message after a failure"; fi
  ends
  same_tree "the game folder is byte-identical to before" "$WORK/before" "$WORK/game"
else
  fail "no failure message"
fi

echo "== one distribution for two builds: the second build installed, the build named"
MAKE_PATCH="$ROOT/build/native/bin/make-patch"
if [ -x "$MAKE_PATCH" ]; then
  DIST="$WORK/dist-builds"
  rm -rf "$DIST"
  "$MAKE_PATCH" --installer "$BUILD/dist" --build retail-1.0 "$SMALL/game" "$SMALL/expected" \
      --build store-1.1 "$SMALL/game-b" "$SMALL/translated-b" "$DIST" >"$WORK/make-builds.txt" 2>&1
  rm -rf "$WORK/game" && cp -r "$SMALL/game-b" "$WORK/game"
  install "$WORK/game"
  if box="$(wd wait "pid:$PID/信息" 60)"; then
    check "the completion names the build" "安装完成！

已识别游戏版本：store-1.1" "$(wd gettext "$box" "$MESSAGE_TEXT")"
    shot complete-build
    crop_around complete-build "$MAIN" "$PROGRESS" "$box"
    glyphs "the completion message is drawn in Chinese glyphs" complete-build "$box" "$MESSAGE_TEXT"
    wd click "$box" "$IDOK"
    ends
    if (for a in 00audio 01audio movies; do cmp -s "$WORK/game/$a.rcf" "$SMALL/translated-b/$a.rcf" || exit 1; done); then
      pass "the delta archives are the second build's translation"
    else
      fail "the delta archives are not the second build's translation"
    fi
    start Setup.exe
    ask "$WORK/game"
    if [ -n "$QUESTION" ]; then
      question "the restore question names the build" restore-question-build "这个游戏文件夹中已经安装了本补丁。

是否要恢复游戏的原版文件？点击“确定”恢复原版，点击“取消”返回。

已识别游戏版本：store-1.1"
      decline restore-declined-build
    else
      fail "no restore question: $(wd gettext "pid:$PID/错误" "$MESSAGE_TEXT" 2>/dev/null || true)"
    fi
    wd click "$MAIN" "$IDCANCEL"
    ends_cleanly "Exit ends the program (exit code 0)" 15
  else
    fail "no completion message: $(wd gettext "pid:$PID/错误" "$MESSAGE_TEXT" 2>/dev/null || true)"
  fi
else
  skip "a distribution of two builds: no native make-patch ($MAKE_PATCH; scripts/build.sh native makes it)"
fi

error_box() {  # error_box DESCRIPTION TEXT: the error message of $PID says TEXT
  local box
  if box="$(wd wait "pid:$PID/错误" 30)"; then
    check "$1" "$2" "$(message_text "$box")"
    ERROR_BOX="$box"
  else
    fail "$1: no message"
    ERROR_BOX=""
  fi
}

echo "== a game held by another program"
# hold_art: tools/wine/hold-file.exe holds the game's art.rcf without sharing,
# as the running game does, until let_go ends it.
hold_art() {
  local i
  rm -f "$WORK/held.signal"
  wine "$BUILD/bin/hold-file.exe" "$(winepath -w "$WORK/game/art.rcf")" 0 "$(winepath -w "$WORK/held.signal")" >>"$LOG" 2>&1 &
  HOLDER=$!
  for i in $(seq 1 150); do [ -e "$WORK/held.signal" ] && break; sleep 0.1; done
  if [ -e "$WORK/held.signal" ]; then pass "another program holds art.rcf"; else fail "the helper does not hold art.rcf"; fi
}
let_go() { kill "$HOLDER" 2>/dev/null || true; wait "$HOLDER" 2>/dev/null || true; }
held_question() {  # held_question NAME: the question of the held archive, with 重试 and 取消; screenshot NAME
  check "the question" "游戏文件正被其他程序使用，请关闭游戏后重试。

\"$(winepath -w "$WORK/game")\\art.rcf\"

关闭游戏（以及可能占用这个文件的其他程序）后点击“重试”继续；点击“取消”停止，游戏文件保持原状。" "$(message_text "$QUESTION")"
  local buttons
  buttons="$(wd gettexts "$QUESTION" 4 "$IDCANCEL")"
  case "$buttons" in 重试*" | 取消"*) pass "its buttons: $buttons" ;; *) fail "its buttons: '$buttons'" ;; esac
  shot "$1"
  crop_around "$1" "$MAIN" "$PROGRESS" "$QUESTION"
  glyphs "the question is drawn in Chinese glyphs" "$1" "$QUESTION" "$MESSAGE_TEXT"
}
distribution "$SMALL" dist-held
rm -rf "$WORK/game" "$WORK/before" && cp -r "$SMALL/game" "$WORK/game" && cp -r "$WORK/game" "$WORK/before"
hold_art
install "$WORK/game"
if QUESTION="$(wd wait "pid:$PID/信息" 60)"; then
  held_question held-question
  wd click "$QUESTION" "$IDCANCEL"
  error_box "取消: the message for a file in use" "文件 \"$(winepath -w "$WORK/game")\\art.rcf\" 正被其他程序使用，安装已中止，游戏文件已保持原状。请关闭游戏及其他程序后重试！$LOGGED"
  shot held-cancelled
  crop_around held-cancelled "$MAIN" "$PROGRESS" "$ERROR_BOX"
  [ -z "$ERROR_BOX" ] || wd click "$ERROR_BOX" "$IDOK"
  ends
  let_go
  same_tree "取消: the game folder is byte-identical to before" "$WORK/before" "$WORK/game"
else
  fail "no question for a held archive: $(wd gettext "pid:$PID/错误" "$MESSAGE_TEXT" 2>/dev/null || true)"
  let_go
fi

echo "== a game held by another program that lets go when asked"
distribution "$SMALL" dist-held
rm -rf "$WORK/game" && cp -r "$SMALL/game" "$WORK/game"
hold_art
install "$WORK/game"
if QUESTION="$(wd wait "pid:$PID/信息" 60)"; then
  let_go
  wd click "$QUESTION" 4
  wd gone "$QUESTION" 10 || true
  completes "$WORK/game"
else
  fail "no question for a held archive"
  let_go
fi

# ---------------------------------------------------------------------------
# Found before anything is touched: each condition with a message of its own.

main_usable_again() {  # after the message of a check made before the run
  [ -z "$ERROR_BOX" ] || wd click "$ERROR_BOX" "$IDOK"
  if no_window "pid:$PID/安装进度" 1; then pass "no progress dialog"; else fail "a progress dialog"; fi
  check "the main window is usable again" "1" "$(wd enabled "$MAIN")"
  wd click "$MAIN" "$IDCANCEL"
  ends_cleanly "Exit ends the program (exit code 0)" 15
}

echo "== the program alone, as opened from inside the downloaded zip"
distribution "$SMALL" dist-alone
rm -r "$DIST/patch"
start Setup.exe
wd click "$MAIN" "$IDOK"
error_box "the message before any folder is asked for" '找不到补丁文件 "patch"，安装未开始，游戏文件未作任何改动。请先将下载的压缩包中的全部文件一起解压到同一个文件夹，再运行其中的安装程序！'
if no_window "pid:$PID/has:SysTreeView32" 1; then pass "no folder browser"; else fail "the folder browser opened"; fi
shot no-patch-set
crop_around no-patch-set "$MAIN" "$ERROR_BOX"
main_usable_again

echo "== started from another folder (a shortcut), every archive read-only (copied from a disc)"
distribution "$SMALL" dist-shortcut
rm -rf "$WORK/game" "$WORK/elsewhere" && cp -r "$SMALL/game" "$WORK/game" && mkdir "$WORK/elsewhere"
chmod a-w "$WORK/game/"*.rcf
START_IN="$WORK/elsewhere" start "$(win_path "$DIST/Setup.exe")"
wd click "$MAIN" "$IDOK"
browse_to "$PID" "$WORK/game"
if completes "$WORK/game"; then
  check "the replaced archives are no longer read-only" "rw rw rw rw" "$(for a in 00audio 01audio movies art; do stat -c %A "$WORK/game/$a.rcf" | cut -c2-3; done | xargs)"
  check "the archives only read keep the mark" "r- r- r- r-" "$(for a in "${AUXILIARY_ARCHIVES[@]}"; do stat -c %A "$WORK/game/$a.rcf" | cut -c2-3; done | xargs)"
  check "nothing in the folder it was started from" "" "$(ls -A "$WORK/elsewhere")"
fi
chmod u+w "$WORK/game/"*.rcf

echo "== a damaged download: 01audio.patch cut short"
distribution "$SMALL" dist-damaged
truncate -s -1 "$DIST/patch/01audio.patch"
rm -rf "$WORK/game" && cp -r "$SMALL/game" "$WORK/game"
install "$WORK/game"
error_box "the damaged-patch message" '补丁文件 "patch\01audio.patch" 已损坏，游戏文件已保持原状。请重新下载补丁，并将压缩包中的全部文件重新解压后重试！'"$LOGGED"
check "no archive was started" "统计文件信息中..." "$(wd gettext "$PROGRESS" "$IDC_STATUS")"
shot damaged-patch
crop_around damaged-patch "$MAIN" "$PROGRESS"
[ -z "$ERROR_BOX" ] || wd click "$ERROR_BOX" "$IDOK"
ends
same_tree "nothing in the game folder touched" "$SMALL/game" "$WORK/game"

# Both lengths are taken by the browser (at most 259). The run's longest
# file in the folder, "\setup-restore\setup-restore.marker", makes 270 of
# 235 characters, 280 of 245; the archives' names alone ("\00audio.rcf.ready",
# 253 of 235) let 235 through Start before, and the run stopped with the
# message and ended the program. Both are now told at Start, and the main
# window stays for another folder.
for want in 235 245; do
  echo "== a game folder path too long for the run ($want characters)"
  distribution "$SMALL" dist-long
  # One winepath call: a failing one in the loop's condition (seen on a busy
  # machine) ended the loop with the short path, and the run went ahead.
  long="$WORK/long"
  length="$(win_path "$long" | tr -d '\n' | wc -m)"
  while n=$(( want - 1 - length )) && [ "$n" -gt 0 ]; do
    part="$(head -c "$(( n > 40 ? 40 : n ))" /dev/zero | tr '\0' p)"
    long="$long/$part"
    length=$(( length + 1 + ${#part} ))
  done
  mkdir -p "$long" && cp "$SMALL/game/"* "$long/"
  start Setup.exe
  wd click "$MAIN" "$IDOK"
  browse_to "$PID" "$long"
  error_box "the path message ($(win_path "$long" | tr -d '\n' | wc -m) characters)" "游戏路径过长或含有无法识别的字符，请将游戏移至其他文件夹后重试！$LOGGED"
  shot "long-path-$want"
  crop_around "long-path-$want" "$MAIN" "$ERROR_BOX"
  main_usable_again
  rm -rf "$WORK/long"
done

echo "== a protected game folder: the program starts again elevated (stand-in build)"
# Wine runs every program elevated and may write everywhere: setup-protected
# sees every folder protected until it is started by its own elevated start.
# Started by name it runs from the build's bin folder, in the distribution
# folder: the elevated start must keep the patch set's folder.
distribution "$SMALL" dist-protected
rm -rf "$WORK/game" && cp -r "$SMALL/game" "$WORK/game"
start setup-protected.exe
wd click "$MAIN" "$IDOK"
browse_to "$PID" "$WORK/game"
if box="$(wd wait "pid:$PID/信息" 30)"; then
  check "the question" "游戏安装文件夹 \"$(win_path "$WORK/game")\" 受系统保护，需要管理员权限才能写入。

点击“确定”以管理员身份重新启动安装程序（系统将请您确认），点击“取消”返回。" "$(wd gettext "$box" "$MESSAGE_TEXT")"
  shot elevation-question
  crop_around elevation-question "$MAIN" "$box"
  wd click "$box" "$IDOK"
  ends_cleanly "the first instance ends (exit code 0)" 20
  if PROGRESS="$(wd wait "安装进度" 30)"; then
    PID="$(wd pid "$PROGRESS")"
    follow "$PID"
    pass "the elevated instance runs the installation for the folder"
    completes "$WORK/game" || true
  else
    fail "no elevated instance"
  fi
else
  fail "no question"
fi

echo "== a game folder that cannot be written (a read-only mount)"
distribution "$SMALL" dist-readonly
rm -rf "$WORK/game" && cp -r "$SMALL/game" "$WORK/game"
if mount --bind "$WORK/game" "$WORK/game" 2>/dev/null && mount -o remount,ro,bind "$WORK/game" 2>/dev/null; then
  trap 'umount "$WORK/game" 2>/dev/null; wine_stop' EXIT
  start Setup.exe
  wd click "$MAIN" "$IDOK"
  browse_to "$PID" "$WORK/game"
  error_box "the message (Wine runs elevated: nothing to start again)" "没有写入游戏安装文件夹 \"$(win_path "$WORK/game")\" 的权限，安装未开始，游戏文件未作任何改动。请右键点击安装程序，选择“以管理员身份运行”后重试！$LOGGED"
  shot not-writable
  crop_around not-writable "$MAIN" "$ERROR_BOX"
  main_usable_again
  umount "$WORK/game"
  trap wine_stop EXIT
  same_tree "nothing in the game folder touched" "$SMALL/game" "$WORK/game"
else
  umount "$WORK/game" 2>/dev/null || true
  skip "a game folder that cannot be written: a read-only mount needs root and mount rights (the stand-in build above covers the message)"
fi

echo "== screenshots in $SHOTS:"
ls "$SHOTS" | sed 's/^/  /'
if [ "$failures" -gt 0 ]; then
  echo "== GUI installation tests: $failures failed (driver log: $LOG)"
  exit 1
fi
echo "== GUI installation tests passed ($skipped skipped)"
