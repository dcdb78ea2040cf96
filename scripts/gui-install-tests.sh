#!/usr/bin/env bash
# Installations through the real Setup.exe under Wine in Xvfb, on generated
# demo distributions: a complete run watched through the progress dialog
# (with screenshots), a game folder with a Chinese path, the library failure,
# a wrong game version, and keys that must not disturb a run; then what is
# found before anything is touched: no patch set, a start from another
# folder with read-only archives, a damaged patch, a path too long, a
# protected folder and the elevated start, a folder that cannot be written.
#
#   scripts/gui-install-tests.sh [BUILD_DIR]     (default build/windows, already built)
#
# Screenshots go to build/gui-shots/install/. The prefix is setup b of the
# GUI tests' table (scripts/gui-lib.sh): the usual font fix, 96 DPI.
set -Eeuo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build/windows}" && pwd)"
SHOTS="${GUI_SHOTS:-$ROOT/build/gui-shots}/install"
WORK="${GUI_WORK:-$ROOT/build/gui-work}-install"
LOG="$WORK/driver.log"

source "$ROOT/scripts/wine-env.sh"
source "$ROOT/scripts/gui-lib.sh"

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

# distribution DEMO NAME [WITHOUT-FILE]: a distribution folder $WORK/NAME with
# the program, its libraries and the demo's patch set; sets DIST.
distribution() {
  DIST="$WORK/$2"
  rm -rf "$DIST" && mkdir -p "$DIST"
  cp "$BUILD/dist/"* "$DIST/"
  cp -r "$1/dist/patch" "$DIST/patch"
  [ -z "${3:-}" ] || rm "$DIST/$3"
}

texts() {  # texts HWND: status | elapsed | current | overall
  wd gettexts "$1" 1003 1005 1004 1006
}

