#!/usr/bin/env bash
# Decoder benchmark: our native decoder (xdelta-decode) against
# "xdelta3 -d -s" on the same patch, in alternating runs.
#
#   bench/decoder-bench.sh [RUNS]     RUNS of each, at least 3 (default 7)
#
# Data: a 256 MiB random source; the target overwrites 5400 1-KiB blocks on
# a 4 KiB grid (about 2 %) and inserts 16 pieces of 128-400 KiB (half random,
# half text); the patch is made by "xdelta3 -e -s" with its defaults.
# Each run starts with the output removed, "sync" and half a second of rest;
# the output is compared with the target after every run.
#
# Reports the median wall time of each, the ratio, each one's peak RSS from
# /usr/bin/time -v, and for reference the median CPU time (on a shared
# machine the wall time also holds the waits for a processor). Targets: our median at most 0.5 x xdelta3's, and
# our peak RSS no higher than xdelta3's. Exit status 1 when a target is
# missed, 2 when the run itself fails.
#
# Build tree build/xd-release (release, no sanitizers); data in
# build/xd-release/bench-data (about 800 MiB, reused while this script is
# unchanged).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
RUNS="${1:-7}"
if ! [[ "$RUNS" =~ ^[0-9]+$ ]] || [ "$RUNS" -lt 3 ]; then
  echo "usage: bench/decoder-bench.sh [RUNS>=3]" >&2
  exit 2
fi
BUILD="$ROOT/build/xd-release"
DATA="$BUILD/bench-data"

"$ROOT/scripts/setup.sh"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPROJECT_SANITIZE=OFF >/dev/null
cmake --build "$BUILD" -j 2 --target xdelta-decode >/dev/null
DECODER="$BUILD/bin/xdelta-decode"

mkdir -p "$DATA"
STAMP="$DATA/stamp"
VERSION="$(sha256sum "${BASH_SOURCE[0]}" | cut -d' ' -f1)"
if [ ! -f "$STAMP" ] || [ "$(cat "$STAMP")" != "$VERSION" ]; then
  echo "generating the data in $DATA"
  rm -f "$STAMP"
  python3 - "$DATA" <<'EOF'
import os, random, sys
MiB = 1 << 20
data = sys.argv[1]
r = random.Random(2024)

def random_bytes(n):
    return b"".join(r.randbytes(min(16 * MiB, n - i)) for i in range(0, n, 16 * MiB))

source = random_bytes(256 * MiB)
with open(os.path.join(data, "source.bin"), "wb") as f:
    f.write(source)
target = bytearray(source)
for block in r.sample(range(len(target) // 4096), 5400):
    target[block * 4096:block * 4096 + 1024] = r.randbytes(1024)
words = [b"window ", b"delta ", b"copy ", b"source ", b"target ", b"\n"]
out = bytearray()
previous = 0
for i, at in enumerate(sorted(r.randrange(len(target)) for _ in range(16))):
    out += target[previous:at]
    previous = at
    n = r.randrange(128 * 1024, 400 * 1024)
    if i % 2 == 0:
        out += r.randbytes(n)
    else:
        text = bytearray()
        while len(text) < n:
            text += r.choice(words)
        out += text[:n]
out += target[previous:]
with open(os.path.join(data, "target.bin"), "wb") as f:
    f.write(out)
EOF
  xdelta3 -e -f -s "$DATA/source.bin" "$DATA/target.bin" "$DATA/patch.vcdiff"
  echo "$VERSION" > "$STAMP"
fi
SOURCE="$DATA/source.bin"
TARGET="$DATA/target.bin"
PATCH="$DATA/patch.vcdiff"
OUT="$DATA/out.bin"
echo "source $(stat -c %s "$SOURCE") B, target $(stat -c %s "$TARGET") B, patch $(stat -c %s "$PATCH") B," \
     "$("$DECODER" --windows "$PATCH") windows"

# One timed run: prints "wall_seconds peak_rss_kib cpu_seconds".
run() {
  rm -f "$OUT"
  sync
  sleep 0.5
  local log start end
  log="$(mktemp)"
  start=$EPOCHREALTIME
  if ! /usr/bin/time -v -o "$log" "$@" >/dev/null 2>&1; then
    echo "decoder-bench: failed: $*" >&2
    rm -f "$log"
    exit 2
  fi
  end=$EPOCHREALTIME
  if ! cmp -s "$OUT" "$TARGET"; then
    echo "decoder-bench: wrong output from: $*" >&2
    exit 2
  fi
  echo "$(echo "$end - $start" | bc -l) $(awk -F': ' '/Maximum resident set size/ {rss = $2}
    /User time/ {cpu += $2} /System time/ {cpu += $2} END {print rss, cpu}' "$log")"
  rm -f "$log"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

ours=() theirs=()
for i in $(seq 1 "$RUNS"); do
  ours+=("$(run "$DECODER" "$SOURCE" "$PATCH" "$OUT")")
  theirs+=("$(run xdelta3 -d -f -s "$SOURCE" "$PATCH" "$OUT")")
  printf 'run %d: ours %s s %s KiB cpu %s s | xdelta3 %s s %s KiB cpu %s s\n' "$i" ${ours[-1]} ${theirs[-1]}
done
rm -f "$OUT"

our_time=$(printf '%s\n' "${ours[@]}" | cut -d' ' -f1 | median)
their_time=$(printf '%s\n' "${theirs[@]}" | cut -d' ' -f1 | median)
our_rss=$(printf '%s\n' "${ours[@]}" | cut -d' ' -f2 | sort -n | tail -1)
their_rss=$(printf '%s\n' "${theirs[@]}" | cut -d' ' -f2 | sort -n | tail -1)
ratio=$(echo "$our_time / $their_time" | bc -l)
our_cpu=$(printf '%s\n' "${ours[@]}" | cut -d' ' -f3 | median)
their_cpu=$(printf '%s\n' "${theirs[@]}" | cut -d' ' -f3 | median)

printf 'median wall: ours %.3f s, xdelta3 %.3f s, ratio %.2f (target <= 0.50)\n' "$our_time" "$their_time" "$ratio"
printf 'peak RSS:    ours %d KiB, xdelta3 %d KiB (target: ours <= xdelta3)\n' "$our_rss" "$their_rss"
printf 'median CPU (user + system): ours %.2f s, xdelta3 %.2f s (for reference)\n' "$our_cpu" "$their_cpu"

status=0
if (( $(echo "$ratio > 0.5" | bc -l) )); then echo "decoder-bench: speed target missed"; status=1; fi
if [ "$our_rss" -gt "$their_rss" ]; then echo "decoder-bench: memory target missed"; status=1; fi
exit $status
