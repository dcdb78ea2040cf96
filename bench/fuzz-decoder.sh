#!/usr/bin/env bash
# Fuzzes the delta decoder with libFuzzer (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer): patch bytes against a small fixed source,
# starting from real xdelta3 patches of that source.
#
#   bench/fuzz-decoder.sh [RUNS]      executions (default 10000000)
#
# The fuzzer is the target decoder-fuzz of the build tree build/fuzz
# (scripts/build.sh fuzz). Work folder build/fuzz-data/decoder: the source,
# the seeds, the corpus (kept between calls) and any crashing inputs
# (crash-*, leak-*, timeout-*, oom-*).
# Exit status: libFuzzer's (0 when no crash was found).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
RUNS="${1:-10000000}"
WORK="$ROOT/build/fuzz-data/decoder"
FUZZER="$ROOT/build/fuzz/bin/decoder-fuzz"

"$ROOT/scripts/setup.sh"
JOBS=2 "$ROOT/scripts/build.sh" fuzz decoder-fuzz >/dev/null
mkdir -p "$WORK/corpus" "$WORK/seeds" "$WORK/artifacts"

# The fixed source and seed patches made by the real encoder.
python3 - "$WORK" <<'PY'
import os, random, subprocess, sys
work = sys.argv[1]
r = random.Random(7)
source = bytearray()
while len(source) < 48 * 1024:
    source += r.randbytes(r.randrange(64, 2048)) if r.random() < 0.6 else (b"delta window copy " * 40)[: r.randrange(64, 700)]
source = bytes(source[:48 * 1024])
with open(os.path.join(work, "source.bin"), "wb") as f:
    f.write(source)
targets = {
    "edit": source[:9000] + b"new bytes " * 30 + source[12000:30000] + source[:4000],
    "repeat": (source[100:160] * 200)[:12000] + bytes(3000),
    "moved": source[40000:] + source[:20000],
    "fresh": r.randbytes(3000),
}
options = [[], ["-S", "none"], ["-n"], ["-A"], ["-W", "16384"], ["-0"], ["-9"], ["-S", "djw"]]
for name, target in targets.items():
    path = os.path.join(work, "seeds", name + ".target")
    with open(path, "wb") as f:
        f.write(target)
    for i, opts in enumerate(options):
        out = os.path.join(work, "seeds", "%s-%d.vcdiff" % (name, i))
        subprocess.run(["xdelta3", "-e", "-f"] + opts + ["-s", os.path.join(work, "source.bin"), path, out], check=True)
    subprocess.run(["xdelta3", "-e", "-f", path, os.path.join(work, "seeds", name + "-nosource.vcdiff")], check=True)
    os.remove(path)
PY

cd "$WORK"
export XDELTA_FUZZ_SOURCE="$WORK/source.bin"
"$FUZZER" -runs="$RUNS" -max_len=16384 -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$WORK/artifacts/" "$WORK/corpus" "$WORK/seeds"
