#!/usr/bin/env bash
# setup-cli end to end on the generated demo: a complete run, a failed run,
# the checks and the command line, and what is found before anything is
# touched: the patch set beside the program, missing or damaged; a path too
# long; read-only archives; a folder that cannot be written; --find.
#   tests/scripts/setup-cli-test.sh SETUP_CLI DECODER_LIBRARY DEMO_DIR
set -u
cli="$1" decoder="$2" demo="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail=0 passed=0 skipped=0
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# installed [COVERED]: the expected archives, and restore data for COVERED
# (default all four) that gives the demo's original back.
installed() { python3 "$here/check_installed.py" "$work/game" "$demo/expected" "$demo/game" ${1+--covered "$1"}; }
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
check "complete run gives the expected archives and the restore data" installed
check "completion message" grep -q '\[信息\] 安装完成！' "$work/out.txt"
check "status lines" grep -q '^正在处理art.rcf$' "$work/out.txt"
check "progress lines" grep -q '已用时间 00:00:0[0-9]  当前进度' "$work/out.txt"
check "no workspace left" test ! -e temp

./setup-cli --skip-space-check "$work/game" > "$work/again.txt"; code=$?
check "a second run on the patched game succeeds" test "$code" = 0
check "and changes nothing" installed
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
check "two at once: the game is patched" installed

rm -rf "$work/game" && cp -r "$demo/game" "$work/game" && rm "$work/game/movies.rcf"
./setup-cli --skip-space-check "$work/game" > "$work/check.txt"; code=$?
check "folder check exits 1" test "$code" = 1
check "folder check message" grep -q '检查游戏安装目录错误，请选择正确的游戏安装文件夹！' "$work/check.txt"

fresh_game() { rm -rf "$work/game" && cp -r "$demo/game" "$work/game"; }
# stops NAME MESSAGE OUTPUT: exit 1 with exactly that message, game untouched
stops() {
  check "$1: exits 1" test "$code" = 1
  check "$1: the message" grep -qxF "[错误] $2" "$3"
  check "$1: the game folder is untouched" diff -r "$demo/game" "$work/game"
}

# Started by its path from another folder (a shortcut, a command line): the
# patch set beside the program is found; a relative game folder is the
# player's, taken from where the program was started.
fresh_game
mkdir -p "$work/elsewhere"
(cd "$work" && elsewhere/../dist/setup-cli --skip-space-check game) > "$work/out.txt"; code=$?
check "started elsewhere: exits 0" test "$code" = 0
check "started elsewhere: the expected archives" installed
check "started elsewhere: nothing left where it was started" test -z "$(ls -A "$work" | grep -vxE 'dist|game|elsewhere|.*\.txt')"

# The program alone (as opened from inside a zip), and a patch set without
# patch/art: said before anything is touched.
mkdir -p "$work/alone" && cp "$cli" "$decoder" "$work/alone/"
fresh_game
(cd "$work/alone" && ./setup-cli --skip-space-check "$work/game") > "$work/alone.txt"; code=$?
stops "no patch set" '找不到补丁文件 "patch"，安装未开始，游戏文件未作任何改动。请先将下载的压缩包中的全部文件一起解压到同一个文件夹，再运行其中的安装程序！' "$work/alone.txt"
mkdir -p "$work/alone/patch" && cp "$work/dist/patch/"*.patch "$work/alone/patch/"
(cd "$work/alone" && ./setup-cli --skip-space-check "$work/game") > "$work/noart.txt"; code=$?
stops "no patch/art" '找不到补丁文件 "patch\art"，安装未开始，游戏文件未作任何改动。请先将下载的压缩包中的全部文件一起解压到同一个文件夹，再运行其中的安装程序！' "$work/noart.txt"

# A damaged download: found before the first archive.
cp -r "$work/dist/patch/art" "$work/alone/patch/art"
truncate -s -1 "$work/alone/patch/01audio.patch"
(cd "$work/alone" && ./setup-cli --skip-space-check "$work/game") > "$work/damaged.txt"; code=$?
stops "damaged patch" '补丁文件 "patch\01audio.patch" 已损坏，游戏文件已保持原状。请重新下载补丁，并将压缩包中的全部文件重新解压后重试！' "$work/damaged.txt"
check "damaged patch: no archive started" test -z "$(grep '正在处理' "$work/damaged.txt")"

# A game folder whose paths are too long for the run.
long="$work/long"
while [ "${#long}" -lt 250 ]; do long="$long/$(head -c 40 /dev/zero | tr '\0' l)"; done
mkdir -p "$long" && cp "$demo/game/"* "$long/"
./setup-cli --skip-space-check "$long" > "$work/long.txt"; code=$?
check "path too long: exits 1" test "$code" = 1
check "path too long: the path message" grep -qxF "[错误] 游戏路径过长或含有无法识别的字符，请将游戏移至其他文件夹后重试！" "$work/long.txt"
rm -rf "$work/long"

