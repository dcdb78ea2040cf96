#!/usr/bin/env python3
"""Checks a game folder after an installation, for the script tests.

    tests/scripts/check_installed.py GAME EXPECTED ORIGINALS [--covered A,B,...] [--xdelta3 PATH]

  - every file of EXPECTED is in GAME with the same bytes, and GAME holds
    nothing else but the restore data folder "setup-restore" (which is not
    compared: EXPECTED may be another installed game);
  - the restore data covers exactly the archives named by --covered (default
    the four an installation rewrites; "" for none: then there is no
    restore data folder at all): its marker, its manifest, one patch per
    archive, each of the size and SHA-256 the manifest gives; the manifest
    says each archive is as installed now, and each patch, decoded against
    the installed archive by the standard xdelta3 program, gives the archive
    of the same name in ORIGINALS, which the manifest names too.

Exits 0 when all holds, 1 with one line per fault otherwise.
From Python: check_installed(game, expected, originals, covered=ALL) returns the
list of faults; check_restore_data(game, originals, covered=ALL) the faults of
the restore data alone.
"""

import argparse
import filecmp
import hashlib
import os
import subprocess
import sys
import tempfile

FOLDER = "setup-restore"
MARKER = "setup-restore.marker"
ALL = ["00audio.rcf", "01audio.rcf", "movies.rcf", "art.rcf"]


def digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return "%d %s" % (os.path.getsize(path), h.hexdigest())


def files(root):
    out = set()
    for folder, _, names in os.walk(root):
        for n in names:
            out.add(os.path.relpath(os.path.join(folder, n), root))
    return out


def check_installed(game, expected, originals, covered=ALL, xdelta3="xdelta3"):
    faults = []
    have = {f for f in files(game) if f.split(os.sep)[0] != FOLDER}
    want = {f for f in files(expected) if f.split(os.sep)[0] != FOLDER}
    for f in sorted(want - have):
        faults.append("missing from the game folder: " + f)
    for f in sorted(have - want):
        faults.append("not expected in the game folder: " + f)
    for f in sorted(want & have):
        if not filecmp.cmp(os.path.join(game, f), os.path.join(expected, f), shallow=False):
            faults.append("differs from the expected result: " + f)
    return faults + check_restore_data(game, originals, covered, xdelta3)


def check_restore_data(game, originals, covered=ALL, xdelta3="xdelta3", stale=()):
    """`stale`: archives whose restore data may be there too, left from an
    installation before the archive was replaced (by a store's update)."""
    faults = []
    restore = os.path.join(game, FOLDER)
    if not covered:
        if os.path.exists(restore):
            faults.append("restore data where none belongs")
        return faults
    if not os.path.isdir(restore):
        return faults + ["no restore data"]
    patches = {a: a.rsplit(".", 1)[0] + ".patch" for a in covered}
    inside = set(os.listdir(restore)) - {a.rsplit(".", 1)[0] + ".patch" for a in stale}
    if inside != {MARKER, "manifest.txt"} | set(patches.values()):
        faults.append("the restore data folder holds %s" % sorted(inside))
    archives, listed = {}, {}
    try:
        with open(os.path.join(restore, "manifest.txt"), encoding="utf-8") as m:
            for line in m:
                f = line.split()
                if f[:1] == ["archive"] and len(f) == 6:
                    archives[f[1]] = ("%s %s" % (f[2], f[3]), "%s %s" % (f[4], f[5]))
                elif f[:1] == ["file"] and len(f) == 4:
                    listed[f[1]] = "%s %s" % (f[2], f[3])
    except OSError as e:
        return faults + ["the restore data's manifest: %s" % e]
    if sorted(a for a in archives if a not in stale) != sorted(covered):
        faults.append("the restore data covers %s, not %s" % (sorted(archives), sorted(covered)))
    with tempfile.TemporaryDirectory() as scratch:
        for a in covered:
            if a not in archives:
                continue
            patch = os.path.join(restore, patches[a])
            if not os.path.exists(patch) or listed.get(patches[a]) != digest(patch):
                faults.append("restore patch %s missing or not as its manifest says" % patches[a])
                continue
            installed, original = archives[a]
            if digest(os.path.join(game, a)) != installed:
                faults.append("the restore data for %s applies to another archive than the installed one" % a)
            if digest(os.path.join(originals, a)) != original:
                faults.append("the restore data for %s names another original" % a)
            out = os.path.join(scratch, a)
            run = subprocess.run([xdelta3, "-d", "-f", "-s", os.path.join(game, a), patch, out],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            if run.returncode != 0:
                faults.append("xdelta3 -d refused the restore patch of %s: %s" % (a, run.stderr.decode(errors="replace").strip()))
            elif not filecmp.cmp(out, os.path.join(originals, a), shallow=False):
                faults.append("the restore patch of %s does not give the original back" % a)
    return faults


def main():
    p = argparse.ArgumentParser()
    p.add_argument("game")
    p.add_argument("expected")
    p.add_argument("originals")
    p.add_argument("--covered", default=",".join(ALL))
    p.add_argument("--xdelta3", default="xdelta3")
    a = p.parse_args()
    covered = [c for c in a.covered.split(",") if c]
    faults = check_installed(a.game, a.expected, a.originals, covered, a.xdelta3)
    for f in faults:
        print("check_installed: " + f)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
