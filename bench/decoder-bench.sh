#!/usr/bin/env bash
# Decoder benchmark: our native decoder (xdelta-decode) on a 256 MiB patch,
# side by side in one run with
#   - "xdelta3 -d -s" on the same patch,
#   - a plain copy of the target ("dd bs=1M"): one read and one write of the
#     output's bytes, the floor for a decoder that reads its source and
#     writes its target once,
#   - LZMA alone ("xdelta-decode --lzma-only"): the patch read and its
#     compressed sections decoded, no instruction run, nothing written.
#
#   bench/decoder-bench.sh [RUNS]     rounds, at least 3 (default 7)
#
# Data: a 256 MiB random source; the target overwrites 5400 1-KiB blocks on
# a 4 KiB grid (about 2 %) and inserts 16 pieces of 128-400 KiB (half random,
# half text); the patch is made by "xdelta3 -e -s" with its defaults.
# Each round runs the four in turn, starting with a different one each round
# so that none always follows another; every run starts with the output
# removed, "sync" and half a second of rest, and its output is compared with
# the target afterwards.
#
# Prints every run, then the median wall time of each, the ratios, the peak
# RSS, the median CPU time (user + system; on a shared machine the wall time
# also holds the waits for a processor, and the spread of the runs shows how
# noisy the machine was), and the user-space instructions of one run of each
# under valgrind (the kernel's copies are not counted there; the one figure
# that a busy machine does not disturb). Targets:
#   ours <= 0.2 x xdelta3 (median wall);
#   ours - LZMA alone <= 2 x the copy (median wall): the time outside LZMA;
#   our peak RSS no higher than xdelta3's.
# Exit status 1 when a target is missed, 2 when the run itself fails.
#
# Build tree build/release (scripts/build.sh release); data in
# build/bench-data/decoder (about 800 MiB, reused while the generator below
# is unchanged).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
RUNS="${1:-7}"
if ! [[ "$RUNS" =~ ^[0-9]+$ ]] || [ "$RUNS" -lt 3 ]; then
  echo "usage: bench/decoder-bench.sh [RUNS>=3]" >&2
  exit 2
fi
BUILD="$ROOT/build/release"
DATA="$ROOT/build/bench-data/decoder"

"$ROOT/scripts/setup.sh"
if ! command -v valgrind >/dev/null; then
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get install -y -q valgrind >/dev/null
fi
JOBS=2 "$ROOT/scripts/build.sh" release xdelta-decode >/dev/null
DECODER="$BUILD/bin/xdelta-decode"

GENERATOR='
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
'
mkdir -p "$DATA"
STAMP="$DATA/stamp"
VERSION="$( (printf '%s' "$GENERATOR"; xdelta3 -V 2>&1) | sha256sum | cut -d' ' -f1)"
if [ ! -f "$STAMP" ] || [ "$(cat "$STAMP")" != "$VERSION" ]; then
  echo "generating the data in $DATA"
  rm -f "$STAMP"
  python3 -c "$GENERATOR" "$DATA"
  xdelta3 -e -f -s "$DATA/source.bin" "$DATA/target.bin" "$DATA/patch.vcdiff"
  echo "$VERSION" > "$STAMP"
fi
SOURCE="$DATA/source.bin"
TARGET="$DATA/target.bin"
PATCH="$DATA/patch.vcdiff"
OUT="$DATA/out.bin"
echo "source $(stat -c %s "$SOURCE") B, target $(stat -c %s "$TARGET") B, patch $(stat -c %s "$PATCH") B," \
     "$("$DECODER" --windows "$PATCH") windows; $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg)"

NAMES=(ours xdelta3 copy lzma)
command_of() {
  case "$1" in
    ours) echo "$DECODER $SOURCE $PATCH $OUT" ;;
    xdelta3) echo "xdelta3 -d -f -s $SOURCE $PATCH $OUT" ;;
    copy) echo "dd if=$TARGET of=$OUT bs=1M status=none" ;;
    lzma) echo "$DECODER --lzma-only $PATCH" ;;
  esac
}

