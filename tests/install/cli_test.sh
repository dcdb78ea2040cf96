#!/usr/bin/env bash
# setup-cli end to end on the generated demo: a complete run, a failed run,
# the checks and the command line.
#   cli_test.sh SETUP_CLI DECODER_LIBRARY DEMO_DIR
set -u
cli="$1" decoder="$2" demo="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail=0 passed=0
check() {  # check NAME CONDITION...
  local name="$1"; shift
  if "$@"; then passed=$((passed + 1)); else echo "FAILED: $name"; fail=$((fail + 1)); fi
}

mkdir -p "$work/dist"
cp "$cli" "$decoder" "$work/dist/"
cp -r "$demo/dist/patch" "$work/dist/patch"
cp -r "$demo/game" "$work/game"
cd "$work/dist"

./setup-cli --skip-space-check "$work/game" > "$work/out.txt"; code=$?
check "complete run exits 0" test "$code" = 0
check "complete run gives the expected archives" diff -r "$demo/expected" "$work/game"
check "completion message" grep -q '\[信息\] 安装完成！' "$work/out.txt"
check "status lines" grep -q '^正在处理art.rcf$' "$work/out.txt"
check "progress lines" grep -q '已用时间 00:00:0[0-9]  当前进度' "$work/out.txt"
check "no workspace left" test ! -e temp

./setup-cli --skip-space-check "$work/game" > "$work/again.txt"; code=$?
check "a second run on the patched game succeeds" test "$code" = 0
check "and changes nothing" diff -r "$demo/expected" "$work/game"
check "it says so" grep -q '安装完成！' "$work/again.txt"

# Two at once on one game folder, as a player who starts the installer twice:
# the one that comes second stops with its own message; the game ends patched.
rm -rf "$work/game" && cp -r "$demo/game" "$work/game"
./setup-cli --skip-space-check "$work/game" > "$work/one.txt" & one=$!
./setup-cli --skip-space-check "$work/game" > "$work/two.txt" & two=$!
wait $one; code1=$?; wait $two; code2=$?
check "two at once: at least one completes" test "$code1" = 0 -o "$code2" = 0
check "two at once: each completes or says another run holds the folder" \
  bash -c "for f in '$work/one.txt' '$work/two.txt'; do grep -q '安装完成！\|另一个安装程序正在处理这个游戏文件夹' \"\$f\" || exit 1; done"
check "two at once: the game is patched" diff -r "$demo/expected" "$work/game"

rm -rf "$work/game" && cp -r "$demo/game" "$work/game" && rm "$work/game/movies.rcf"
./setup-cli --skip-space-check "$work/game" > "$work/check.txt"; code=$?
check "folder check exits 1" test "$code" = 1
check "folder check message" grep -q '检查游戏安装目录错误，请选择正确的游戏安装文件夹！' "$work/check.txt"

./setup-cli > /dev/null 2>&1; code=$?
check "no folder: usage, exit 2" test "$code" = 2
./setup-cli --bogus "$work/game" > /dev/null 2>&1; code=$?
check "unknown option: exit 2" test "$code" = 2

echo "$passed passed, $fail failed"
test "$fail" = 0
