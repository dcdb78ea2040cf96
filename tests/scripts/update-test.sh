#!/usr/bin/env bash
# The way back and the way forward with the programs as a player runs them:
# release 1 (the demo's patch set) installed by setup-cli; release 2 made by
# make-patch from the original game and a second translation (the demo's
# expected2); setup-cli --check on the installed game; the update (restore,
# then install) by release 2's setup-cli, which must leave exactly what
# release 2 installs on the original game; setup-cli --restore; and the
# refusals of --restore, each leaving the game as it was.
#   tests/scripts/update-test.sh MAKE_PATCH SETUP_CLI DECODER_LIBRARY DEMO_DIR
set -u
make_patch="$1" cli="$2" decoder="$3" demo="$4"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail=0 passed=0
check() {  # check NAME CONDITION...
  local name="$1"; shift
  if "$@"; then passed=$((passed + 1)); else echo "FAILED: $name"; fail=$((fail + 1)); fi
}
installed() {  # installed EXPECTED: those archives, and restore data giving the original back
  python3 "$here/check_installed.py" "$work/game" "$1" "$demo/game"
}

mkdir -p "$work/r1" && cp -r "$demo/dist/patch" "$work/r1/patch" && cp "$cli" "$decoder" "$work/r1/"
"$make_patch" "$demo/game" "$demo/expected2" "$work/r2" > "$work/make.txt"; code=$?
check "release 2 made by make-patch" test "$code" = 0
cp "$cli" "$decoder" "$work/r2/"
# What release 2 makes of the original game: the update must end there.
cp -r "$demo/game" "$work/reference"
(cd "$work/r2" && ./setup-cli --skip-space-check "$work/reference") > /dev/null; code=$?
check "release 2 installs on the original game" test "$code" = 0
cp -r "$demo/game" "$work/game"

(cd "$work/r1" && ./setup-cli --skip-space-check "$work/game") > "$work/install.txt"; code=$?
check "release 1 installs" test "$code" = 0
check "release 1: the archives and the way back" installed "$demo/expected"
check "release 1: the restore data is said" grep -q '^正在生成恢复数据$' "$work/install.txt"

(cd "$work/r2" && ./setup-cli --check "$work/game") > "$work/check.txt"; code=$?
check "--check on release 1: installable" test "$code" = 0
check "--check: archives release 2 changes are an earlier release" test "$(grep -c '本补丁较早版本的安装结果' "$work/check.txt")" = 3
check "--check: movies, which release 2 makes alike, is patched" grep -q '^movies.rcf: 已安装补丁$' "$work/check.txt"
check "--check: it will be updated" grep -qx '可以安装：较早的版本将被替换。' "$work/check.txt"
check "--check: the original can be restored" grep -q '可以恢复原版' "$work/check.txt"

(cd "$work/r2" && ./setup-cli --skip-space-check "$work/game") > "$work/update.txt"; code=$?
check "the update completes" test "$code" = 0
check "the update: told before anything is touched" grep -q '较早的版本将被替换' "$work/update.txt"
check "the update: restores, then installs" bash -c "grep -n '^正在恢复\|^正在处理art' '$work/update.txt' | head -1 | grep -q 正在恢复"
check "the update: release 2's archives and the way back to the original" installed "$work/reference"

(cd "$work/r2" && ./setup-cli --skip-space-check "$work/game") > "$work/again.txt"; code=$?
check "release 2 again: nothing to do" test "$code" = 0
check "release 2 again: unchanged" installed "$work/reference"

(cd "$work/r1" && ./setup-cli --restore --skip-space-check "$work/game") > "$work/restore.txt"; code=$?
check "--restore from any distribution completes" test "$code" = 0
check "--restore: the original game, byte for byte, no restore data left" diff -r "$demo/game" "$work/game"
check "--restore: its message" grep -q '已恢复游戏的原版文件！' "$work/restore.txt"

(cd "$work/r1" && ./setup-cli --restore --skip-space-check "$work/game") > "$work/again.txt"; code=$?
check "--restore on the original: nothing to do" test "$code" = 0
check "--restore on the original: says so" grep -q '游戏文件已经是原版，无需恢复。' "$work/again.txt"

# A game patched without restore data (by hand, or by another tool).
cp "$demo/expected/"*.rcf "$work/game/"
cp -r "$work/game" "$work/before"
(cd "$work/r1" && ./setup-cli --restore --skip-space-check "$work/game") > "$work/none.txt"; code=$?
check "--restore without restore data: exit 1" test "$code" = 1
check "--restore without restore data: says how to get the original" grep -q '验证游戏文件完整性' "$work/none.txt"
check "--restore without restore data: nothing touched" diff -r "$work/before" "$work/game"

(cd "$work/r1" && ./setup-cli --restore --check "$work/game") > /dev/null 2>&1; code=$?
check "--restore with --check: a bad command line" test "$code" = 2

echo "$passed passed, $fail failed"
[ "$fail" = 0 ]
