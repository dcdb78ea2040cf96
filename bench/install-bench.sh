#!/usr/bin/env bash
# Installation benchmark: a whole setup-cli run (delta phase, art phase,
# auxiliary phase, the restore data made and verified, commit) against
# copying the four archives it rebuilds once, durably (cp of 00audio.rcf,
# 01audio.rcf, movies.rcf and art.rcf to a scratch folder, then sync on the
# copies); then, on the game it installed, a restore (setup-cli --restore)
# against the same copy. Runs alternate; before each, the game folder is
# copied afresh and synced, so both read from the page cache. On two demos
# of tools/make-demo.py: --large (art.rcf of about 1 GiB; with its second
# release, for one update: restore and install, timed once per round) and
# --small-entries (20,000 art entries mostly under 4 KiB). The large demo is
# installed a second time from the patch set make-patch (--fast) makes of
# it, which has a manifest: the check goes by sizes and SHA-256 there.
#
# Also, once: the restore data's size per archive beside what
# "xdelta3 -e -s NEW ORIGINAL" writes for the same archive (the issue's
# yardstick: at most 1.25 x in all).
#
#   bench/install-bench.sh [--wine] [RUNS]
#                                      RUNS counted rounds per demo, at least 3
#                                      (default 5), after one warm-up round;
#                                      --wine: the Windows build of setup-cli
#                                      under Wine (a prefix of its own, its
#                                      wineserver kept running), against the
#                                      same native durable copy
#
# Prints per demo: wall time of both (median and every run), CPU, peak RSS,
# bytes read and written (/proc/PID/io), each phase's share of the run, and
# the peak extra bytes the run needed beside the game and in the workspace
# beside the installer (warm-up round, watched with inotify: every file's
# size when it was closed after writing). Targets (medians of the run
# ratios): installation at most 2 x the durable copy on the large demo and
# 2.5 x on the small entries (the installation makes and verifies the
# restore data); restore at most 1.5 x on the large demo (reported for the
# small entries); the update at most the median restore plus the median
# installation; an installation's bytes read through calls (rchar) at most
# 2.5 x the four archives' size. Exit status 1 when missed, 2 when a run
# fails. Run it with "taskset -c 0,1" for a two-core figure.
#
# Build tree build/release (build/windows with --wine); data in
# build/bench-data. Needs about 6 GiB.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
WINE=0
if [ "${1:-}" = "--wine" ]; then WINE=1; shift; fi
RUNS="${1:-5}"
if ! [[ "$RUNS" =~ ^[0-9]+$ ]] || [ "$RUNS" -lt 3 ]; then
  echo "usage: bench/install-bench.sh [--wine] [RUNS>=3]" >&2
  exit 2
fi
source "$ROOT/bench/art-bench-common.sh"
SCRATCH="$DATA/install-scratch"
ARCHIVES=(00audio.rcf 01audio.rcf movies.rcf art.rcf)

# The program, its libraries, and how it is started with a game folder.
if [ "$WINE" = 1 ]; then
  "$ROOT/scripts/setup.sh" >/dev/null
  JOBS=2 "$ROOT/scripts/build.sh" windows setup-cli Xdelta >/dev/null
  bench_build make-patch
  PROGRAM_FILES=("$ROOT/build/windows/bin/"{setup-cli.exe,Xdelta.dll,zlib1.dll})
  SETUP=(wine ./setup-cli.exe)
  game_arg() { local p="$1"; printf 'Z:%s' "${p//\//\\}"; }
  export WINEPREFIX="${WINEPREFIX:-$ROOT/build/wine/bench}"
  source "$ROOT/scripts/wine-env.sh"
  wine_prefix_ready
  # The server and Wine's own services kept running between the runs, as
  # on a player's desktop; started here, so that none of them holds a
  # run's output open.
  wineserver -p
  wine cmd.exe /c exit </dev/null >/dev/null 2>&1
  trap wine_stop EXIT
else
  bench_build setup-cli make-patch
  PROGRAM_FILES=("$BUILD/bin/setup-cli" "$BUILD/bin/libXdelta.so")
  SETUP=(./setup-cli)
  game_arg() { printf '%s' "$1"; }
fi
bench_demo "$DATA/large" --large --second-release
bench_demo "$DATA/small-entries" --small-entries
# The large demo's patch set as make-patch makes it, made again with the demo.
MADE="$DATA/large/made-by-make-patch"
if [ ! -f "$MADE/patch/manifest.txt" ] || [ "$DATA/large/demo.json" -nt "$MADE/patch/manifest.txt" ]; then
  rm -rf "$MADE"
  "$BUILD/bin/make-patch" --fast "$DATA/large/game" "$DATA/large/expected" "$MADE" >/dev/null ||
    bench_fail "make-patch failed on the large demo"
