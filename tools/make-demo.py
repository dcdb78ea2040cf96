#!/usr/bin/env python3
"""Writes a demo game folder, its patch distribution and the expected result.

    tools/make-demo.py OUT_DIR [--medium | --large | --small-entries | --awkward] [--seed N] [--second-release]
                       [--second-build]

OUT_DIR/game/      the eight archives of an installed game
OUT_DIR/dist/      the distribution folder without the program: patch/...
OUT_DIR/expected/  the game folder as a complete installation leaves it
OUT_DIR/demo.json  counts and sizes, for checking the progress counters

With --second-release also a later release of the same translation, for the
same original game: OUT_DIR/dist2/ and OUT_DIR/expected2/. It changes
00audio, 01audio and art.rcf (other entries) differently and leaves movies
as the first release makes it.

With --second-build also a second build of the same game, as a store update
makes it, and its translation: OUT_DIR/game-b/ and OUT_DIR/translated-b/
(inputs for make-patch --build). 01audio.rcf is new, and so are four entries
of art.rcf: three the translation leaves alone and one it delta-patches;
the rest, and every other change of the translation, as in the first build.
translated-b's art.rcf is laid out as the build's own, not as the installer
rebuilds it.

The expected folder is computed here, independently of the installer, from
the archive layout rules: the three delta archives become the new files the
patches were made from, "art.rcf" is rebuilt from the workspace the art
phase builds, and the four auxiliary archives stay as they are.

Small by default (a few hundred art entries, a few seconds); --large writes
an "art.rcf" of about 1 GiB with about 20,000 entries and 200 patch files,
for the art-phase benchmark; --small-entries an "art.rcf" of 20,000 entries
mostly under 4 KiB, where the cost per entry shows most (install benchmark);
--awkward a small "art.rcf" whose directory is as odd as the format allows
(ids shared by several records, records sharing or overlapping their data,
wide gaps or none, unsorted offsets) with a patch set to match (a plain file
and a delta patch for one entry, names with 0x and suffixes, a delta patch
for an id several records share); its shape varies with the seed. The same
seed gives the same bytes.

Needs python3 (standard library only) and xdelta3.
"""

import argparse
import json
import math
import os
import random
import shutil
import struct
import subprocess
import sys
import zlib

DELTA_ARCHIVES = ["00audio", "01audio", "movies"]

COUNT_OFFSET = 56
DIRECTORY_OFFSET = 60
RECORD = struct.Struct("<III")
COMPRESSED_HEADER = 16
REBUILD_LEVEL = 9  # the installer packs patched contents at zlib level 9
CHUNK = 1 << 20
MANIFEST = "demo.json"


class Config:
    def __init__(self, mode):
        self.mode = mode
        if mode == "medium":
            # A run that lasts a few seconds: progress that a person (or a
            # screenshot) can see move, and moments to interrupt it.
            self.entries = 3000
            self.art_target = 96 << 20
            self.size_range = (32, 96 << 10)
            self.big_share = 0.01
            self.big_range = (256 << 10, 2 << 20)
            self.gap_max = 64
            self.lead_gap = (1, 4000)
            self.tail = (16 << 10, 32 << 10)
            self.plain = 40
            self.plain_on_compressed = 2
            self.delta = 40
            self.delta_sizes = {"00audio": 48 << 20, "01audio": 32 << 20, "movies": 96 << 20}
            self.store_level = 1
            self.pool = 4 << 20
        elif mode in ("large", "small-entries"):
            self.entries = 20000
            self.art_target = 1 << 30          # stored bytes of art.rcf, roughly
            self.size_range = (32, 160 << 10)  # most entries, log-uniform
            self.big_share = 0.01              # entries of 512 KiB .. 4 MiB
            self.big_range = (512 << 10, 4 << 20)
            self.gap_max = 64
            self.lead_gap = (1, 4000)
            self.tail = (64 << 10, 128 << 10)
            self.plain = 97
            self.plain_on_compressed = 3
            self.delta = 98
            self.delta_sizes = {"00audio": 24 << 20, "01audio": 16 << 20, "movies": 40 << 20}
            self.store_level = 1               # the game's own packing; any level unpacks
            self.pool = 8 << 20
            if mode == "small-entries":
                # Where the cost per entry shows most: mostly under 4 KiB,
                # a few of 16 KiB .. 1 MiB, no scaling to a target size.
                self.art_target = None
                self.size_range = (32, 4096)
                self.big_range = (16 << 10, 1 << 20)
        else:
            self.entries = 300
            self.art_target = None
            self.size_range = (1, 24 << 10)
            self.big_share = 0.0
            self.big_range = None
            self.gap_max = 1000
            self.lead_gap = (1, 300)
            self.tail = (2000, 4000)
            self.plain = 12
            self.plain_on_compressed = 1
            self.delta = 8
            self.delta_sizes = {"00audio": 384 << 10, "01audio": 256 << 10, "movies": 2 << 20}
            self.store_level = 6
            self.pool = 1 << 20
        self.awkward = mode == "awkward"
        if self.awkward:
            self.entries = 120
            self.plain = 8
            self.delta = 6
            self.delta_sizes = {"00audio": 64 << 10, "01audio": 32 << 10, "movies": 128 << 10}


