#!/usr/bin/env bash
# Disk full: runs setup-cli with the game folder, and then the workspace
# (the distribution folder), on a small tmpfs filled to several levels.
# Every run must either complete with exactly the expected archives, or stop
# with a message and leave every archive byte-identical to before, with no
# backup, partial or ready file left.
#
#   tools/disk-full-test.sh [--build DIR]     (needs root for mount; default build/native)
#
# Prints "N passed, N failed".
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build/native"
[ "${1:-}" = --build ] && BUILD="$2"

WORK="$(mktemp -d "${TMPDIR:-/tmp}/disk-full.XXXXXX")"
MNT="$WORK/small"
cleanup() { umount "$MNT" 2>/dev/null || true; rm -rf "$WORK"; }
trap cleanup EXIT
mkdir -p "$MNT"
if ! mount -t tmpfs -o size=32m tmpfs "$MNT" 2>/dev/null; then
  echo "disk-full-test: cannot mount a tmpfs here (needs root); skipped"
  echo "0 passed, 0 failed"
  exit 0
fi
umount "$MNT"

python3 "$ROOT/tools/make-demo.py" "$WORK/demo" >/dev/null
DEMO="$WORK/demo"
passed=0 failed=0

# fill DIR BYTES: leaves about BYTES free on DIR's file system.
fill() {
  local avail
  avail=$(( $(stat -f -c '%a * %S' "$1") ))
  if [ "$avail" -gt "$2" ]; then
    head -c $((avail - $2)) /dev/zero >"$1/.filler" 2>/dev/null || true
  fi
}

check_case() {  # check_case NAME GAME DIST
  local name="$1" game="$2" dist="$3" code=0 out
  out="$( (cd "$dist" && ./setup-cli --skip-space-check "$game") 2>&1)" || code=$?
  local last
  last="$(printf '%s\n' "$out" | grep -a '^\[' | tail -1 || true)"
  local leftovers
  leftovers="$(cd "$game" && ls -A | grep -v '\.rcf$' || true)"
  if [ "$code" = 0 ] && diff -r "$DEMO/expected" "$game" >/dev/null; then
    echo "  ok    $name: completed ($last)"
    passed=$((passed + 1))
  elif [ "$code" = 1 ] && diff -r "$DEMO/game" "$game" >/dev/null && [ -z "$leftovers" ] &&
       [ -n "$last" ] && ! printf '%s' "$last" | grep -q '安装完成'; then
    echo "  ok    $name: stopped, every archive as it was ($last)"
    passed=$((passed + 1))
  else
    echo "  FAIL  $name: exit $code, last message '$last', left: $leftovers"
    failed=$((failed + 1))
  fi
  [ ! -e "$dist/temp" ] || { echo "  FAIL  $name: workspace left"; failed=$((failed + 1)); }
}

LEVELS="0 16384 131072 524288 1048576 2097152 3145728 4194304 16777216"

echo "== the game folder on a small file system"
for free in $LEVELS; do
  mount -t tmpfs -o size=32m tmpfs "$MNT"
  cp -r "$DEMO/game" "$MNT/game"
  rm -rf "$WORK/dist" && cp -r "$DEMO/dist" "$WORK/dist"
  cp "$BUILD/bin/setup-cli" "$BUILD/bin/libXdelta.so" "$WORK/dist/"
  fill "$MNT" "$free"
  check_case "$free bytes free beside the game" "$MNT/game" "$WORK/dist"
  umount "$MNT"
done

echo "== the workspace on a small file system"
for free in $LEVELS; do
  mount -t tmpfs -o size=32m tmpfs "$MNT"
  cp -r "$DEMO/dist" "$MNT/dist"
  cp "$BUILD/bin/setup-cli" "$BUILD/bin/libXdelta.so" "$MNT/dist/"
  rm -rf "$WORK/game" && cp -r "$DEMO/game" "$WORK/game"
  fill "$MNT" "$free"
  check_case "$free bytes free for the workspace" "$WORK/game" "$MNT/dist"
  umount "$MNT"
done

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
