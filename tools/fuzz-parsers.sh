#!/usr/bin/env bash
# Fuzzes the parsers of what a run trusts from the disk with libFuzzer
# (clang, AddressSanitizer and UndefinedBehaviorSanitizer): the run record
# (record-fuzz), the patch set's manifest (manifest-fuzz) and the restore
# data's manifest in a game folder (restore-manifest-fuzz), each for RUNS
# executions, at once, and prints each one's executions, time and rate.
#
#   tools/fuzz-parsers.sh [RUNS] [TARGET...]    executions (default 10000000)
#
# The fuzzers are targets of the build tree build/fuzz (scripts/build.sh
# fuzz). Work folder build/fuzz-data/TARGET: the seeds, the corpus (kept
# between calls) and any failing inputs (crash-*, leak-*, timeout-*, oom-*);
# each target's output in build/fuzz-data/TARGET.log. The restore data's
# fuzzer works in a game folder on /dev/shm that is removed at the end.
# Exit status: 0 when no fuzzer found anything.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
RUNS="${1:-10000000}"
[ $# -gt 0 ] && shift
TARGETS=("$@")
[ ${#TARGETS[@]} -gt 0 ] || TARGETS=(record-fuzz manifest-fuzz restore-manifest-fuzz)
DATA="$ROOT/build/fuzz-data"

JOBS="${JOBS:-3}" "$ROOT/scripts/build.sh" fuzz "${TARGETS[@]}" >/dev/null
WORK="$(mktemp -d /dev/shm/restore-fuzz.XXXXXX)"
trap 'rm -rf "$WORK"' EXIT

# The seeds, and the game folder of the restore data's fuzzer: a small
# original and installed archive, the restore patch between them (xdelta3),
# and the manifest that describes them, as a seed.
python3 - "$DATA" "$WORK" <<'PY'
import hashlib, os, subprocess, sys
data, work = sys.argv[1], sys.argv[2]
def put(path, content):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f: f.write(content)
def digest(content): return "%d %s" % (len(content), hashlib.sha256(content).hexdigest())
sha = "a" * 64
put(os.path.join(data, "record-fuzz", "seeds", "commit"),
    ("patch-setup-record 2\ncommit\n00audio.rcf.new > 00audio.rcf 12 %s\nart.rcf.ready > art.rcf 5 %s\n"
     "setup-restore\\manifest.txt.new > setup-restore\\manifest.txt 9 %s\ndelete setup-restore\\art.patch 3 %s\n" % (sha, sha, sha, sha)).encode())
put(os.path.join(data, "record-fuzz", "seeds", "restore"),
    ("patch-setup-record 1\ncommit restore\nart.rcf.new > art.rcf\ndelete setup-restore\\art.patch\n"
     "delete setup-restore\\manifest.txt\ndelete setup-restore\\setup-restore.marker\n").encode())
put(os.path.join(data, "record-fuzz", "seeds", "working"), b"patch-setup-record 2\nworking\n")
put(os.path.join(data, "manifest-fuzz", "seeds", "manifest"),
    ("# Patch manifest\nformat 1\narchive 00audio.rcf 100 %s 120 %s\narchive art.rcf 1125899906842624 %s 7 %s\n"
     "file 00audio.patch 30 %s\nfile art/0001ABCD.compress 12 %s\npatchset art.rcf %s\n" % ((sha,) * 7)).encode())
game = os.path.join(work, "game")
original = b"".join(b"sample %04d " % i for i in range(300))
installed = original[:1000] + b"translated text " * 20 + original[1400:]
put(os.path.join(game, "00audio.rcf"), installed)
for name in ("01audio", "movies", "art", "00woi", "01woi", "02woi", "03woi"):
    put(os.path.join(game, name + ".rcf"), name.encode() * 10)
restore = os.path.join(game, "setup-restore")
put(os.path.join(restore, "setup-restore.marker"), b"ours\n")
put(os.path.join(work, "installed"), installed); put(os.path.join(work, "original"), original)
subprocess.run(["xdelta3", "-e", "-f", "-S", "none", "-s", os.path.join(work, "installed"), os.path.join(work, "original"),
                os.path.join(restore, "00audio.patch")], check=True)
os.remove(os.path.join(work, "installed")); os.remove(os.path.join(work, "original"))
with open(os.path.join(restore, "00audio.patch"), "rb") as f: patch = f.read()
put(os.path.join(data, "restore-manifest-fuzz", "seeds", "manifest"),
    ("format 1\narchive 00audio.rcf %s %s\nfile 00audio.patch %s\npatchset 00audio.rcf %s\n"
     % (digest(installed), digest(original), digest(patch), sha)).encode())
PY

status=0
pids=()
for target in "${TARGETS[@]}"; do
  out="$DATA/$target"
  mkdir -p "$out/corpus" "$out/artifacts"
  (
    cd "$out"
    start=$(date +%s)
    RESTORE_FUZZ_WORK="$WORK" nice -n 19 "$ROOT/build/fuzz/bin/$target" -runs="$RUNS" -max_len=4096 \
      -artifact_prefix="$out/artifacts/" -print_final_stats=1 corpus seeds > "$DATA/$target.log" 2>&1
    code=$?
    end=$(date +%s)
    execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$DATA/$target.log" | grep -o '[0-9]*$' || echo 0)
    secs=$((end - start > 0 ? end - start : 1))
    echo "$target: $execs executions in $secs s ($((execs / secs)) per second), exit $code"
    exit $code
  ) &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
exit $status
