#!/usr/bin/env bash
# One distribution for two builds of the game, with the programs as the
# patch team and a player run them: make-patch --build for the demo's game
# (retail-1.0) and its second build (store-1.1: a store's update changed
# 01audio.rcf and four art.rcf entries; make-demo.py --second-build); what is
# stored once and the size against the two single-build distributions; the
# positional form's patch set as the first build's; each build installed;
# the game a store updated after the translation was installed, completed
# and restored to the second build's original; a game of neither build and
# one of both at once refused, untouched.
#   tests/scripts/builds-test.sh MAKE_PATCH SETUP_CLI DECODER_LIBRARY DEMO_DIR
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
run() {  # run GAME [OPTIONS]: setup-cli of the two-build distribution; output in $work/out.txt
  local game="$1"; shift
  (cd "$work/both" && ./setup-cli --skip-space-check "$@" "$game") > "$work/out.txt" 2>&1
}
same_folder() { diff -r "$1" "$2" > /dev/null; }
installed() {  # installed GAME EXPECTED ORIGINALS [--covered ...]
  python3 "$here/check_installed.py" "$@"
}

"$make_patch" --verify-install --build retail-1.0 "$demo/game" "$demo/expected" \
    --build store-1.1 "$demo/game-b" "$demo/translated-b" "$work/both" > "$work/make.txt"; code=$?
check "make-patch --build twice: exit 0" test "$code" = 0
check "the summary names each build" test "$(grep -Ec '^版本 (retail-1\.0|store-1\.1)：$' "$work/make.txt")" = 2
check "the summary says what sharing saved" grep -Eq '共享节省 [0-9,]+ 字节' "$work/make.txt"
check "00audio and movies, the same in both builds, are not encoded again" \
    test "$(grep -Ec '^(00audio|movies)\.rcf：原版与译本都与先前的版本相同' "$work/make.txt")" = 2
"$make_patch" "$demo/game" "$demo/expected" "$work/retail" > /dev/null; code=$?
check "the positional form: exit 0" test "$code" = 0
"$make_patch" "$demo/game-b" "$demo/translated-b" "$work/store" > /dev/null
"$make_patch" --build retail-1.0 "$demo/game" "$demo/expected" "$work/named" > /dev/null; code=$?
check "one named build: exit 0" test "$code" = 0

python3 - "$work" <<'PY'; code=$?
import hashlib, os, sys
work = sys.argv[1]
def files(root):
    out = {}
    for d, _, names in os.walk(root):
        for n in names:
            p = os.path.join(d, n)
            out[os.path.relpath(p, root)] = open(p, "rb").read()
    return out
both, retail, store = (files(os.path.join(work, f, "patch")) for f in ("both", "retail", "store"))
faults = []
# The first build's patch set stands where the positional form puts it, byte for byte.
for path, data in retail.items():
    if path != "manifest.txt" and both.get(path) != data:
        faults.append("first build's %s differs from the positional form's" % path)
lines = both["manifest.txt"].decode().splitlines()
single = [l for l in lines if not l.startswith("build") and not l.startswith("file builds/")]
if single != retail["manifest.txt"].decode().splitlines():
    faults.append("the manifest without its build lines is not the positional form's")
named = files(os.path.join(work, "named", "patch"))
if [l for l in named["manifest.txt"].decode().splitlines() if not l.startswith("build")] != retail["manifest.txt"].decode().splitlines():
    faults.append("one named build's manifest is not the positional one with build lines")
# What the second build stores of its own: only what differs.
own = sorted(p for p in both if p.startswith("builds/"))
if len(own) != 2 or own[0] != "builds/store-1.1/01audio.patch" or not own[1].startswith("builds/store-1.1/art/") \
        or not own[1].endswith(".compress"):
    faults.append("the second build stores %s" % own)
digests = [hashlib.sha256(d).hexdigest() for p, d in both.items() if p.startswith("builds/")]
others = {hashlib.sha256(d).hexdigest() for p, d in both.items() if not p.startswith("builds/")}
if any(d in others for d in digests):
    faults.append("a file is stored twice")
for path, data in store.items():
    if path == "manifest.txt":
        continue
    stored = [l.split()[3] for l in lines if l.startswith("buildfile store-1.1 %s " % path)]
    if len(stored) != 1 or both.get(stored[0]) != data:
        faults.append("store-1.1's %s is not where the manifest says" % path)
distinct = {}
for tree in (retail, store):
    for data in tree.values():
        distinct[hashlib.sha256(data).hexdigest()] = len(data)
size, bound = sum(len(d) for d in both.values()), sum(distinct.values())
print("two-build patch folder %d bytes, distinct contents of the single-build ones %d (%.4f x)" % (size, bound, size / bound))
if size > 1.05 * bound:
    faults.append("larger than 1.05 x the distinct contents")
for f in faults:
    print(f)
sys.exit(1 if faults else 0)
PY
check "layout, sharing and size" test "$code" = 0

cp "$cli" "$decoder" "$work/both/"
for build in retail store; do
  if [ $build = retail ]; then original="$demo/game" name=retail-1.0; else original="$demo/game-b" name=store-1.1; fi
  cp -r "$original" "$work/$build-game"
  (cd "$work/both" && ./setup-cli --check "$work/$build-game") > "$work/out.txt"; code=$?
  check "$build: --check installable" test "$code" = 0
  check "$build: --check names the build" grep -qx "已识别游戏版本：$name" "$work/out.txt"
  run "$work/$build-game"; code=$?
  check "$build: installs" test "$code" = 0
  check "$build: the completion names the build" grep -q "已识别游戏版本：$name" "$work/out.txt"
  (cd "$work/both" && ./setup-cli --check "$work/$build-game") > "$work/out.txt"
  check "$build: four archives as the manifest's translation" test "$(grep -c ': 已安装补丁$' "$work/out.txt")" = 4
