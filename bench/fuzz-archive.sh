#!/usr/bin/env bash
# Fuzzes the archive engine with libFuzzer (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer): arbitrary bytes as "art.rcf" through the
# directory reader, ProbeArchive and the whole art merge, with the real zlib
# and the real decoder and a small fixed patch set: a plain replacement, a
# delta patch made by xdelta3 for a compressed entry, a file whose id no
# entry has, and a folder named like an entry.
#
#   bench/fuzz-archive.sh [RUNS]      executions (default 10000000)
#
# The fuzzer is the target archive-fuzz of the build tree build/fuzz
# (scripts/build.sh fuzz). Work folder build/fuzz-data/archive: the seeds, the
# corpus (kept between calls) and any failing inputs (crash-*, leak-*,
# timeout-*, oom-*). Each execution works in a folder on /dev/shm that is
# removed at the end. The fuzzer runs at the lowest priority, one process;
# several runs may go at once (they share the corpus).
# Exit status: libFuzzer's (0 when nothing was found).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
RUNS="${1:-10000000}"
OUT="$ROOT/build/fuzz-data/archive"
FUZZER="$ROOT/build/fuzz/bin/archive-fuzz"

"$ROOT/scripts/setup.sh"
JOBS=2 "$ROOT/scripts/build.sh" fuzz archive-fuzz >/dev/null
mkdir -p "$OUT/corpus" "$OUT/seeds" "$OUT/artifacts"

WORK="$(mktemp -d /dev/shm/archive-fuzz.XXXXXX)"
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/patch/art/00000003"

# The patch set and the seed archives (all small: one execution stays cheap).
python3 - "$WORK" "$OUT/seeds" <<'PY'
import os, random, struct, subprocess, sys, zlib
work, seeds = sys.argv[1], sys.argv[2]
art = os.path.join(work, "patch", "art")
r = random.Random(11)

old = b"".join(b"texture %04d " % i for i in range(90))
new = old[:400] + b"replaced texels " * 8 + old[500:]
def stored(content, kept=b"\x11" * 8, tail=b"\x22" * 4):
    return kept + struct.pack("<I", len(content)) + tail + zlib.compress(content, 9)

with open(os.path.join(work, "old.bin"), "wb") as f: f.write(old)
with open(os.path.join(work, "new.bin"), "wb") as f: f.write(new)
subprocess.run(["xdelta3", "-e", "-f", "-S", "none", "-s", os.path.join(work, "old.bin"), os.path.join(work, "new.bin"),
                os.path.join(art, "0001ABCD.compress")], check=True)
os.remove(os.path.join(work, "old.bin")); os.remove(os.path.join(work, "new.bin"))
with open(os.path.join(art, "00000002"), "wb") as f: f.write(r.randbytes(200))
with open(os.path.join(art, "0BADF00D.dds"), "wb") as f: f.write(b"no entry has this id" * 2)
with open(os.path.join(art, "00000003", "inner"), "wb") as f: f.write(b"never read")

def archive(entries, order=None, first=None, gap=0, tail=b"", header=None):
    n = len(entries)
    end = 60 + 12 * n
    pos = first if first else end
    head = header if header is not None else bytes(range(56))
    body = bytearray(head[:56]) + struct.pack("<I", n) + bytes(12 * n)
    body += bytes((0xA0 + i % 7) for i in range(end, pos))
    at = [0] * n
    for i in (order if order else range(n)):
        at[i] = len(body)
        body += entries[i][1] + b"\xEE" * gap
    body += tail
    for i, (ident, data) in enumerate(entries):
        struct.pack_into("<III", body, 60 + 12 * i, ident, at[i], len(data))
    return bytes(body)

compressed = (0x0001ABCD, stored(old))
samples = {
    "full": archive([compressed, (2, r.randbytes(300)), (3, stored(b"small" * 20, b"\x33" * 8)), (0xFF, r.randbytes(10))],
                    order=[2, 0, 3, 1], first=200, gap=13, tail=b"tail" * 8),
    "duplicate-ids": archive([(3, b"first"), compressed, (3, b"second one"), (7, b"")], gap=3),
    "delta-only": archive([compressed]),
    "no-delta-entry": archive([(2, b"x" * 40), (5, b"y" * 300)], first=256),
    "empty-entries": archive([(0, b""), (0x0BADF00D, b""), compressed], first=512),
    "count-zero": archive([]),
    "empty-file": b"",
    "short": bytes(57),
}
for name, data in samples.items():
    assert len(data) < 4096, name
    with open(os.path.join(seeds, name + ".rcf"), "wb") as f: f.write(data)
PY

cd "$WORK"
export ARCHIVE_FUZZ_WORK="$WORK"
nice -n 19 "$FUZZER" -runs="$RUNS" -max_len=4096 -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$OUT/artifacts/" "$OUT/corpus" "$OUT/seeds"