class DataSource:
    """Semi-compressible bytes: runs of a token text (zlib packs it about 2:1)
    mixed with random runs. Every output is made of slices of two pools, so
    a gigabyte costs no more than the copying."""

    def __init__(self, rng, pool_size):
        self.rng = rng
        vocabulary = [rng.randbytes(rng.randint(3, 12)) for _ in range(2048)]
        text = b"".join(rng.choices(vocabulary, k=pool_size // 7 + 1))
        self.text = text[:pool_size]
        self.noise = rng.randbytes(pool_size)

    def make(self, n):
        rng = self.rng
        parts = []
        left = n
        while left > 0:
            piece = min(left, rng.randint(64, 32 << 10))
            pool = self.noise if rng.random() < 0.25 else self.text
            start = rng.randrange(len(pool) - piece + 1)
            parts.append(pool[start:start + piece])
            left -= piece
        return plain_start(b"".join(parts))

    def mutate(self, data, edits):
        """Copies `data` with a few ranges replaced, inserted or deleted."""
        rng = self.rng
        cuts = sorted(rng.randrange(len(data) + 1) for _ in range(edits))
        parts = []
        at = 0
        for cut in cuts:
            if cut < at:
                continue
            parts.append(data[at:cut])
            drop = rng.choice([0, rng.randint(1, 512), rng.randint(1, 8192)])
            insert = rng.choice([0, rng.randint(1, 512), rng.randint(1, 8192)])
            parts.append(self.make(insert))
            at = min(len(data), cut + drop)
        parts.append(data[at:])
        out = b"".join(parts)
        return plain_start(out if out else self.make(64))


def plain_start(data):
    # xdelta3 would first decompress an input that starts with a gzip, bzip2,
    # compress or xz signature; the decoder refuses such patches.
    if data[:1] in (b"\x1f", b"\xfd") or data[:3] == b"BZh":
        return b"\x00" + data[1:]
    return data


def u32(value):
    return struct.pack("<I", value)


def log_uniform(rng, low, high):
    return int(math.exp(rng.uniform(math.log(max(low, 1)), math.log(high))))


def block_length(length):
    return (length & ~0xFF) + 256


def id_of_name(name):
    """A workspace file name read as an entry id: leading hex digits after an
    optional 0x; 0 without digits; 0xFFFFFFFF beyond 32 bits."""
    hexdigits = "0123456789abcdefABCDEF"
    i = 2 if len(name) > 2 and name[:2] in ("0x", "0X") and name[2] in hexdigits else 0
    value = 0
    while i < len(name) and name[i] in hexdigits:
        value = value * 16 + int(name[i], 16)
        if value > 0xFFFFFFFF:
            return 0xFFFFFFFF
        i += 1
    return value


def listing_key(name):
    # ASCII letters upper-cased, compared as UTF-16 code units; names equal
    # under that key keep a fixed order by their own code units.
    upper = "".join(chr(ord(c) - 32) if "a" <= c <= "z" else c for c in name)
    return (upper.encode("utf-16-be"), name.encode("utf-16-be"))


def write_archive(path, records, header=None):
    """A small archive: records (id, data) back to back behind the directory."""
    header = header if header is not None else bytes(56)
    offset = DIRECTORY_OFFSET + RECORD.size * len(records)
    directory = bytearray()
    for rid, data in records:
        directory += RECORD.pack(rid, offset, len(data))
        offset += len(data)
    with open(path, "wb") as f:
        f.write(header + u32(len(records)) + bytes(directory))
        for _, data in records:
            f.write(data)


def copy_range(src, offset, count, dst):
    src.seek(offset)
    while count > 0:
        chunk = src.read(min(count, CHUNK))
        if not chunk:
            raise RuntimeError("archive ends early")
        dst.write(chunk)
        count -= len(chunk)


def xdelta(work, old, new, patch):
    """xdelta3 -e -s OLD NEW PATCH with its defaults. Run in the work folder
    with short names, since the patch records the names it was given."""
    with open(os.path.join(work, "old"), "wb") as f:
        f.write(old)
    with open(os.path.join(work, "new"), "wb") as f:
        f.write(new)
    out = os.path.join(work, "patch")
    if os.path.exists(out):
        os.remove(out)
    subprocess.run(["xdelta3", "-e", "-s", "old", "new", "patch"], cwd=work, check=True)
    shutil.move(out, patch)


# ---------------------------------------------------------------- art.rcf

def plan_art(cfg, rng, src):
    """Entries in directory order: id, compressed or not, content length."""
    n = cfg.entries
    ids = set()
    fixed = [0x0000ABCD, 0xFFFFFFFF, 0x00000001, 0xDEADBEEF]
    for i in fixed:
        ids.add(i)
    while len(ids) < n - 2:  # two ids are used twice
        v = rng.getrandbits(32)
        if v != 0:  # a workspace name without hex digits reads as id 0
            ids.add(v)
    ids = list(ids)
    rng.shuffle(ids)
    # Two pairs of records sharing an id, at separate directory places.
    shared = {ids[5], ids[17]}
    ids.append(ids[5])
    ids.insert(len(ids) // 2, ids[17])

    entries = [{"id": v, "compressed": False} for v in ids]
    candidates = [i for i, e in enumerate(entries) if e["id"] not in shared]
    for i in rng.sample(candidates, n // 3):
        entries[i]["compressed"] = True
    if cfg.awkward:
        # Ids that three, four and two records share, anywhere in the
        # directory; and one whose last record is stored compressed (a delta
        # patch applies to that record's data).
        for k, times in ((30, 3), (40, 4), (50, 2)):
            for _ in range(times - 1):
                entries.insert(rng.randrange(len(entries) + 1), {"id": entries[k]["id"], "compressed": False})
        entries.append({"id": entries[60]["id"], "compressed": True, "shared_last": True})

    low, high = cfg.size_range
    for e in entries:
        if cfg.big_range and rng.random() < cfg.big_share:
            e["length"] = log_uniform(rng, *cfg.big_range)
        else:
            e["length"] = log_uniform(rng, low, high)
        if e["compressed"]:
            e["length"] = max(e["length"], 64)
    # Lengths around the block boundaries.
    plain = [e for e in entries if not e["compressed"] and e["id"] not in shared]
    for e, length in zip(rng.sample(plain, 9), [0, 1, 255, 256, 257, 300, 511, 512, 4096]):
        e["length"] = length

    if cfg.art_target:
        # Scale so that the stored bytes come near the target size.
        sample = src.make(2 << 20)
        ratio = len(sample) / len(zlib.compress(sample, cfg.store_level))
        estimate = sum(e["length"] / ratio if e["compressed"] else e["length"] for e in entries)
        estimate += n * (cfg.gap_max / 2 + COMPRESSED_HEADER / 3)
        scale = cfg.art_target / estimate
        for e in entries:
            if e["length"] > 512:
                e["length"] = int(e["length"] * scale)
    return entries


def write_art(cfg, rng, src, entries, path):
    """Writes art.rcf: arbitrary header and gap bytes, data in an order of its
    own with gaps between entries, a trailing tail. Fills offset and size."""
    n = len(entries)
    order = list(range(n))
    rng.shuffle(order)
    if order[0] == 0:  # the first data offset is not the first record's
        order[0], order[1] = order[1], order[0]
    directory_end = DIRECTORY_OFFSET + RECORD.size * n
    with open(path, "wb") as f:
        f.write(rng.randbytes(56) + u32(n) + bytes(RECORD.size * n))
        f.write(rng.randbytes(rng.randint(*cfg.lead_gap)))
        position = f.tell()
        for i in order:
            e = entries[i]
            gap = rng.choice([0, rng.randint(1, cfg.gap_max)])
            f.write(rng.randbytes(gap))
            position += gap
            content = src.make(e["length"])
            if e["compressed"]:
                stored = (rng.randbytes(8) + u32(len(content)) + rng.randbytes(4)
                          + zlib.compress(content, cfg.store_level))
            else:
                stored = content
            f.write(stored)
            e["offset"], e["size"] = position, len(stored)
            position += len(stored)
        f.write(rng.randbytes(rng.randint(*cfg.tail)))
        if cfg.awkward:
            # Records that point at another record's data, or into it.
            plain = [e for e in entries if not e["compressed"]]
            for a, b in zip(rng.sample(plain, 4), rng.sample(plain, 4)):
                a["offset"], a["size"] = b["offset"], b["size"]
            c, d = rng.sample(plain, 2)
            cut = d["size"] // 3
            c["offset"], c["size"] = d["offset"] + cut, d["size"] - cut
        f.seek(DIRECTORY_OFFSET)
        f.write(b"".join(RECORD.pack(e["id"], e["offset"], e["size"]) for e in entries))
    assert min(e["offset"] for e in entries) >= directory_end


def read_stored(archive, entry):
    archive.seek(entry["offset"])
    return archive.read(entry["size"])


def make_art_patches(cfg, rng, src, entries, game_art, patch_dir, work):
    """Writes patch/art. Returns {workspace name: ("file", path) or ("bytes", data)}
    for what the merge puts into the workspace."""
    os.makedirs(patch_dir)
    by_id = {}
    for e in entries:
        by_id[e["id"]] = e  # the last record of an id is the one that counts
    counts = {}
    for e in entries:
        counts[e["id"]] = counts.get(e["id"], 0) + 1
    shared = [v for v, c in counts.items() if c > 1]
    unique_plain = [e for e in entries if not e["compressed"] and counts[e["id"]] == 1]
    # Delta patches apply to the last record of an id.
    unique_packed = [e for e in entries if e["compressed"] and by_id[e["id"]] is e]

    merged = {}
    largest_new = 0
    # Plain replacements, one of them for an id two records share.
    chosen = rng.sample(unique_plain, cfg.plain + 1)
    suffixed = chosen.pop()
    targets = chosen[:-1] + [by_id[shared[0]]]
    special = [0, 256, 300, 1]  # an empty entry, and lengths around a block boundary
    for k, e in enumerate(targets):
        length = special[k] if k < len(special) else max(0, int(e["size"] * rng.uniform(0.5, 1.6)))
        name = "%08X" % e["id"]
        path = os.path.join(patch_dir, name)
        with open(path, "wb") as f:
            f.write(src.make(length))
        merged[name] = ("file", path)

    packed = rng.sample(unique_packed, cfg.delta + cfg.plain_on_compressed)
    if cfg.awkward:
        last = [e for e in unique_packed if e.get("shared_last")][0]
        if last not in packed[:cfg.delta]:
            packed = [last] + [e for e in packed if e is not last][:len(packed) - 1]
    # Plain files for compressed entries: stored as they are, never packed.
    for e in packed[cfg.delta:]:
        name = "%08X" % e["id"]
        path = os.path.join(patch_dir, name)
        with open(path, "wb") as f:
            f.write(src.make(rng.randint(100, 20000)))
        merged[name] = ("file", path)

    # Delta patches of the contents of compressed entries.
    with open(game_art, "rb") as archive:
        for e in packed[:cfg.delta]:
            stored = read_stored(archive, e)
            old = zlib.decompress(stored[COMPRESSED_HEADER:])
            assert len(old) == struct.unpack_from("<I", stored, 8)[0]
            new = src.mutate(old, rng.randint(1, 6))
            largest_new = max(largest_new, len(new), len(old))
            name = "%08X" % e["id"]
            xdelta(work, old, new, os.path.join(patch_dir, name + ".compress"))
            rebuilt = stored[:8] + u32(len(new)) + stored[12:16] + zlib.compress(new, REBUILD_LEVEL)
            merged[name] = ("bytes", rebuilt)

    if cfg.awkward:
        largest_new = max(largest_new, awkward_patches(cfg, rng, src, entries, by_id, packed, game_art, patch_dir, work, merged))

    # A file that shares an entry's id behind a suffix: both are written back,
    # the later listed one ("...DDS" after the bare id) is the entry's data.
    name = "%08X.dds" % suffixed["id"]
    path = os.path.join(patch_dir, name)
    with open(path, "wb") as f:
        f.write(src.make(rng.randint(1000, 5000)))
    merged[name] = ("file", path)

    # A file that is no entry's: copied into the workspace, skipped when written back.
    name = "readme-extra.txt"
    path = os.path.join(patch_dir, name)
    with open(path, "wb") as f:
        f.write(b"Extra file of the demo patch set; no entry has its name.\r\n")
    merged[name] = ("file", path)

    # A subfolder: neither counted nor entered.
    os.makedirs(os.path.join(patch_dir, "notes"))
    with open(os.path.join(patch_dir, "notes", "00000001"), "wb") as f:
        f.write(b"not a patch file\r\n")
    return merged, len(targets) + cfg.plain_on_compressed, cfg.delta, largest_new


def awkward_patches(cfg, rng, src, entries, by_id, packed, game_art, patch_dir, work, merged):
    """A plain file and a delta patch for one compressed entry (the patch
    applies to the plain file's content), a name with 0x before the id, and
    a name whose extension is compress in capitals. Returns the largest
    content."""
    taken = {e["id"] for e in packed} | {id_of_name(n) for n in merged}
    free = [e for e in entries if e["compressed"] and by_id[e["id"]] is e and e["id"] not in taken]
    e = rng.choice(free)
    name = "%08X" % e["id"]
    first, second = src.make(rng.randint(200, 9000)), None
    plain = rng.randbytes(8) + u32(len(first)) + rng.randbytes(4) + zlib.compress(first, 6)
    with open(os.path.join(patch_dir, name), "wb") as f:
        f.write(plain)
    second = src.mutate(first, 3)
    xdelta(work, first, second, os.path.join(patch_dir, name + ".compress"))
    merged[name] = ("bytes", plain[:8] + u32(len(second)) + plain[12:16] + zlib.compress(second, REBUILD_LEVEL))

    # "0x00000001" reads as the id 1 and is listed after "00000001": it wins.
    name = "0x00000001"
    with open(os.path.join(patch_dir, name), "wb") as f:
        f.write(src.make(rng.randint(1, 700)))
    merged[name] = ("file", os.path.join(patch_dir, name))

    # Not a delta patch: a plain file listed after the entry's own name.
    other = rng.choice([x for x in entries if x["id"] not in taken and x is not e and by_id[x["id"]] is x])
    name = "%08X.COMPRESS" % other["id"]
    with open(os.path.join(patch_dir, name), "wb") as f:
        f.write(src.make(rng.randint(1, 3000)))
    merged[name] = ("file", os.path.join(patch_dir, name))
    return max(len(first), len(second))


def write_expected_art(entries, game_art, merged, path):
    """The rebuilt archive: workspace files in listing order, one block each
    from the first data offset, records pointed at their blocks."""
    workspace = {}
    for e in entries:  # stage 1: a later record of the same id overwrites
        workspace["%08X" % e["id"]] = ("archive", e)
    workspace.update(merged)  # stage 2
    index = {}
    for i, e in enumerate(entries):
        index[e["id"]] = i

    records = [[e["id"], e["offset"], e["size"]] for e in entries]
    placed = [False] * len(entries)
    first = min(e["offset"] for e in entries)
    old_length = os.path.getsize(game_art)
    skipped = 0
    with open(game_art, "rb") as old, open(path, "wb") as out:
        copy_range(old, 0, first, out)
        position = first
        for name in sorted(workspace, key=listing_key):
            rid = id_of_name(name)
            if rid not in index:
                skipped += 1
                continue
            kind, what = workspace[name]
            if kind == "archive":
                length = what["size"]
                copy_range(old, what["offset"], length, out)
            elif kind == "file":
                length = os.path.getsize(what)
                with open(what, "rb") as f:
                    copy_range(f, 0, length, out)
            else:
                length = len(what)
                out.write(what)
            block = block_length(length)
            out.write(bytes(block - length))
            records[index[rid]][1:] = [position, length]
            placed[index[rid]] = True
            position += block
        for i, e in enumerate(entries):
            if not placed[i]:  # shares the block of the record its id is indexed under
                records[i][1:] = records[index[e["id"]]][1:]
        if position < old_length:
            copy_range(old, position, old_length - position, out)
        out.seek(DIRECTORY_OFFSET)
        out.write(b"".join(RECORD.pack(*r) for r in records))
    assert position <= 0xFFFFFFFF
    return {
        "workspace_files": len(workspace),
        "skipped_files": skipped,
        "data_end": position,
        "grows": position > old_length,
    }


# ---------------------------------------------------------------- the rest

def make_delta_archives(cfg, rng, src, game, expected, patch_dir, work):
    sizes = {}
    for name in DELTA_ARCHIVES:
        old = src.make(cfg.delta_sizes[name])
        new = src.mutate(old, rng.randint(10, 40))
        with open(os.path.join(game, name + ".rcf"), "wb") as f:
            f.write(old)
        with open(os.path.join(expected, name + ".rcf"), "wb") as f:
            f.write(new)
        patch = os.path.join(patch_dir, name + ".patch")
        xdelta(work, old, new, patch)
        sizes[name] = {"old": len(old), "new": len(new), "patch": os.path.getsize(patch)}
    return sizes


def make_aux_archives(rng, src, game, expected, patch_dir):
    """00woi is an empty file (an edition without these archives), the others
    small archives. Patch folders: 00woi with files and a subfolder, 01woi
    with two files, none for 02woi and 03woi."""
    contents = {
        "00woi": None,
        "01woi": [(rng.getrandbits(32), src.make(rng.randint(0, 600))) for _ in range(120)],
        "02woi": [(rng.getrandbits(32), src.make(rng.randint(0, 600))) for _ in range(5)],
        "03woi": [(0x0000ABCD, b"woi")],
    }
    info = {}
    for name, records in contents.items():
        path = os.path.join(game, name + ".rcf")
        if records is None:
            open(path, "wb").close()
        else:
            write_archive(path, records, rng.randbytes(56))
        shutil.copyfile(path, os.path.join(expected, name + ".rcf"))
        info[name] = {"entries": len(records or [])}

    folder = os.path.join(patch_dir, "00woi")
    os.makedirs(os.path.join(folder, "sub"))
    for i in range(7):
        with open(os.path.join(folder, "%08X" % (0x100 + i)), "wb") as f:
            f.write(src.make(100))
    with open(os.path.join(folder, "sub", "inner.bin"), "wb") as f:
        f.write(b"not counted")
    folder = os.path.join(patch_dir, "01woi")
    os.makedirs(folder)
    for name in ("a.bin", "b.bin"):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(src.make(50))
    counts = {"00woi": 7, "01woi": 2, "02woi": 0, "03woi": 0}
    for name in info:
        info[name]["patch_files"] = counts[name]
        info[name]["probe"] = 1 if info[name]["entries"] else 0
    return info


def make_second_release(cfg, rng, src, entries, game, out, work):
    """A later release for the same original: other art entries changed, the
    first two delta archives translated anew, movies as the first release
    makes it, the auxiliary archives and their patch folders the same."""
    expected, patch = os.path.join(out, "expected2"), os.path.join(out, "dist2", "patch")
    os.makedirs(expected)
    os.makedirs(patch)
    merged = make_art_patches(cfg, rng, src, entries, os.path.join(game, "art.rcf"), os.path.join(patch, "art"), work)[0]
    write_expected_art(entries, os.path.join(game, "art.rcf"), merged, os.path.join(expected, "art.rcf"))
    for name in DELTA_ARCHIVES:
        with open(os.path.join(game, name + ".rcf"), "rb") as f:
            old = f.read()
        if name == "movies":
            with open(os.path.join(out, "expected", name + ".rcf"), "rb") as f:
                new = f.read()
        else:
            new = src.mutate(old, rng.randint(10, 40))
        with open(os.path.join(expected, name + ".rcf"), "wb") as f:
            f.write(new)
        xdelta(work, old, new, os.path.join(patch, name + ".patch"))
    for name in os.listdir(os.path.join(out, "dist", "patch")):
        if name.endswith("woi"):
            shutil.copytree(os.path.join(out, "dist", "patch", name), os.path.join(patch, name))
    for name in os.listdir(game):
        if name.endswith("woi.rcf"):
            shutil.copyfile(os.path.join(game, name), os.path.join(expected, name))


def read_directory(path):
    with open(path, "rb") as f:
        f.seek(COUNT_OFFSET)
        (count,) = struct.unpack("<I", f.read(4))
        return [RECORD.unpack(f.read(RECORD.size)) for _ in range(count)]


def replace_entries(path, replacements):
    """Gives the records of the ids in `replacements` new stored bytes,
    appended at the end of the archive."""
    records = read_directory(path)
    with open(path, "r+b") as f:
        f.seek(0, os.SEEK_END)
        for i, (rid, _, _) in enumerate(records):
            if rid in replacements:
                data = replacements[rid]
                records[i] = (rid, f.tell(), len(data))
                f.write(data)
        f.seek(DIRECTORY_OFFSET)
        f.write(b"".join(RECORD.pack(*r) for r in records))


def make_second_build(rng, src, entries, out):
    """game-b/ and translated-b/: see the module's comment."""
    game, expected = os.path.join(out, "game"), os.path.join(out, "expected")
    game_b, translated_b = os.path.join(out, "game-b"), os.path.join(out, "translated-b")
    shutil.copytree(game, game_b)
    shutil.copytree(expected, translated_b)
    with open(os.path.join(game, "01audio.rcf"), "rb") as f:
        original = src.mutate(f.read(), 6)
    with open(os.path.join(game_b, "01audio.rcf"), "wb") as f:
        f.write(original)
    with open(os.path.join(translated_b, "01audio.rcf"), "wb") as f:
        f.write(src.mutate(original, rng.randint(10, 40)))

    counts = {}
    for e in entries:
        counts[e["id"]] = counts.get(e["id"], 0) + 1
    art_patches = os.listdir(os.path.join(out, "dist", "patch", "art"))
    touched = {id_of_name(n) for n in art_patches}
    delta_ids = {id_of_name(n) for n in art_patches if n.endswith(".compress")}
    untouched = [e for e in entries if not e["compressed"] and counts[e["id"]] == 1 and e["id"] not in touched]
    patched = [e for e in entries if e["compressed"] and counts[e["id"]] == 1 and e["id"] in delta_ids]
    original_b, translated = {}, {}
    for e in rng.sample(untouched, 3):
        data = src.make(max(1, e["length"]))
        original_b[e["id"]] = translated[e["id"]] = data
    e = patched[0]
    with open(os.path.join(game, "art.rcf"), "rb") as f:
        stored = read_stored(f, e)
    content = src.mutate(zlib.decompress(stored[COMPRESSED_HEADER:]), 3)
    original_b[e["id"]] = stored[:8] + u32(len(content)) + stored[12:16] + zlib.compress(content, 6)
    replace_entries(os.path.join(game_b, "art.rcf"), original_b)
    replace_entries(os.path.join(translated_b, "art.rcf"), translated)


def prepare(out):
    """OUT_DIR must be new, empty, or an earlier output of this program."""
    if os.path.isdir(out) and os.listdir(out):
        if not os.path.isfile(os.path.join(out, MANIFEST)):
            sys.exit("make-demo: %s is not empty and holds no %s; not writing there" % (out, MANIFEST))
        for sub in ("game", "dist", "expected", "work", "dist2", "expected2", "game-b", "translated-b"):
            shutil.rmtree(os.path.join(out, sub), ignore_errors=True)
        os.remove(os.path.join(out, MANIFEST))
    for sub in ("game", os.path.join("dist", "patch"), "expected", "work"):
        os.makedirs(os.path.join(out, sub), exist_ok=True)


def main():
    parser = argparse.ArgumentParser(description="Writes a demo game, its patch distribution and the expected result.")
    parser.add_argument("out", metavar="OUT_DIR")
    size = parser.add_mutually_exclusive_group()
    size.add_argument("--large", action="store_true", help="art.rcf of about 1 GiB (benchmark)")
    size.add_argument("--medium", action="store_true", help="a run of a few seconds (GUI demo, interruption tests)")
    size.add_argument("--small-entries", action="store_true", help="20,000 art entries mostly under 4 KiB (benchmark)")
    size.add_argument("--awkward", action="store_true", help="a small art.rcf with an odd directory and patch set (tests)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--second-release", action="store_true", help="also dist2/ and expected2/: a later release")
    parser.add_argument("--second-build", action="store_true",
                        help="also game-b/ and translated-b/: a second build of the game (a store update) and its translation")
    args = parser.parse_args()
    if shutil.which("xdelta3") is None:
        sys.exit("make-demo: xdelta3 is missing (scripts/setup.sh installs it)")

    cfg = Config("large" if args.large else "medium" if args.medium else
                 "small-entries" if args.small_entries else "awkward" if args.awkward else "small")
    out = args.out
    prepare(out)
    game = os.path.join(out, "game")
    expected = os.path.join(out, "expected")
    patch = os.path.join(out, "dist", "patch")
    work = os.path.join(out, "work")

    rng = random.Random(args.seed)
    src = DataSource(rng, cfg.pool)
    if cfg.awkward:
        # No gaps (the rebuilt archive grows) or wide ones (its old tail stays).
        cfg.gap_max = rng.choice([1, 16, 5000])
        cfg.tail = rng.choice([(0, 0), (1, 300), (2000, 4000)])

    entries = plan_art(cfg, rng, src)
    game_art = os.path.join(game, "art.rcf")
    write_art(cfg, rng, src, entries, game_art)
    merged, plain, delta, largest_new = make_art_patches(cfg, rng, src, entries, game_art, os.path.join(patch, "art"), work)
    rebuilt = write_expected_art(entries, game_art, merged, os.path.join(expected, "art.rcf"))

    deltas = make_delta_archives(cfg, rng, src, game, expected, patch, work)
    aux = make_aux_archives(rng, src, game, expected, patch)
    if args.second_release:
        make_second_release(cfg, rng, src, entries, game, out, work)
    if args.second_build:
        make_second_build(rng, src, entries, out)
    shutil.rmtree(work)

    n = len(entries)
    art_patch = os.path.join(patch, "art")
    patch_files = sum(os.path.isfile(os.path.join(art_patch, f)) for f in os.listdir(art_patch))
    contents = []
    with open(game_art, "rb") as f:
        for e in entries:
            if e["compressed"]:
                f.seek(e["offset"] + 8)
                contents.append(struct.unpack("<I", f.read(4))[0])
    # What the art phase holds at once for one patch file: a plain file, or a
    # delta patch's old and new contents and its packed entry.
    largest_prepared = max([os.path.getsize(w) if k == "file" else len(w) for k, w in merged.values()] + [largest_new])
    manifest = {
        "mode": cfg.mode,
        "seed": args.seed,
        "art": {
            "entries": n,
            "distinct_ids": len({e["id"] for e in entries}),
            "compressed_entries": sum(e["compressed"] for e in entries),
            "patch_files": patch_files,
            "plain_patches": patch_files - delta,
            "delta_patches": delta,
            "plain_replacements": plain,
            # nTotal as the merge sets it, and the art count when it returns:
            # every workspace file counts 1 when written back, also one that
            # no record takes.
            "total": 2 * n + 10 * patch_files,
            "final_count": n + 10 * patch_files + rebuilt["workspace_files"],
            "workspace_files": rebuilt["workspace_files"],
            "skipped_files": rebuilt["skipped_files"],
            "first_data_offset": min(e["offset"] for e in entries),
            "archive_bytes": os.path.getsize(game_art),
            "expected_bytes": os.path.getsize(os.path.join(expected, "art.rcf")),
            "data_end": rebuilt["data_end"],
            "grows": rebuilt["grows"],
            "largest_entry": max(e["size"] for e in entries),
            "largest_prepared": largest_prepared,
            # the largest content a compressed entry has before or after its patch
            "largest_content": max(contents + [largest_new]),
        },
        "delta": deltas,
        "aux": aux,
    }
    with open(os.path.join(out, MANIFEST), "w") as f:
        json.dump(manifest, f, indent=2, sort_keys=True)
        f.write("\n")


if __name__ == "__main__":
    main()
