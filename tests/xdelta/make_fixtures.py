#!/usr/bin/env python3
"""Makes the decoder's test fixtures with the real xdelta3 encoder.

    make_fixtures.py OUTDIR

It writes the input files (INPUT.bin), one patch per case
(CASE.patch = xdelta3 -e [options] [-s SOURCE] TARGET CASE.patch) and the
manifest cases.txt, one line per case:
    CASE WINDOWS SOURCE TARGET
with the window count that xdelta3 printhdrs reports and the input file
names ("-" for a patch made without a source). Inputs come from fixed
seeds, so the files are the same on every run; a stamp skips the work when
this script has not changed.
"""
import hashlib
import os
import random
import shutil
import subprocess
import sys

MiB = 1 << 20


def rng(seed):
    return random.Random(seed)


def text_blob(r, size):
    words = [b"patch", b"window", b"delta", b"source", b"target", b"copy", b"add", b"run", b"\n"]
    out = bytearray()
    while len(out) < size:
        out += r.choice(words) + b" "
    return bytes(out[:size])


def mixed(seed, size):
    """Random bytes with stretches of text, so that both LZMA and the matcher have work."""
    r = rng(seed)
    out = bytearray()
    while len(out) < size:
        n = r.randrange(4096, 65536)
        out += r.randbytes(n) if r.random() < 0.7 else text_blob(r, n)
    return bytes(out[:size])


def edit(seed, data, changes, inserts):
    """Scattered overwrites and a few insertions."""
    r = rng(seed)
    out = bytearray(data)
    for _ in range(changes):
        n = r.randrange(1, 2048)
        p = r.randrange(0, max(1, len(out) - n))
        out[p:p + n] = r.randbytes(n)
    for _ in range(inserts):
        n = r.randrange(1024, 128 * 1024)
        p = r.randrange(0, len(out) + 1)
        out[p:p] = r.randbytes(n // 2) + text_blob(r, n - n // 2)
    return bytes(out)


def repetitive(seed, size):
    """Short patterns repeated many times: target COPYs that overlap their own output."""
    r = rng(seed)
    out = bytearray()
    while len(out) < size:
        unit = r.randbytes(r.randrange(1, 40))
        out += unit * r.randrange(10, 3000)
        out += bytes([r.randrange(256)]) * r.randrange(1, 5000)
    return bytes(out[:size])


def tiny_edit(data):
    """A few small changes: a patch of a few hundred bytes with all three sections compressed."""
    r = rng(12)
    out = bytearray(data[:2000] + b"inserted text " * 20 + data[2500:])
    for p in range(300, len(out), 450):
        out[p] = r.randrange(256)
    return bytes(out)


def locally_shuffled(seed, data, block, reach):
    """Blocks moved by up to `reach` places either way: source segments that jump backwards."""
    r = rng(seed)
    blocks = [data[i:i + block] for i in range(0, len(data), block)]
    keys = [i + r.uniform(-reach, reach) for i in range(len(blocks))]
    return b"".join(b for _, b in sorted(zip(keys, blocks), key=lambda kb: kb[0]))


def inputs():
    small = mixed(1, 3 * MiB)
    big = mixed(3, 10 * MiB)
    many = mixed(6, 8 * MiB)
    shuffle = mixed(5, 4 * MiB)
    return {
        "small_old": small,
        "small_new": edit(2, small, 300, 4),
        "big_old": big,
        "big_new": edit(4, big, 800, 6),
        "many_old": many,
        "many_new": edit(11, many, 400, 3),
        "shuffle_old": shuffle,
        "shuffle_new": locally_shuffled(9, shuffle, 16 * 1024, 16),
        "rep_old": repetitive(7, 256 * 1024),
        "rep_new": repetitive(8, 3 * MiB),
        "grow_old": small[:MiB],
        "grow_new": edit(10, small[:MiB] * 4, 100, 3),
        "shrink_new": small[MiB:MiB + 200 * 1024] + small[:100 * 1024],
        "tiny_old": small[:6000],
        "tiny_new": tiny_edit(small[:6000]),
        "empty": b"",
    }


# name, source input (None: encoded without -s), target input, xdelta3 options
CASES = [
    ("defaults", "big_old", "big_new", []),
    ("no_secondary", "big_old", "big_new", ["-S", "none"]),
    ("no_source", None, "small_new", []),
    ("repetitive", "rep_old", "rep_new", []),
    ("small_windows", "small_old", "small_new", ["-W", "16384"]),
    ("shuffled_blocks", "shuffle_old", "shuffle_new", ["-B", "524288", "-W", "65536"]),
    ("no_checksum", "small_old", "small_new", ["-n"]),
    ("no_app_header", "small_old", "small_new", ["-A"]),
    ("custom_app_header", "small_old", "small_new", ["-A=release notes"]),
    ("fastest", "small_old", "small_new", ["-0"]),
    ("best", "small_old", "small_new", ["-9"]),
    ("empty_target", "small_old", "empty", []),
    ("empty_source", "empty", "small_new", []),
    ("growth", "grow_old", "grow_new", []),
    ("shrink", "small_old", "shrink_new", []),
    # Many small windows of a larger decode, for the progress counter.
    ("many_windows", "many_old", "many_new", ["-W", "16384"]),
    # Refused by the decoder.
    ("djw", "small_old", "small_new", ["-S", "djw"]),
    ("fgk", "small_old", "small_new", ["-S", "fgk"]),
    ("external_compression", "small_old", "small_new", ["-A=new.gz/G/old.gz/G"]),
    # Small, for the byte-by-byte corruption test.
    ("tiny", "tiny_old", "tiny_new", []),
]


def window_count(patch):
    out = subprocess.run(["xdelta3", "printhdrs", patch], check=True, capture_output=True, text=True).stdout
    return sum(1 for line in out.splitlines() if line.startswith("VCDIFF window number:"))


def main():
    outdir = sys.argv[1]
    with open(__file__, "rb") as f:
        version = hashlib.sha256(f.read()).hexdigest()
    stamp = os.path.join(outdir, "stamp")
    if os.path.exists(stamp) and open(stamp).read() == version:
        return
    shutil.rmtree(outdir, ignore_errors=True)
    os.makedirs(outdir)
    for name, data in inputs().items():
        with open(os.path.join(outdir, name + ".bin"), "wb") as f:
            f.write(data)
    manifest = []
    for name, source, target, options in CASES:
        patch = os.path.join(outdir, name + ".patch")
        command = ["xdelta3", "-e", "-f"] + options
        if source is not None:
            command += ["-s", os.path.join(outdir, source + ".bin")]
        subprocess.run(command + [os.path.join(outdir, target + ".bin"), patch], check=True)
        source_file = source + ".bin" if source is not None else "-"
        manifest.append("%s %d %s %s\n" % (name, window_count(patch), source_file, target + ".bin"))
    with open(os.path.join(outdir, "cases.txt"), "w") as f:
        f.writelines(manifest)
    with open(stamp, "w") as f:
        f.write(version)


if __name__ == "__main__":
    main()