done
# What the positional form's distribution installs on the same game.
cp "$cli" "$decoder" "$work/retail/"
cp -r "$demo/game" "$work/reference"
(cd "$work/retail" && ./setup-cli --skip-space-check "$work/reference") > /dev/null
check "retail: exactly what the single-build distribution installs" installed "$work/retail-game" "$work/reference" "$demo/game"
for f in 00audio 01audio movies; do
  check "store: $f.rcf as translated" cmp -s "$work/store-game/$f.rcf" "$demo/translated-b/$f.rcf"
done
check "store: the way back gives its original" installed "$work/store-game" "$work/store-game" "$demo/game-b"
grep -q "已识别游戏版本：store-1.1" "$work/both/setup-log.txt"
check "the log names the build" test $? = 0

# The retail translation, then the store's update: 01audio.rcf and art.rcf
# are store-1.1's originals, 00audio.rcf and movies.rcf still the translation.
cp -r "$work/retail-game" "$work/updated"
cp "$demo/game-b/01audio.rcf" "$demo/game-b/art.rcf" "$work/updated/"
(cd "$work/both" && ./setup-cli --check "$work/updated") > "$work/out.txt"; code=$?
check "store update: --check installable" test "$code" = 0
check "store update: --check names the build" grep -qx "已识别游戏版本：store-1.1" "$work/out.txt"
run "$work/updated"; code=$?
check "store update: completed" test "$code" = 0
check "store update: exactly the store build's translation" installed "$work/updated" "$work/store-game" "$demo/game-b"
run "$work/updated" --restore; code=$?
check "store update: restored" test "$code" = 0
check "store update: exactly the store build's original" installed "$work/updated" "$demo/game-b" "$demo/game-b" --covered ""

# An earlier release of the translation for the first build (the demo's
# dist2), updated by the two-build distribution: restore, then install.
mkdir "$work/release2" && cp -r "$demo/dist2/patch" "$work/release2/" && cp "$cli" "$decoder" "$work/release2/"
cp -r "$demo/game" "$work/earlier"
(cd "$work/release2" && ./setup-cli --skip-space-check "$work/earlier") > /dev/null
(cd "$work/both" && ./setup-cli --check "$work/earlier") > "$work/out.txt"; code=$?
check "earlier release: --check updatable, naming the build" grep -qx "已识别游戏版本：retail-1.0" "$work/out.txt"
check "earlier release: --check says it is replaced" grep -q '较早的版本将被替换' "$work/out.txt"
run "$work/earlier"; code=$?
check "earlier release: updated" test "$code" = 0
check "earlier release: exactly the first build's translation" installed "$work/earlier" "$work/reference" "$demo/game"

refused() {  # refused NAME GAME ARCHIVE: refused before anything is touched, naming ARCHIVE and the builds
  cp -r "$2" "$work/before"
  run "$2"; local code=$?
  check "$1: refused" test "$code" = 1
  check "$1: the message names the archive and the builds" grep -q "游戏文件 $3 .*本补丁支持的游戏版本：retail-1.0、store-1.1。请确认游戏版本正确后重试！" \
      <(tr '\n' ' ' < "$work/out.txt")
  check "$1: nothing touched" same_folder "$work/before" "$2"
  (cd "$work/both" && ./setup-cli --check "$2") > /dev/null; code=$?
  check "$1: --check says not installable" test "$code" = 1
  rm -rf "$work/before"
}
cp -r "$demo/game" "$work/unknown"
printf 'x' >> "$work/unknown/01audio.rcf"
refused "a build of neither" "$work/unknown" 01audio.rcf
cp -r "$demo/game" "$work/mixed"
cp "$demo/game-b/art.rcf" "$work/mixed/"
refused "archives of both builds" "$work/mixed" art.rcf
check "the two refusals told apart" grep -q '不属于同一个游戏版本' "$work/out.txt"

# A build line that does not hold: a damaged download, told before anything is touched.
cp -r "$work/both" "$work/damaged"
echo "buildfile store-1.1 art/0000ABCD art/NOT-STORED" >> "$work/damaged/patch/manifest.txt"
cp -r "$demo/game-b" "$work/game-damaged"
(cd "$work/damaged" && ./setup-cli --skip-space-check "$work/game-damaged") > "$work/out.txt" 2>&1; code=$?
check "a damaged build line: refused" test "$code" = 1
check "a damaged build line: the damaged-download message" grep -q '补丁文件 "patch.manifest.txt" 已损坏' "$work/out.txt"
check "a damaged build line: nothing touched" same_folder "$demo/game-b" "$work/game-damaged"

"$make_patch" --build 'store 1.1' "$demo/game" "$demo/expected" "$work/bad" > "$work/out.txt" 2>&1; code=$?
check "a build name with a space: exit 2" test "$code" = 2
"$make_patch" --build a "$demo/game" "$demo/expected" --build a "$demo/game-b" "$demo/translated-b" "$work/bad" > /dev/null 2>&1; code=$?
check "a build named twice: exit 2" test "$code" = 2
"$make_patch" --build a "$demo/game" "$demo/expected" "$work/x" "$work/bad" > /dev/null 2>&1; code=$?
check "--build with positional folders: exit 2" test "$code" = 2

echo "$passed passed, $fail failed"
test "$fail" = 0