fi

# Each line of the run's output with the time it arrived (seconds since the
# epoch). Ready before the run starts, so no line waits for it.
STAMP='import sys, time
print("ready", flush=True)
with open(sys.argv[1], encoding="utf-8", errors="replace") as lines, open(sys.argv[2], "w") as out:
    for line in lines:
        out.write("%.3f %s\n" % (time.time(), line.rstrip("\n")))'

# run_install NAME DEMO [watch]: one whole run on a fresh copy of the game.
run_install() {
  local name="$1" demo="$2" watch="${3:-}"
  rm -rf "$SCRATCH/game" "$SCRATCH/dist/temp"
  cp -r "$demo/game" "$SCRATCH/game"
  sync
  # The workspace is a folder the run makes new ("temp"): watched from the
  # distribution folder as it appears.
  [ -z "$watch" ] || watch_start "$SCRATCH/$name.watch" "$SCRATCH/game" "$SCRATCH/dist"
  rm -f "$SCRATCH/out.fifo" "$SCRATCH/stamper.out" && mkfifo "$SCRATCH/out.fifo"
  python3 -c "$STAMP" "$SCRATCH/out.fifo" "$SCRATCH/$name.stamps" >"$SCRATCH/stamper.out" &
  local stamper=$!
  until grep -q ready "$SCRATCH/stamper.out" 2>/dev/null; do sleep 0.05; done
  date +%s.%N >"$SCRATCH/$name.start"
  (cd "$SCRATCH/dist" && /usr/bin/time -v -o "$SCRATCH/$name.time" \
     sh -c '"$@"; s=$?; cat /proc/$$/io >"$0"; exit $s' "$SCRATCH/$name.io" \
     "${SETUP[@]}" --skip-space-check "$(game_arg "$SCRATCH/game")" >"$SCRATCH/out.fifo" 2>&1) ||
    bench_fail "$name: the run failed: $(cat "$SCRATCH/$name.stamps")"
  wait "$stamper"
  [ -z "$watch" ] || watch_stop
  if [ -f "$SCRATCH/dist/patch/manifest.txt" ]; then
    # make-patch's art patches pack entries their own way: the result is
    # the one its manifest names.
    awk '$1 == "archive" { print $6 "  " $2 }' "$SCRATCH/dist/patch/manifest.txt" |
      (cd "$SCRATCH/game" && sha256sum --quiet -c) >/dev/null || bench_fail "$name: an archive is not the manifest's result"
  else
    diff -r -x setup-restore "$demo/expected" "$SCRATCH/game" >/dev/null || bench_fail "$name: the game folder differs from the expected result"
  fi
  [ -f "$SCRATCH/game/setup-restore/manifest.txt" ] || bench_fail "$name: no restore data"
  [ ! -e "$SCRATCH/dist/temp" ] || bench_fail "$name: the workspace was left behind"
}

# run_restore NAME DEMO: a restore of the game run_install left.
run_restore() {
  local name="$1" demo="$2"
  sync
  (cd "$SCRATCH/dist" && /usr/bin/time -v -o "$SCRATCH/$name.time" \
     sh -c '"$@"; s=$?; cat /proc/$$/io >"$0"; exit $s' "$SCRATCH/$name.io" \
     "${SETUP[@]}" --restore --skip-space-check "$(game_arg "$SCRATCH/game")" >"$SCRATCH/$name.out" 2>&1) ||
    bench_fail "$name: the restore failed: $(tail -1 "$SCRATCH/$name.out")"
  diff -r "$demo/game" "$SCRATCH/game" >/dev/null || bench_fail "$name: the restored game differs from the original"
}

# run_update NAME DEMO: release 1 installed, then release 2's setup-cli.
run_update() {
  local name="$1" demo="$2"
  run_install "$name-first" "$demo"
  rm -rf "$SCRATCH/dist2" && mkdir -p "$SCRATCH/dist2" && cp -r "$demo/dist2/patch" "$SCRATCH/dist2/patch"
  cp "${PROGRAM_FILES[@]}" "$SCRATCH/dist2/"
  sync
  (cd "$SCRATCH/dist2" && /usr/bin/time -v -o "$SCRATCH/$name.time" \
     sh -c '"$@"; s=$?; cat /proc/$$/io >"$0"; exit $s' "$SCRATCH/$name.io" \
     "${SETUP[@]}" --skip-space-check "$(game_arg "$SCRATCH/game")" >"$SCRATCH/$name.out" 2>&1) ||
    bench_fail "$name: the update failed: $(tail -1 "$SCRATCH/$name.out")"
  diff -r -x setup-restore "$demo/expected2" "$SCRATCH/game" >/dev/null || bench_fail "$name: the game folder differs from the second release"
}

