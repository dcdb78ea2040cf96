#!/usr/bin/env bash
# Art-phase benchmark: the art phase of an installation on a generated
# "art.rcf" of about 1 GiB (about 20,000 entries, a third stored compressed,
# about 200 patch files), against copying the same archive twice with cp,
# in alternating runs. Native release build, no sanitizers.
#
#   bench/art-phase-bench.sh [RUNS]        RUNS of each, at least 3 (default 3),
#                                         after one warm-up round that is not counted
#
# Targets: median wall time of the art phase at most 2.5 x that of the double
# copy; peak RSS of the art phase at most 64 MiB plus the largest entry.
# Exit status 1 when a target is missed, 2 when the run itself fails.
#
# Build tree build/release; data in build/bench-data (the generated demo is
# reused until tools/make-demo.py changes). Needs about 6 GiB of free disk.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
RUNS="${1:-3}"
if ! [[ "$RUNS" =~ ^[0-9]+$ ]] || [ "$RUNS" -lt 3 ]; then
  echo "usage: bench/art-phase-bench.sh [RUNS>=3]" >&2
  exit 2
fi
BUILD="$ROOT/build/release"
DATA="$ROOT/build/bench-data"
DEMO="$DATA/demo"        # generated: game/, dist/patch/, expected/, demo.json
SCRATCH="$DATA/scratch"  # per run: a fresh copy of the game folder, the cp copies

"$ROOT/scripts/setup.sh"

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPROJECT_BENCH=ON -DPROJECT_SANITIZE=OFF >/dev/null
cmake --build "$BUILD" -j 2 --target art-phase-bench
BENCH="$BUILD/bin/art-phase-bench"
if [ ! -f "$BUILD/bin/libXdelta.so" ]; then
  echo "art-phase-bench: the decoder library $BUILD/bin/libXdelta.so was not built" >&2
  exit 2
fi

if [ ! -f "$DEMO/demo.json" ] || ! grep -q '"mode": "large"' "$DEMO/demo.json" ||
   [ "$ROOT/tools/make-demo.py" -nt "$DEMO/demo.json" ]; then
  echo "generating the large demo in $DEMO"
  python3 "$ROOT/tools/make-demo.py" "$DEMO" --large
fi

fail() { echo "art-phase-bench: $*" >&2; exit 2; }

rm -rf "$SCRATCH" "$DEMO/dist/temp"
mkdir -p "$SCRATCH"
# Round 0 is a warm-up that is not counted: it settles the page cache and the
# disk after the generation or an earlier benchmark.
for i in $(seq 0 "$RUNS"); do
  # (a) the art phase on a fresh copy of the game folder (the copy is not timed)
  rm -rf "$SCRATCH/game"
  cp -r "$DEMO/game" "$SCRATCH/game"
  sync
  (cd "$DEMO/dist" && /usr/bin/time -v -o "$SCRATCH/art-$i.time" "$BENCH" "$SCRATCH/game") >"$SCRATCH/art-$i.out" ||
    fail "run $i: the art phase failed: $(cat "$SCRATCH/art-$i.out")"
  cmp -s "$DEMO/expected/art.rcf" "$SCRATCH/game/art.rcf" || fail "run $i: art.rcf differs from the expected result"
  [ ! -e "$DEMO/dist/temp" ] || fail "run $i: the workspace was left behind"
  echo "run $i$([ "$i" = 0 ] && echo " (warm-up)"): art phase $(cat "$SCRATCH/art-$i.out"), art.rcf as expected"

  # (b) copying the same archive twice
  rm -f "$SCRATCH/x" "$SCRATCH/y"
  sync
  /usr/bin/time -v -o "$SCRATCH/cp-$i.time" sh -c 'cp "$1" "$2" && cp "$2" "$3"' sh \
    "$DEMO/game/art.rcf" "$SCRATCH/x" "$SCRATCH/y" || fail "run $i: cp failed"
  rm -f "$SCRATCH/x" "$SCRATCH/y"
done
rm -rf "$SCRATCH/game"
sync

python3 - "$SCRATCH" "$RUNS" "$DEMO/demo.json" <<'EOF'
import json, re, statistics, sys

scratch, runs, manifest = sys.argv[1], int(sys.argv[2]), sys.argv[3]
MiB = 1 << 20

def measure(path):
    """Wall seconds, CPU seconds (user + system) and peak RSS in MiB."""
    text = open(path).read()
    field = lambda name: re.search(re.escape(name) + r": (\S+)", text).group(1)
    wall = 0.0
    for part in field("Elapsed (wall clock) time (h:mm:ss or m:ss)").split(":"):
        wall = wall * 60 + float(part)
    cpu = float(field("User time (seconds)")) + float(field("System time (seconds)"))
    return wall, cpu, int(field("Maximum resident set size (kbytes)")) / 1024.0

def split(path):
    m = re.search(r"merge (\S+) s, workspace removal (\S+) s", open(path).read())
    return float(m.group(1)), float(m.group(2))

art = [measure("%s/art-%d.time" % (scratch, i)) for i in range(1, runs + 1)]
cp = [measure("%s/cp-%d.time" % (scratch, i)) for i in range(1, runs + 1)]
parts = [split("%s/art-%d.out" % (scratch, i)) for i in range(1, runs + 1)]
info = json.load(open(manifest))["art"]

median = statistics.median
art_wall, cp_wall = median(a[0] for a in art), median(c[0] for c in cp)
art_rss = max(a[2] for a in art)
ratio = art_wall / cp_wall
largest = info["largest_entry"] / MiB
limit = 64 + largest

print("art.rcf %.1f MiB, %d entries (%d compressed), %d patch files (%d delta patches)"
      % (info["archive_bytes"] / MiB, info["entries"], info["compressed_entries"], info["patch_files"],
         info["delta_patches"]))
print("largest entry %.2f MiB, largest compressed content %.2f MiB" % (largest, info["largest_content"] / MiB))
for name, measured in (("art phase", art), ("cp twice ", cp)):
    print("%s: wall median %6.2f s (runs %s), CPU median %.2f s, peak RSS %.1f MiB"
          % (name, median(r[0] for r in measured), " ".join("%.2f" % r[0] for r in measured),
             median(r[1] for r in measured), max(r[2] for r in measured)))
print("art phase split: merge median %.2f s, workspace removal median %.2f s"
      % (median(p[0] for p in parts), median(p[1] for p in parts)))
ok_time = ratio <= 2.5
ok_rss = art_rss <= limit
print("time: %.2f x the double copy (target <= 2.5): %s" % (ratio, "met" if ok_time else "MISSED"))
print("peak RSS: %.1f MiB (target <= 64 MiB + largest entry = %.1f MiB): %s"
      % (art_rss, limit, "met" if ok_rss else "MISSED"))
sys.exit(0 if ok_time and ok_rss else 1)
EOF
