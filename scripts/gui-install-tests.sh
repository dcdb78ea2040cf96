#!/usr/bin/env bash
# Installations through the real Setup.exe under Wine in Xvfb, on generated
# demo distributions: a complete run watched through the progress dialog
# (with screenshots), a game folder with a Chinese path, the library failure,
# a wrong game version, and keys that must not disturb a run.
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
if box="$(wd wait "pid:$PID/信息" 60)"; then
  check "the completion message" "安装完成！" "$(wd gettext "$box" 65535)"
  wd click "$box" 1
  ends
  same_tree "the game folder equals the expected result" "$SMALL/expected" "$WORK/游戏/星际 汉化"
else
  fail "no completion message: $(wd gettext "pid:$PID/错误" 65535 2>/dev/null || true)"
fi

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

echo "== screenshots in $SHOTS:"
ls "$SHOTS" | sed 's/^/  /'
if [ "$failures" -gt 0 ]; then
  echo "== GUI installation tests: $failures failed (driver log: $LOG)"
  exit 1
fi
echo "== GUI installation tests passed"