# One timed run of contender $1: prints "wall_seconds peak_rss_kib cpu_seconds".
run() {
  local name="$1" log start end
  local -a cmd
  read -r -a cmd <<< "$(command_of "$name")"
  rm -f "$OUT"
  sync
  sleep 0.5
  log="$(mktemp)"
  start=$EPOCHREALTIME
  if ! /usr/bin/time -v -o "$log" "${cmd[@]}" >/dev/null 2>&1; then
    echo "decoder-bench: failed: ${cmd[*]}" >&2
    rm -f "$log"
    exit 2
  fi
  end=$EPOCHREALTIME
  if [ "$name" != lzma ] && ! cmp -s "$OUT" "$TARGET"; then
    echo "decoder-bench: wrong output from: ${cmd[*]}" >&2
    exit 2
  fi
  echo "$(echo "$end - $start" | bc -l) $(awk -F': ' '/Maximum resident set size/ {rss = $2}
    /User time/ {cpu += $2} /System time/ {cpu += $2} END {print rss, cpu}' "$log")"
  rm -f "$log"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
column() { printf '%s\n' "${RESULTS[@]}" | awk -v n="$1" -v f="$2" '$1 == n {print $(f + 1)}'; }

RESULTS=()  # "name wall rss cpu"
for i in $(seq 1 "$RUNS"); do
  line="round $i:"
  for k in 0 1 2 3; do
    name="${NAMES[$(( (i + k) % 4 ))]}"
    result="$(run "$name")"
    RESULTS+=("$name $result")
    line+="$(printf ' %s %.3f s' "$name" "${result%% *}")"
  done
  echo "$line"
done
rm -f "$OUT"

declare -A WALL CPU RSS SPREAD
for name in "${NAMES[@]}"; do
  WALL[$name]=$(column "$name" 1 | median)
  CPU[$name]=$(column "$name" 3 | median)
  RSS[$name]=$(column "$name" 2 | sort -n | tail -1)
  SPREAD[$name]=$(column "$name" 1 | sort -g | awk 'NR == 1 {lo = $1} {hi = $1} END {printf "%.3f-%.3f", lo, hi}')
done
ratio() { echo "$1 / $2" | bc -l; }
vs_xdelta3=$(ratio "${WALL[ours]}" "${WALL[xdelta3]}")
outside=$(echo "${WALL[ours]} - ${WALL[lzma]}" | bc -l)
vs_copy=$(ratio "$outside" "${WALL[copy]}")

echo
echo "median wall time in seconds (min-max of the $RUNS runs):"
for name in "${NAMES[@]}"; do
  printf '  %-8s %.3f (%s)   %s\n' "$name" "${WALL[$name]}" "${SPREAD[$name]}" "$(command_of "$name" | sed "s|$ROOT/||g")"
done
printf 'ours / xdelta3:               %.2f (target <= 0.20)\n' "$vs_xdelta3"
printf 'ours / copy:                  %.2f\n' "$(ratio "${WALL[ours]}" "${WALL[copy]}")"
printf '(ours - LZMA alone) / copy:   %.2f (target <= 2.00; outside LZMA %.3f s, LZMA alone %.3f s)\n' \
  "$vs_copy" "$outside" "${WALL[lzma]}"
printf 'median CPU (user + system):   ours %.3f s, xdelta3 %.3f s, copy %.3f s, LZMA alone %.3f s\n' \
  "${CPU[ours]}" "${CPU[xdelta3]}" "${CPU[copy]}" "${CPU[lzma]}"
printf '  the same ratios in CPU time: ours / xdelta3 %.2f, (ours - LZMA alone) / copy %.2f\n' \
  "$(ratio "${CPU[ours]}" "${CPU[xdelta3]}")" "$(ratio "$(echo "${CPU[ours]} - ${CPU[lzma]}" | bc -l)" "${CPU[copy]}")"
printf 'peak RSS:                     ours %d KiB, xdelta3 %d KiB (target: ours <= xdelta3)\n' \
  "${RSS[ours]}" "${RSS[xdelta3]}"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"

# User-space instructions of one run of each: exact on a busy machine.
echo "user-space instructions (valgrind, one run each; kernel copies not counted):"
for name in "${NAMES[@]}"; do
  read -r -a cmd <<< "$(command_of "$name")"
  rm -f "$OUT"
  count=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "${cmd[@]}" 2>&1 >/dev/null |
          awk '/Collected/ {print $NF}')
  printf '  %-8s %15s\n' "$name" "$(printf "%'d" "$count" 2>/dev/null || echo "$count")"
done
rm -f "$OUT"

status=0
if (( $(echo "$vs_xdelta3 > 0.2" | bc -l) )); then echo "decoder-bench: target missed: ours > 0.2 x xdelta3"; status=1; fi
if (( $(echo "$vs_copy > 2" | bc -l) )); then echo "decoder-bench: target missed: outside LZMA > 2 x the copy"; status=1; fi
if [ "${RSS[ours]}" -gt "${RSS[xdelta3]}" ]; then echo "decoder-bench: target missed: peak RSS"; status=1; fi
exit $status
