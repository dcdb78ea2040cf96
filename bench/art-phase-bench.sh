#!/usr/bin/env bash
# Art-phase benchmark: the art phase of an installation on the large demo's
# "art.rcf" (about 1 GiB, 20,000 entries, a third stored compressed, about 200
# patch files), as the installer runs it (the rebuilt archive flushed and
# kept as "art.rcf.ready" for the commit), against ONE durable copy of the
# same archive (cp, then sync on the copy: the installer flushes its
# archive, so the yardstick does too).
# Runs alternate: each art phase is paired with a copy just before it, both
# after a sync and a pause; the game folder is copied afresh and synced
# before each art phase, so both read the archive from the page cache.
#
#   bench/art-phase-bench.sh [RUNS]                native release build
#   bench/art-phase-bench.sh --wine [RUNS]         the Windows build under Wine
#   bench/art-phase-bench.sh [--wine] --also REV [RUNS]
#                                                  also the art phase as commit
#                                                  REV builds it, in the same rounds
# RUNS: counted rounds, at least 3 (default 5), after one warm-up round.
#
# Prints, per contender: wall time (median and every run), CPU, peak RSS,
# bytes read and written (/proc/PID/io: rchar/wchar through system calls,
# read_bytes/write_bytes from and to the disk); for the art phase also the
# files created in the workspace and the most it held at once (warm-up
# round, watched with inotify). Then the ratios to the copy.
# Native targets: median wall time at most 1.5 x the durable copy; peak RSS
# at most 64 MiB + the largest prepared entry; workspace files created no
# more than the patch set prepares (each delta patch adds two short-lived
# files: its .old content and the decoder's output, which the packed entry
# replaces as a file made new). Exit status 1 when a native target is missed, 2 when a run
# fails. Under Wine there is no target.
#
# Build trees build/release (native), build/windows (--wine; Wine prefix
# build/wine/bench), build/bench-rev/REV/build/release or .../windows (--also:
# an export of commit REV); data in build/bench-data. Needs about 5 GiB of
# free disk.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
WINE=0 ALSO=""
while [ $# -gt 0 ]; do
  case "$1" in
    --wine) WINE=1; shift ;;
    --also) ALSO="$2"; shift 2 ;;
    *) break ;;
  esac
done
RUNS="${1:-5}"
if ! [[ "$RUNS" =~ ^[0-9]+$ ]] || [ "$RUNS" -lt 3 ]; then
  echo "usage: bench/art-phase-bench.sh [--wine] [--also REV] [RUNS>=3]" >&2
  exit 2
fi
source "$ROOT/bench/art-bench-common.sh"
DEMO="$DATA/large"
SCRATCH="$DATA/art-scratch"

# build_art_phase SOURCE_TREE BUILD_DIR: the art-phase-bench program of a
# tree (with this tree's benchmark sources, so that an older engine is
# driven the same way); prints the folder that holds it and its libraries.
build_art_phase() {
  local src="$1" build="$2"
  if [ "$src" = "$ROOT" ]; then
    JOBS=2 "$ROOT/scripts/build.sh" "$(basename "$build")" art-phase-bench Xdelta >/dev/null
    echo "$build/bin"
    return
  fi
  cp "$ROOT/bench/art_phase.cpp" "$ROOT/bench/CMakeLists.txt" "$src/bench/"
  if [ "$WINE" = 1 ]; then
    cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPROJECT_BENCH=ON \
          -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64-x86_64.cmake" >/dev/null
    cmake --build "$build" -j 2 --target art-phase-bench Xdelta >/dev/null
    echo "$build/bin"
  else
    cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPROJECT_BENCH=ON -DPROJECT_SANITIZE=OFF >/dev/null
    cmake --build "$build" -j 2 --target art-phase-bench Xdelta >/dev/null
    echo "$build/bin"
  fi
}

"$ROOT/scripts/setup.sh" >/dev/null
names=(new) folders=()
if [ "$WINE" = 1 ]; then
  folders+=("$(build_art_phase "$ROOT" "$ROOT/build/windows")")
else
  folders+=("$(build_art_phase "$ROOT" "$BUILD")")
fi
if [ -n "$ALSO" ]; then
  rev_dir="$ROOT/build/bench-rev/$ALSO"
  if [ ! -d "$rev_dir" ]; then  # a plain export of the commit's files
    mkdir -p "$rev_dir"
    git -C "$ROOT" archive "$ALSO" | tar -x -C "$rev_dir" || { rm -rf "$rev_dir"; bench_fail "cannot export $ALSO"; }
  fi
  names+=("$ALSO")
  folders+=("$(build_art_phase "$rev_dir" "$rev_dir/build/$([ "$WINE" = 1 ] && echo windows || echo release)")")
fi
if [ "$WINE" = 1 ]; then
  # A prefix of its own, so that the test command's Wine is not disturbed.
  export WINEPREFIX="${WINEPREFIX:-$ROOT/build/wine/bench}"
  source "$ROOT/scripts/wine-env.sh"
  wine_prefix_ready
  trap wine_stop EXIT
fi
bench_demo "$DEMO" --large