rm -rf "$SCRATCH" && mkdir -p "$SCRATCH/dist"
cp "${PROGRAM_FILES[@]}" "$SCRATCH/dist/"
echo "machine: $(nproc) cores; load before: $(cut -d' ' -f1-3 /proc/loadavg)$([ "$WINE" = 1 ] && echo "; setup-cli.exe under $(wine --version)")"
for variant in large large-manifest small-entries; do
  demo="$DATA/${variant%-manifest}" patch="$DATA/$variant/dist/patch"
  [ "$variant" != large-manifest ] || patch="$MADE/patch"
  rm -rf "$SCRATCH/dist/patch" && cp -r "$patch" "$SCRATCH/dist/patch"
  for i in $(seq 0 "$RUNS"); do
    run_install "$variant-run-$i" "$demo" "$([ "$i" = 0 ] && echo watch)"
    if [ "$i" = 0 ]; then cp -r "$SCRATCH/game/setup-restore" "$SCRATCH/$variant-restore-data"; fi
    durable_copy "$variant-cp-$i" "$SCRATCH/copy" "${ARCHIVES[@]/#/$demo/game/}"
    if [ "$variant" = large-manifest ]; then echo "$variant round $i done"; continue; fi
    run_restore "$variant-restore-$i" "$demo"
    if [ -d "$demo/dist2" ]; then run_update "$variant-update-$i" "$demo"; fi
    echo "$variant round $i$([ "$i" = 0 ] && echo " (warm-up)") done; load $(cut -d' ' -f1 /proc/loadavg)"
  done
done
rm -rf "$SCRATCH/game"

# The restore data beside xdelta3's own encoding of the same way back (made
# once per generated demo: on the 1 GiB art.rcf it takes minutes).
X3="$DATA/large/xdelta3-way-back"
for a in "${ARCHIVES[@]}"; do
  if [ ! -f "$X3/$a.patch" ] || [ "$DATA/large/demo.json" -nt "$X3/$a.patch" ]; then
    mkdir -p "$X3"
    echo "xdelta3 -e -s NEW ORIGINAL for $a"
    xdelta3 -e -f -s "$DATA/large/expected/$a" "$DATA/large/game/$a" "$X3/$a.patch"
  fi
  cp "$X3/$a.patch" "$SCRATCH/xdelta3-$a.patch"
done
echo "machine: load after: $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$SCRATCH" "$RUNS" "$DATA" "$ROOT/bench" <<'PY'
import json, os, statistics, sys

scratch, runs, data = sys.argv[1], int(sys.argv[2]), sys.argv[3]
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, sys.argv[4])
from art_bench_common import MiB, measure, summary
median = statistics.median

PHASES = [("start", None), ("00audio", "正在处理00audio.rcf"), ("01audio", "正在处理01audio.rcf"),
          ("movies", "正在处理movies.rcf"), ("art", "正在处理art.rcf"), ("auxiliary + commit", "正在处理00woi")]

def phases(name, wall):
    """Seconds of each phase: from its status line to the next phase's."""
    t0 = float(open("%s/%s.start" % (scratch, name)).read())
    stamps = [(float(t) - t0, text) for t, text in
              (l.split(" ", 1) for l in open("%s/%s.stamps" % (scratch, name)).read().splitlines() if " " in l)]
    at = {text: t for t, text in reversed(stamps)}
    starts = [0.0] + [at[text] for _, text in PHASES[1:]]
    end = stamps[-1][0]  # the completion message
    bounds = starts + [end]
    out = {p: bounds[k + 1] - bounds[k] for k, (p, _) in enumerate(PHASES)}
    out["end"] = wall - end  # after the message: threads end, workspace removed
    return out