# install GAME: Start, choose GAME in the folder browser, wait for the progress
# dialog; sets PROGRESS.
install() {
  start Setup.exe
  wd click "$MAIN" 1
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

completes() {  # completes GAME: the completion message, the end, GAME as the small demo expects
  local box
  if box="$(wd wait "pid:$PID/信息" 60)"; then
    check "the completion message" "安装完成！" "$(wd gettext "$box" 65535)"
    wd click "$box" 1
    ends
    same_tree "the game folder equals the expected result" "$SMALL/expected" "$1"
  else
    fail "no completion message: $(wd gettext "pid:$PID/错误" 65535 2>/dev/null || true)"
    return 1
  fi
}

echo "== a complete installation, watched"
distribution "$MEDIUM" dist-medium
cp -r "$MEDIUM/game" "$WORK/game"
install "$WORK/game"
# The driver reads the dialog every 100 ms in the background (a reading per
# driver call would take longer than a run on a fast machine); meanwhile the
# keys, and screenshots every half second.
seen="$WORK/seen.txt"
wine "$BUILD/bin/wdrive.exe" watch "$PROGRESS" "pid:$PID/信息" 100 180 1003 1005 1004 1006 >"$WORK/watch.out" 2>>"$LOG" &
watcher=$!
check "the progress dialog has no close box" "0" "$(wd sysmenu "$PROGRESS")"
check "the main window is blocked meanwhile" "0" "$(wd enabled "$MAIN")"
# Keys and a close request that must not end or disturb the run.
key "$PROGRESS" Return
key "$PROGRESS" Escape
key "$PROGRESS" alt+F4
wd close "$PROGRESS"
if wd wait "pid:$PID/安装进度" 1 >/dev/null; then pass "Enter, Esc, Alt+F4 and a close request leave the dialog open"; else fail "the dialog closed"; fi
n=0
while kill -0 "$watcher" 2>/dev/null && [ $n -lt 300 ]; do
  n=$((n + 1))
  snap "running-$(printf %02d $n)"
  sleep 0.5
done
wait "$watcher" || true
# Lines: milliseconds since the watch began | status | elapsed | current | overall.
tr -d '\r' <"$WORK/watch.out" | grep -F ' | ' | cut -d'|' -f2- >"$seen" || true
echo "  (the dialog showed $(wc -l <"$seen") different states; the first: $(head -1 "$seen"))"
if grep -q '^ 正在处理' "$seen"; then pass "the status line names an archive"; else fail "no archive in the status line"; fi
if [ "$(cut -d'|' -f2 "$seen" | sort -u | wc -l)" -ge 2 ]; then pass "the elapsed time moves"; else fail "the elapsed time does not move"; fi
if [ "$(cut -d'|' -f3 "$seen" | sort -u | wc -l)" -ge 3 ]; then pass "the current percentage moves"; else fail "the current percentage does not move"; fi
overall="$(cut -d'|' -f4 "$seen" | tr -d ' %' | grep -v '未知' || true)"
if [ "$(sort -u <<<"$overall" | wc -l)" -ge 5 ]; then pass "the overall percentage moves"; else fail "the overall percentage does not move"; fi
check "the overall percentage only moves forward" "$(sort -n <<<"$overall")" "$overall"
check "the overall percentage ends at 100%" "100" "$(tail -1 <<<"$overall")"
# How evenly it moved: the overall percentage shown at each tenth of the time watched.
echo "  (overall percentage at each tenth of the time watched: $(tr -d '\r' <"$WORK/watch.out" | grep -F ' | ' |
  awk -F' [|] ' '{ t[NR] = $1; o[NR] = $5 }
    END { for (p = 10; p <= 100; p += 10) { v = ""; for (i = 1; i <= NR; i++) if (t[i] <= t[NR] * p / 100) v = o[i]; printf "%s ", v } }'))"
if box="$(wd wait "pid:$PID/信息" 120)"; then
  check "the completion message" "安装完成！" "$(wd gettext "$box" 65535)"
  check "the status line keeps the last archive" "正在处理03woi" "$(wd gettext "$PROGRESS" 1003)"
  shot complete
  crop_around complete "$MAIN" "$PROGRESS"
  wd click "$box" 1
  ends
  same_tree "the game folder equals the expected result byte for byte" "$MEDIUM/expected" "$WORK/game"
else
  fail "no completion message"
fi

echo "== a game folder whose path holds Chinese characters (code page 936)"
distribution "$SMALL" dist-small
mkdir -p "$WORK/游戏"
cp -r "$SMALL/game" "$WORK/游戏/星际 汉化"
install "$WORK/游戏/星际 汉化"
completes "$WORK/游戏/星际 汉化" || true

echo "== the library failure (Xdelta.dll missing)"
distribution "$SMALL" dist-nolib Xdelta.dll
rm -rf "$WORK/game" && cp -r "$SMALL/game" "$WORK/game"
install "$WORK/game"
if box="$(wd wait "pid:$PID/错误" 20)"; then
  check "the library message" "初始化动态链接库失败！" "$(wd gettext "$box" 65535)"
  check "the template's texts stay" "统计文件信息中... | 00:00:00 | 未知 | 未知" "$(texts "$PROGRESS")"
  shot library-failure
  crop_around library-failure "$MAIN" "$PROGRESS"
  wd click "$box" 1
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
  check "the failure message" "处理movies.rcf失败，游戏文件已保持原状。请确认游戏版本正确后重试！" "$(wd gettext "$box" 65535)"
  shot wrong-version
  crop_around wrong-version "$MAIN" "$PROGRESS"
  wd click "$box" 1
  if no_window "pid:$PID/信息" 2; then pass "no completion message"; else fail "a completion message after a failure"; fi
  ends
  same_tree "the game folder is byte-identical to before" "$WORK/before" "$WORK/game"
else
  fail "no failure message"
fi

# ---------------------------------------------------------------------------
# Found before anything is touched: each condition with a message of its own.

error_box() {  # error_box DESCRIPTION TEXT: the error message of $PID says TEXT
  local box
  if box="$(wd wait "pid:$PID/错误" 30)"; then
    check "$1" "$2" "$(wd gettext "$box" 65535)"
    ERROR_BOX="$box"
  else
    fail "$1: no message"
    ERROR_BOX=""
  fi
}

main_usable_again() {  # after the message of a check made before the run
  [ -z "$ERROR_BOX" ] || wd click "$ERROR_BOX" 1
  if no_window "pid:$PID/安装进度" 1; then pass "no progress dialog"; else fail "a progress dialog"; fi
  check "the main window is usable again" "1" "$(wd enabled "$MAIN")"
  wd click "$MAIN" 2
  ends_cleanly "Exit ends the program (exit code 0)" 15
}

echo "== the program alone, as opened from inside the downloaded zip"
distribution "$SMALL" dist-alone
rm -r "$DIST/patch"
start Setup.exe
wd click "$MAIN" 1
error_box "the message before any folder is asked for" '找不到补丁文件 "patch"，安装未开始，游戏文件未作任何改动。请先将下载的压缩包中的全部文件一起解压到同一个文件夹，再运行其中的安装程序！'
if no_window "pid:$PID/has:SysTreeView32" 1; then pass "no folder browser"; else fail "the folder browser opened"; fi
shot no-patch-set
crop_around no-patch-set "$MAIN" "$ERROR_BOX"
main_usable_again

echo "== started from another folder (a shortcut), every archive read-only (copied from a disc)"
distribution "$SMALL" dist-shortcut
rm -rf "$WORK/game" "$WORK/elsewhere" && cp -r "$SMALL/game" "$WORK/game" && mkdir "$WORK/elsewhere"
chmod a-w "$WORK/game/"*.rcf
START_IN="$WORK/elsewhere" start "$(winepath -w "$DIST/Setup.exe")"
wd click "$MAIN" 1
browse_to "$PID" "$WORK/game"
if completes "$WORK/game"; then
  check "the replaced archives are no longer read-only" "rw rw rw rw" "$(for a in 00audio 01audio movies art; do stat -c %A "$WORK/game/$a.rcf" | cut -c2-3; done | xargs)"
  check "the archives only read keep the mark" "r- r- r- r-" "$(for a in 00woi 01woi 02woi 03woi; do stat -c %A "$WORK/game/$a.rcf" | cut -c2-3; done | xargs)"
  check "nothing in the folder it was started from" "" "$(ls -A "$WORK/elsewhere")"
fi
chmod u+w "$WORK/game/"*.rcf

echo "== a damaged download: 01audio.patch cut short"
distribution "$SMALL" dist-damaged
truncate -s -1 "$DIST/patch/01audio.patch"
rm -rf "$WORK/game" && cp -r "$SMALL/game" "$WORK/game"
install "$WORK/game"
error_box "the damaged-patch message" '补丁文件 "patch\01audio.patch" 已损坏，游戏文件已保持原状。请重新下载补丁，并将压缩包中的全部文件重新解压后重试！'
check "no archive was started" "统计文件信息中..." "$(wd gettext "$PROGRESS" 1003)"
shot damaged-patch
crop_around damaged-patch "$MAIN" "$PROGRESS"
[ -z "$ERROR_BOX" ] || wd click "$ERROR_BOX" 1
ends
same_tree "nothing in the game folder touched" "$SMALL/game" "$WORK/game"

echo "== a game folder path too long for the run"
distribution "$SMALL" dist-long
# 245 characters: the browser still takes it (at most 259), the run's files
# in it would not fit ("\00audio.rcf.ready" makes 263).
long="$WORK/long"
while n=$(( 244 - $(winepath -w "$long" | tr -d '\n' | wc -m) )) && [ "$n" -gt 0 ]; do
  long="$long/$(head -c "$(( n > 40 ? 40 : n ))" /dev/zero | tr '\0' p)"
done
mkdir -p "$long" && cp "$SMALL/game/"* "$long/"
start Setup.exe
wd click "$MAIN" 1
browse_to "$PID" "$long"
error_box "the path message ($(winepath -w "$long" | tr -d '\n' | wc -m) characters)" "游戏路径过长或含有无法识别的字符，请将游戏移至其他文件夹后重试！"
shot long-path
crop_around long-path "$MAIN" "$ERROR_BOX"
main_usable_again
rm -rf "$WORK/long"

echo "== a protected game folder: the program starts again elevated (stand-in build)"
# Wine runs every program elevated and may write everywhere: setup-protected
# sees every folder protected until it is started by its own elevated start.
# Started by name it runs from the build's bin folder, in the distribution
# folder: the elevated start must keep the patch set's folder.
distribution "$SMALL" dist-protected
rm -rf "$WORK/game" && cp -r "$SMALL/game" "$WORK/game"
start setup-protected.exe
wd click "$MAIN" 1
browse_to "$PID" "$WORK/game"
if box="$(wd wait "pid:$PID/信息" 30)"; then
  check "the question" "游戏安装文件夹 \"$(winepath -w "$WORK/game")\" 受系统保护，需要管理员权限才能写入。

点击“确定”以管理员身份重新启动安装程序（系统将请您确认），点击“取消”返回。" "$(wd gettext "$box" 65535)"
  shot elevation-question
  crop_around elevation-question "$MAIN" "$box"
  wd click "$box" 1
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
  wd click "$MAIN" 1
  browse_to "$PID" "$WORK/game"
  error_box "the message (Wine runs elevated: nothing to start again)" "没有写入游戏安装文件夹 \"$(winepath -w "$WORK/game")\" 的权限，安装未开始，游戏文件未作任何改动。请右键点击安装程序，选择“以管理员身份运行”后重试！"
  shot not-writable
  crop_around not-writable "$MAIN" "$ERROR_BOX"
  main_usable_again
  umount "$WORK/game"
  trap wine_stop EXIT
  same_tree "nothing in the game folder touched" "$SMALL/game" "$WORK/game"
else
  umount "$WORK/game" 2>/dev/null || true
  echo "  skip  a read-only mount needs root and mount rights (the stand-in build above covers the message)"
fi

echo "== screenshots in $SHOTS:"
ls "$SHOTS" | sed 's/^/  /'
if [ "$failures" -gt 0 ]; then
  echo "== GUI installation tests: $failures failed (driver log: $LOG)"
  exit 1
fi
echo "== GUI installation tests passed"