# run_art NAME PROGRAM_FOLDER: one art phase on a fresh copy of the game.
run_art() {
  local name="$1" folder="$2" watch="${3:-}"
  rm -rf "$SCRATCH/game" "$DEMO/dist/temp"
  cp -r "$DEMO/game" "$SCRATCH/game"
  sync
  if [ -n "$watch" ]; then
    mkdir "$DEMO/dist/temp"
    watch_start "$SCRATCH/$name.watch" "$DEMO/dist/temp"
  fi
  if [ "$WINE" = 1 ]; then
    (cd "$DEMO/dist" && measured "$name" -- wine "$folder/art-phase-bench.exe" "Z:$SCRATCH/game") ||
      bench_fail "$name: the art phase failed: $(cat "$SCRATCH/$name.out")"
  else
    (cd "$DEMO/dist" && measured "$name" -- "$folder/art-phase-bench" "$SCRATCH/game") ||
      bench_fail "$name: the art phase failed: $(cat "$SCRATCH/$name.out")"
  fi
  [ -z "$watch" ] || watch_stop
  cmp -s "$DEMO/expected/art.rcf" "$SCRATCH/game/art.rcf.ready" || bench_fail "$name: art.rcf.ready differs from the expected result"
  [ ! -e "$DEMO/dist/temp" ] || bench_fail "$name: the workspace was left behind"
}

rm -rf "$SCRATCH" && mkdir -p "$SCRATCH"
echo "machine: $(nproc) cores; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
# Round 0 is a warm-up that is not counted; it also counts the workspace files.
# Each art phase is paired with a copy just before it, after the same settling.
for i in $(seq 0 "$RUNS"); do
  for k in "${!names[@]}"; do
    sync && sleep 1
    durable_copy "cp-${names[$k]}-$i" "$SCRATCH/copy" "$DEMO/game/art.rcf"
    run_art "${names[$k]}-$i" "${folders[$k]}" "$([ "$i" = 0 ] && echo watch)"
  done
  echo "round $i$([ "$i" = 0 ] && echo " (warm-up)") done; load $(cut -d' ' -f1 /proc/loadavg)"
done
rm -rf "$SCRATCH/game"
echo "machine: load after: $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$SCRATCH" "$RUNS" "$DEMO/demo.json" "$WINE" "$ROOT/bench" "${names[@]}" <<'PY'
import json, re, statistics, sys

scratch, runs, manifest, wine, names = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4] == "1", sys.argv[6:]
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, sys.argv[5])
from art_bench_common import MiB, measure, summary
median = statistics.median

info = json.load(open(manifest))["art"]
print("art.rcf %.1f MiB, %d entries (%d compressed), %d patch files (%d delta patches); largest entry %.2f MiB,"
      " largest prepared entry %.2f MiB"
      % (info["archive_bytes"] / MiB, info["entries"], info["compressed_entries"], info["patch_files"],
         info["delta_patches"], info["largest_entry"] / MiB, info["largest_prepared"] / MiB))
results = {}
for key in names:
    label = "art phase" if key == "new" else key
    rows = [measure(scratch, "%s-%d" % (key, i)) for i in range(1, runs + 1)]
    cps = [measure(scratch, "cp-%s-%d" % (key, i)) for i in range(1, runs + 1)]
    print(summary(label, rows, median))
    print(summary("  its cp", cps, median))
    parts = [re.search(r"merge (\S+) s, workspace removal (\S+) s", open("%s/%s-%d.out" % (scratch, key, i)).read())
             for i in range(1, runs + 1)]
    w = json.load(open("%s/%s-0.watch" % (scratch, key)))
    folder = [v for k, v in w.items() if k != "overflow"][0]
    print("%-12s merge median %.2f s, workspace removal median %.2f s; workspace (warm-up round): %d files created,"
          " at most %d at once, peak %.1f MiB%s"
          % ("", median(float(p.group(1)) for p in parts), median(float(p.group(2)) for p in parts),
             folder["files_created"], folder["most_files"], folder["peak_extra_bytes"] / MiB,
             " (inotify queue overflowed: counts are low)" if w["overflow"] else ""))
    ratios = [a["wall"] / c["wall"] for a, c in zip(rows, cps)]
    print("%s / durable cp: median of the run ratios %.2f (runs %s)"
          % (label, median(ratios), " ".join("%.2f" % r for r in ratios)))
    results[key] = (rows, median(ratios), folder)
if wine:
    sys.exit(0)
rows, ratio, folder = results["new"]
limit = 64 + info["largest_prepared"] / MiB
rss = max(r["rss"] for r in rows)
created = folder["files_created"]
allowed = info["patch_files"] + 2 * info["delta_patches"]
checks = [("time: %.2f x one durable copy (target <= 1.5)" % ratio, ratio <= 1.5),
          ("peak RSS: %.1f MiB (target <= 64 MiB + largest prepared entry = %.1f MiB)" % (rss, limit), rss <= limit),
          ("workspace files created: %d (target <= %d patch files + 2 x %d short-lived files of the delta patches)"
           % (created, info["patch_files"], info["delta_patches"]), created <= allowed)]
for text, met in checks:
    print("%s: %s" % (text, "met" if met else "MISSED"))
sys.exit(0 if all(m for _, m in checks) else 1)
PY