# Read-only archives (a game copied from a disc): the run clears the mark of
# those it replaces and completes; the others keep theirs.
fresh_game
chmod a-w "$work/game/"*.rcf
./setup-cli --skip-space-check "$work/game" > "$work/ro.txt"; code=$?
check "read-only archives: exits 0" test "$code" = 0
check "read-only archives: the expected archives" installed
check "read-only archives: the auxiliary ones keep the mark" test -z "$(find "$work/game" -name '0?woi.rcf' -perm -u+w)"
chmod u+w "$work/game/"*.rcf

# A game folder that cannot be written: a read-only mount in a mount
# namespace of its own (root only; other users are refused by the folder's
# mode already).
fresh_game
if unshare -m true 2>/dev/null; then
  unshare -m --propagation private sh -c 'mount --bind "$1" "$1" && mount -o remount,ro,bind "$1" && exec ./setup-cli --skip-space-check "$1"' \
    sh "$work/game" > "$work/rofs.txt"; code=$?
  stops "read-only folder" "没有写入游戏安装文件夹 \"$work/game\" 的权限，安装未开始，游戏文件未作任何改动。请以对该文件夹有写入权限的用户运行（例如使用sudo），或确认它不在只读的磁盘上！" "$work/rofs.txt"
else
  echo "  skip  a read-only game folder: the mount needs root (the worker's tests use a refusing probe)"
  skipped=$((skipped + 1))
fi

# --find: the game folders found in a player's store libraries, best first.
# The distribution's manifest knows the demo's archive sizes; the default
# library holds another version (eight archives of other sizes) and decoys
# (seven archives; the four rewritten ones empty); a second library, named by
# the older library list beside a damaged current one, holds the demo game
# under a Chinese name with a space.
find_dist="$work/find-dist" home="$work/home" steam="$work/home/.local/share/Steam" library="$work/游戏 库"
mkdir -p "$find_dist/patch" "$steam/config" "$steam/steamapps/common/Other" "$steam/steamapps/common/Decoy" \
  "$steam/steamapps/common/Empty" "$library/steamapps/common"
cp "$cli" "$decoder" "$find_dist/"
{
  echo "format 1"
  for name in 00audio 01audio art movies; do
    size="$(stat -c %s "$demo/game/$name.rcf")"
    echo "archive $name.rcf $size $(printf '0%.0s' {1..64}) 1 $(printf '0%.0s' {1..64})"
  done
} >"$find_dist/patch/manifest.txt"
for name in 00woi 01woi 02woi 03woi 00audio 01audio art movies; do
  echo x >"$steam/steamapps/common/Other/$name.rcf"
  [ "$name" = art ] || echo x >"$steam/steamapps/common/Decoy/$name.rcf"
  : >"$steam/steamapps/common/Empty/$name.rcf"
done
cp -r "$demo/game" "$library/steamapps/common/中文 游戏"
printf '"LibraryFolders"\n{\n\t"TimeNextStatsReport"\t\t"1"\n\t"ContentStatsID"\t\t"-2"\n\t"1"\t\t"%s"\n}\n' "$library" \
  >"$steam/steamapps/libraryfolders.vdf"
head -c 300 /dev/urandom >"$steam/config/libraryfolders.vdf"
(cd "$work" && HOME="$home" "$find_dist/setup-cli" --find) >"$work/find.txt" 2>"$work/find-err.txt"; code=$?
check "--find: exits 0" test "$code" = 0
check "--find: the game first, then the other version; no decoy" \
  test "$(cat "$work/find.txt")" = "$library/steamapps/common/中文 游戏
$steam/steamapps/common/Other"
check "--find: nothing on standard error" test ! -s "$work/find-err.txt"
check "--find: no log written" test ! -e "$find_dist/setup-log.txt"
mkdir -p "$work/empty-home"
(cd "$work" && HOME="$work/empty-home" "$find_dist/setup-cli" --find) >"$work/find-none.txt"; code=$?
check "--find with nothing to find: exits 1" test "$code" = 1
check "--find with nothing to find: no line" test ! -s "$work/find-none.txt"
"$find_dist/setup-cli" --find "$work/game" >/dev/null 2>&1; code=$?
check "--find with a folder: usage, exit 2" test "$code" = 2

./setup-cli > /dev/null 2>&1; code=$?
check "no folder: usage, exit 2" test "$code" = 2
./setup-cli --bogus "$work/game" > /dev/null 2>&1; code=$?
check "unknown option: exit 2" test "$code" = 2

echo "$passed passed, $fail failed, $skipped skipped"
test "$fail" = 0
