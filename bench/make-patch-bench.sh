#!/usr/bin/env bash
# make-patch benchmark: make-patch on the large demo (three delta archives of
# 80 MiB together, an "art.rcf" of about 1 GiB with about 20,000 entries)
# against running xdelta3 -e alone on the three delta archives, one after the
# other, in alternating runs. Native release build, no sanitizers.
#
#   bench/make-patch-bench.sh [RUNS]     RUNS of each, at least 3 (default 3),
#                                        after one warm-up round that is not counted
#
# make-patch encodes the same three archives and, besides, compares every art
# entry, encodes the changed ones, verifies every patch with our decoder and
# the art entries with the installer's rebuild, and hashes the originals and
# results for the manifest, spreading this over every core. Target: median
# wall time at most 1.25 x the three encodes.
# The CPU time ratio and make-patch's peak RSS are reported beside it.
# Exit status 1 when the target is missed, 2 when the run itself fails.
#
# Build tree build/release; data in build/bench-data (the large demo, shared
# with bench/art-phase-bench.sh). Needs about 4 GiB of free disk.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
RUNS="${1:-3}"
if ! [[ "$RUNS" =~ ^[0-9]+$ ]] || [ "$RUNS" -lt 3 ]; then
  echo "usage: bench/make-patch-bench.sh [RUNS>=3]" >&2
  exit 2
fi
BUILD="$ROOT/build/release"
DATA="$ROOT/build/bench-data"
DEMO="$DATA/demo"
SCRATCH="$DATA/make-patch"

"$ROOT/scripts/setup.sh"

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPROJECT_SANITIZE=OFF >/dev/null
cmake --build "$BUILD" -j 2 --target make-patch Xdelta
MAKE_PATCH="$BUILD/bin/make-patch"

if [ ! -f "$DEMO/demo.json" ] || ! grep -q '"mode": "large"' "$DEMO/demo.json" ||
   [ "$ROOT/tools/make-demo.py" -nt "$DEMO/demo.json" ]; then
  echo "generating the large demo in $DEMO"
  python3 "$ROOT/tools/make-demo.py" "$DEMO" --large
fi

fail() { echo "make-patch-bench: $*" >&2; exit 2; }

rm -rf "$SCRATCH"
mkdir -p "$SCRATCH"
# The load average shows how much else the machine was doing.
LOAD_BEFORE="$(cut -d' ' -f1-3 /proc/loadavg)"
for i in $(seq 0 "$RUNS"); do
  # (a) make-patch, into a fresh OUT
  rm -rf "$SCRATCH/out"
  sync
  /usr/bin/time -v -o "$SCRATCH/mp-$i.time" "$MAKE_PATCH" "$DEMO/game" "$DEMO/expected" "$SCRATCH/out" \
    >"$SCRATCH/mp-$i.out" || fail "run $i: make-patch failed: $(tail -3 "$SCRATCH/mp-$i.out")"
  echo "run $i$([ "$i" = 0 ] && echo " (warm-up)"): $(grep -m1 '改动' "$SCRATCH/mp-$i.out" | sed 's/^ *//')"

  # (b) xdelta3 alone on the three delta archives, with the flags make-patch uses
  rm -rf "$SCRATCH/x"
  mkdir -p "$SCRATCH/x"
  sync
  /usr/bin/time -v -o "$SCRATCH/x3-$i.time" sh -c '
    for a in 00audio 01audio movies; do
      xdelta3 -e -D -s "$1/game/$a.rcf" "$1/expected/$a.rcf" "$2/$a.patch" || exit 1
    done' sh "$DEMO" "$SCRATCH/x" || fail "run $i: xdelta3 failed"
done
for a in 00audio 01audio movies; do
  cmp -s "$SCRATCH/x/$a.patch" "$SCRATCH/out/patch/$a.patch" || fail "$a.patch differs from xdelta3's own"
done
echo "load average before the runs: $LOAD_BEFORE; after: $(cut -d' ' -f1-3 /proc/loadavg)"
du -sb "$SCRATCH/out/patch/art" | awk '{print "patch/art: " $1 " bytes"}'
rm -rf "$SCRATCH/out" "$SCRATCH/x"

python3 - "$SCRATCH" "$RUNS" <<'PY'
import re, statistics, sys

scratch, runs = sys.argv[1], int(sys.argv[2])

def measure(path):
    """Wall seconds, CPU seconds (user + system) and peak RSS in MiB."""
    text = open(path).read()
    field = lambda name: re.search(re.escape(name) + r": (\S+)", text).group(1)
    wall = 0.0
    for part in field("Elapsed (wall clock) time (h:mm:ss or m:ss)").split(":"):
        wall = wall * 60 + float(part)
    cpu = float(field("User time (seconds)")) + float(field("System time (seconds)"))
    return wall, cpu, int(field("Maximum resident set size (kbytes)")) / 1024.0

mp = [measure("%s/mp-%d.time" % (scratch, i)) for i in range(1, runs + 1)]
x3 = [measure("%s/x3-%d.time" % (scratch, i)) for i in range(1, runs + 1)]
median = statistics.median
for name, runs_ in (("make-patch         ", mp), ("xdelta3 -e (3 runs)", x3)):
    print("%s: wall median %6.2f s (runs %s), CPU median %6.2f s, peak RSS %.1f MiB"
          % (name, median(r[0] for r in runs_), " ".join("%.2f" % r[0] for r in runs_),
             median(r[1] for r in runs_), max(r[2] for r in runs_)))
ratio = median(r[0] for r in mp) / median(r[0] for r in x3)
cpu_ratio = median(r[1] for r in mp) / median(r[1] for r in x3)
ok = ratio <= 1.25
print("wall: %.2f x xdelta3 alone (target <= 1.25): %s" % (ratio, "met" if ok else "MISSED"))
print("CPU:  %.2f x xdelta3 alone (make-patch spreads its work over every core)" % cpu_ratio)
sys.exit(0 if ok else 1)
PY
