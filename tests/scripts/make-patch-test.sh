#!/usr/bin/env bash
# The translators' half end to end, with the programs as a person runs them:
# make-patch on the generated demo, then setup-cli --check, the installation,
# and --check again; the command line's exit codes.
#   tests/scripts/make-patch-test.sh MAKE_PATCH SETUP_CLI DECODER_LIBRARY DEMO_DIR
set -u
make_patch="$1" cli="$2" decoder="$3" demo="$4"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail=0 passed=0
check() {  # check NAME CONDITION...
  local name="$1"; shift
  if "$@"; then passed=$((passed + 1)); else echo "FAILED: $name"; fail=$((fail + 1)); fi
}

# An installer folder as the Windows build leaves it (contents do not matter here).
mkdir -p "$work/installer"
for f in Setup.exe zlib1.dll Xdelta.dll; do echo "$f" > "$work/installer/$f"; done

"$make_patch" --installer "$work/installer" "$demo/game" "$demo/expected" "$work/发布 dist" > "$work/make.txt"; code=$?
check "make-patch exits 0" test "$code" = 0
check "summary" grep -q '^补丁已生成并通过校验' "$work/make.txt"
check "entries changed, plain vs delta" grep -Eq '改动 [0-9]+ 个：整体替换 [0-9]+ 个，差异补丁 [0-9]+ 个' "$work/make.txt"
check "each archive's patch beside the defaults' size" test "$(grep -Ec '^  (00audio|01audio|movies)\.rcf .*编码 .*；默认编码 [0-9,]+ 字节' "$work/make.txt")" = 3
check "installer copied" cmp -s "$work/installer/Setup.exe" "$work/发布 dist/Setup.exe"
check "manifest beside the patches" test -f "$work/发布 dist/patch/manifest.txt"
check "no staging folder left" test ! -e "$work/发布 dist.partial"

cp "$cli" "$decoder" "$work/发布 dist/"
cp -r "$demo/game" "$work/game"
cd "$work/发布 dist"
./setup-cli --check "$work/game" > "$work/before.txt"; code=$?
check "--check before: exit 0" test "$code" = 0
check "--check before: four originals" test "$(grep -c ': 原版$' "$work/before.txt")" = 4
./setup-cli --skip-space-check "$work/game" > "$work/run.txt"; code=$?
check "installation completes" test "$code" = 0
check "delta archives as translated" cmp -s "$demo/expected/movies.rcf" "$work/game/movies.rcf"
./setup-cli --check "$work/game" > "$work/after.txt"; code=$?
check "--check after: exit 0" test "$code" = 0
check "--check after: four patched" test "$(grep -c ': 已安装补丁$' "$work/after.txt")" = 4

printf 'x' >> "$work/game/01audio.rcf"
./setup-cli --check "$work/game" > "$work/wrong.txt"; code=$?
check "--check on another version: exit 1" test "$code" = 1
check "--check names the archive and how" grep -q '^01audio.rcf: 不符（大小为' "$work/wrong.txt"
# What an installation refuses, --check refuses: a damaged manifest.
printf 'format 1\narchive x\n' >> patch/manifest.txt
./setup-cli --check "$work/game" > "$work/damaged.txt"; code=$?
check "--check with a damaged manifest: exit 1" test "$code" = 1
check "--check with a damaged manifest: the installation's message" grep -qF '补丁文件 "patch\manifest.txt" 已损坏' "$work/damaged.txt"
cd "$work"

"$make_patch" > /dev/null 2>&1; code=$?
check "no arguments: exit 2" test "$code" = 2
"$make_patch" --bogus a b c > /dev/null 2>&1; code=$?
check "unknown option: exit 2" test "$code" = 2
"$make_patch" --fast "$demo/game" "$demo/expected" "$work/fast" > "$work/fast.txt"; code=$?
check "--fast: exit 0" test "$code" = 0
check "--fast: xdelta3's defaults alone" test "$(grep -c '编码 默认）' "$work/fast.txt")" = 3
"$make_patch" "$demo/game" "$demo/expected" "$work/发布 dist" > "$work/again.txt"; code=$?
check "OUT not empty: exit 1" test "$code" = 1
check "and says so" grep -q '不是空的' "$work/again.txt"

echo "$passed passed, $fail failed"
test "$fail" = 0