ok = True
ARCHIVES = ("00audio.rcf", "01audio.rcf", "movies.rcf", "art.rcf")
for variant in ("large", "large-manifest", "small-entries"):
    demo = variant.replace("-manifest", "")
    info = json.load(open(os.path.join(data, demo, "demo.json")))
    sizes = sum(os.path.getsize(os.path.join(data, demo, "game", a))
                for a in ("00audio.rcf", "01audio.rcf", "movies.rcf", "art.rcf"))
    print("== %s demo%s: the four archives %.0f MiB; art.rcf %d entries, %d patch files"
          % (demo, ", the patch set make-patch makes (with a manifest)" if demo != variant else "",
             sizes / MiB, info["art"]["entries"], info["art"]["patch_files"]))
    run = [measure(scratch, "%s-run-%d" % (variant, i)) for i in range(1, runs + 1)]
    cp = [measure(scratch, "%s-cp-%d" % (variant, i)) for i in range(1, runs + 1)]
    print(summary("setup-cli", run, median))
    print(summary("durable cp", cp, median))
    if demo != variant:
        ratios = [a["wall"] / c["wall"] for a, c in zip(run, cp)]
        print("installation / durable cp: median of the run ratios %.2f (runs %s)"
              % (median(ratios), " ".join("%.2f" % x for x in ratios)))
        print("installation's bytes read through calls / the archives: %.2f" % (median(r["rchar"] for r in run) / sizes))
        continue
    shares = [phases("%s-run-%d" % (variant, i), run[i - 1]["wall"]) for i in range(1, runs + 1)]
    total = median(r["wall"] for r in run)
    print("phases (median s, share of the median run): " + ", ".join(
        "%s %.2f s %.0f%%" % (p, median(s[p] for s in shares), 100 * median(s[p] for s in shares) / total)
        for p in [p for p, _ in PHASES] + ["end"]))
    w = json.load(open("%s/%s-run-0.watch" % (scratch, variant)))
    game = w[os.path.join(scratch, "game")]
    temp = w[os.path.join(scratch, "dist", "temp")]
    print("free space the run needed (warm-up round): beside the game %.1f MiB at the peak, in the workspace"
          " beside the installer %.1f MiB (%d files created, at most %d at once)%s"
          % (game["peak_extra_bytes"] / MiB, temp["peak_extra_bytes"] / MiB, temp["files_created"],
             temp["most_files"], "; inotify queue overflowed" if w["overflow"] else ""))
    targets = {"installation": 2.0 if variant == "large" else 2.5, "restore": 1.5 if variant == "large" else None}
    restore = [measure(scratch, "%s-restore-%d" % (variant, i)) for i in range(1, runs + 1)]
    print(summary("restore", restore, median))
    for what, rows in (("installation", run), ("restore", restore)):
        ratios = [a["wall"] / c["wall"] for a, c in zip(rows, cp)]
        r, target = median(ratios), targets[what]
        print("%s / durable cp: median of the run ratios %.2f (runs %s)%s"
              % (what, r, " ".join("%.2f" % x for x in ratios),
                 "" if target is None else "; target <= %g: %s" % (target, "met" if r <= target else "MISSED")))
        ok = ok and (target is None or r <= target)
    read = median(r["rchar"] for r in run) / sizes
    print("installation's bytes read through calls / the archives: %.2f (target <= 2.5): %s"
          % (read, "met" if read <= 2.5 else "MISSED"))
    ok = ok and read <= 2.5
    if os.path.exists("%s/%s-update-1.time" % (scratch, variant)):
        update = [measure(scratch, "%s-update-%d" % (variant, i)) for i in range(1, runs + 1)]
        print(summary("update", update, median))
        ratios = [a["wall"] / c["wall"] for a, c in zip(update, cp)]
        both = median(r["wall"] for r in restore) + median(r["wall"] for r in run)
        u = median(r["wall"] for r in update)
        print("update (restore, then install) / durable cp: median %.2f (runs %s); %.2f s against restore +"
              " installation %.2f s (target <=): %s"
              % (median(ratios), " ".join("%.2f" % x for x in ratios), u, both, "met" if u <= both else "MISSED"))
        ok = ok and u <= both
    if variant == "large":
        ours = {a: os.path.getsize("%s/large-restore-data/%s.patch" % (scratch, a[:-4])) for a in ARCHIVES}
        theirs = {a: os.path.getsize("%s/xdelta3-%s.patch" % (scratch, a)) for a in ARCHIVES}
        print("restore data (bytes) beside xdelta3 -e -s NEW ORIGINAL: " + ", ".join(
            "%s %d / %d" % (a, ours[a], theirs[a]) for a in ARCHIVES) +
            "; in all %d / %d = %.3f (target <= 1.25)" % (sum(ours.values()), sum(theirs.values()),
                                                          sum(ours.values()) / sum(theirs.values())))
sys.exit(0 if ok else 1)
PY
