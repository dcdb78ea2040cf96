#!/usr/bin/env python3
"""Every name a run reads, writes or deletes, planted as something hostile.

    tests/scripts/hostile-names-test.py SETUP_CLI DECODER_LIBRARY DEMO_DIR [--only TEXT]

For each name of the table below (the archives, the working names beside
them, the run record, setup-restore and its files, the workspace names
beside the program, the log and its rotation, the patch set's entries) and
each kind of item that name can be made (a dangling link, a link to a file
outside, a link to a folder outside, a FIFO, a link to /dev/zero, a hard link
to a file outside where that matters), setup-cli is run as a child process
with a deadline of its own on a fresh copy of the demo, and:

  - the run ends within the deadline (a FIFO or /dev/zero must never block
    or be read to an end that never comes), with exit status 0 or 1 (no
    crash, no sanitizer report);
  - a snapshot of a folder outside (names, kinds, bytes, modes, link
    targets) is unchanged, and nothing was created outside;
  - no archive of the game ends as a link, and the planted item is still
    what was planted (never written through, replaced or deleted);
  - a planted item at a working name in the game folder stops the run with
    the message for names in the way, naming it.

POSIX only (links and FIFOs made with the system calls). Prints one line per
failed case and a summary; exit status 1 when any case failed.
"""
import hashlib
import os
import shutil
import stat
import subprocess
import sys
import tempfile

# Seconds per run (a sanitizer build runs the demo in a few); HOSTILE_DEADLINE
# sets another.
DEADLINE = int(os.environ.get("HOSTILE_DEADLINE", "120"))

ARCHIVES = ["00audio.rcf", "01audio.rcf", "movies.rcf", "art.rcf", "00woi.rcf", "01woi.rcf", "02woi.rcf", "03woi.rcf"]
NAME_TAKEN = "游戏文件夹中已有文件"

# (where, name, run, must stop with NAME_TAKEN): `where` is "game", "dist" or
# "installed" (the game after an installation: setup-restore is there);
# `run` the command line after setup-cli's options.
NAMES = [
    ("game", "00audio.rcf", "install", False),
    ("game", "art.rcf", "install", False),
    ("game", "01woi.rcf", "install", False),
    ("game", "00audio.rcf.new", "install", True),
    ("game", "movies.rcf.new", "install", True),
    ("game", "art.rcf.new", "install", True),
    ("game", "art.rcf.ready", "install", True),
    ("game", "setup.record", "install", True),
    ("game", "setup.record.new", "install", True),
    ("game", "setup-restore", "install", True),
    ("game", "art.rcf.new", "check", False),
    ("installed", "setup-restore", "restore", False),
    ("installed", "setup-restore/manifest.txt", "restore", False),
    ("installed", "setup-restore/art.patch", "restore", False),
    ("installed", "setup-restore/00audio.patch", "restore", False),
    ("installed", "setup-restore/setup-restore.marker", "restore", False),
    ("installed", "setup-restore/manifest.txt.new", "restore", True),
    ("installed", "setup-restore/art.patch.new", "restore", True),
    ("installed", "00audio.rcf.new", "restore", True),
    ("installed", "setup-restore/art.patch", "check", False),
    ("installed", "setup-restore/manifest.txt", "check", False),
    ("dist", "temp", "install", False),
    ("dist", "temp2", "install", False),
    ("dist", "setup-log.txt", "install", False),
    ("dist", "setup-log.txt.new", "install", False),
    ("dist", "patch/00audio.patch", "install", False),
    ("dist", "patch/manifest.txt", "install", False),
    ("dist", "patch/art/ENTRY", "install", False),
]

KINDS = ["dangling", "file-link", "folder-link", "fifo", "dev-zero", "hard-link"]


def snapshot(root):
    """Every item below root: kind, bytes' digest, mode, link target."""
    items = {}
    for folder, dirs, files in os.walk(root, followlinks=False):
        for name in dirs + files:
            path = os.path.join(folder, name)
            st = os.lstat(path)
            rel = os.path.relpath(path, root)
            if stat.S_ISLNK(st.st_mode):
                items[rel] = ("link", os.readlink(path))
            elif stat.S_ISREG(st.st_mode):
                with open(path, "rb") as f:
                    items[rel] = ("file", hashlib.sha256(f.read()).hexdigest(), stat.S_IMODE(st.st_mode), st.st_size)
            else:
                items[rel] = ("other", stat.S_IFMT(st.st_mode), stat.S_IMODE(st.st_mode))
    return items


def planted_state(path):
    try:
        st = os.lstat(path)
    except FileNotFoundError:
        return None
    if stat.S_ISLNK(st.st_mode):
        return ("link", os.readlink(path))
    if stat.S_ISFIFO(st.st_mode):
        return ("fifo",)
    if stat.S_ISREG(st.st_mode):
        return ("file", st.st_ino)
    return ("other", stat.S_IFMT(st.st_mode))


class Harness:
    def __init__(self, cli, decoder, demo):
        self.cli, self.decoder, self.demo = cli, decoder, demo
        self.base = tempfile.mkdtemp(prefix="hostile-names.")
        self.installed = os.path.join(self.base, "installed-template")
        self.entry = sorted(e for e in os.listdir(os.path.join(demo, "dist", "patch", "art")))[0]
        self.failures = 0
        self.cases = 0

    def fresh(self, where):
        work = os.path.join(self.base, "case")
        if os.path.exists(work):
            for folder, dirs, files in os.walk(work):
                for d in dirs:
                    os.chmod(os.path.join(folder, d), 0o755)
            shutil.rmtree(work)
        os.makedirs(work)
        dist = os.path.join(work, "dist")
        os.makedirs(dist)
        for f in (self.cli, self.decoder):
            shutil.copy(f, dist)
        shutil.copytree(os.path.join(self.demo, "dist", "patch"), os.path.join(dist, "patch"))
        game_source = self.installed if where == "installed" else os.path.join(self.demo, "game")
        shutil.copytree(game_source, os.path.join(work, "game"), symlinks=True)
        outside = os.path.join(work, "outside")
        os.makedirs(os.path.join(outside, "folder"))
        with open(os.path.join(outside, "file.txt"), "wb") as f:
            f.write(b"a file of someone else's\n" * 100)
        ro = os.path.join(outside, "read-only.txt")
        with open(ro, "wb") as f:
            f.write(b"read-only, someone else's\n")
        os.chmod(ro, 0o444)
        # A folder that looks like a workspace and like restore data.
        for name in ("setup-workspace.lock", "setup-restore.marker", "00000001", "save1.dat", "manifest.txt"):
            with open(os.path.join(outside, "folder", name), "wb") as f:
                f.write(b"someone else's " + name.encode() + b"\n")
        return work

    def make_installed_template(self):
        work = self.fresh("game")
        code, out = self.run(work, "install")
        if code != 0:
            sys.exit("hostile-names-test: the plain installation failed: " + out[-2000:])
        shutil.copytree(os.path.join(work, "game"), self.installed, symlinks=True)

    def run(self, work, what):
        dist = os.path.join(work, "dist")
        game = os.path.join(work, "game")
        args = {"install": [], "restore": ["--restore"], "check": ["--check"]}[what]
        cmd = [os.path.join(dist, os.path.basename(self.cli)), "--skip-space-check"] + args + [game]
        env = dict(os.environ, ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:exitcode=97")
        try:
            done = subprocess.run(cmd, cwd=dist, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=DEADLINE, env=env)
        except subprocess.TimeoutExpired:
            return None, "no end within %d s" % DEADLINE
        return done.returncode, done.stdout.decode("utf-8", "replace")

    def plant(self, work, where, name, kind):
        """Makes `name` the hostile item; False when the kind does not apply."""
        folder = os.path.join(work, "dist" if where == "dist" else "game")
        name = name.replace("ENTRY", self.entry)
        path = os.path.join(folder, name)
        outside = os.path.join(work, "outside")
        exists = os.path.lexists(path)
        is_folder = os.path.isdir(path) and not os.path.islink(path)
        if kind == "hard-link":
            # Where it matters: a file of the run's that someone else's file shares.
            if not exists or is_folder:
                return False
            os.remove(path)
            os.link(os.path.join(outside, "read-only.txt"), path)
            return path
        if is_folder:
            shutil.rmtree(path)
        elif exists:
            os.remove(path)
        if kind == "dangling":
            os.symlink(os.path.join(outside, "folder", "made-through-a-link"), path)
        elif kind == "file-link":
            os.symlink(os.path.join(outside, "read-only.txt" if name.endswith(".rcf") else "file.txt"), path)
        elif kind == "folder-link":
            os.symlink(os.path.join(outside, "folder"), path)
        elif kind == "fifo":
            os.mkfifo(path)
        elif kind == "dev-zero":
            os.symlink("/dev/zero", path)
        return path

    def case(self, where, name, what, stops, kind):
        label = "%s %s %s (%s)" % (what, where, name, kind)
        work = self.fresh(where)
        planted = self.plant(work, where, name, kind)
        if not planted:
            return
        self.cases += 1
        outside = os.path.join(work, "outside")
        before_outside = snapshot(outside)
        before_planted = planted_state(planted)
        code, out = self.run(work, what)
        problems = []
        if code is None:
            problems.append(out)
        elif code not in (0, 1):
            problems.append("exit status %d: %s" % (code, out[-1500:]))
        after_outside = snapshot(outside)
        if after_outside != before_outside:
            changed = sorted(k for k in set(after_outside) | set(before_outside)
                             if after_outside.get(k) != before_outside.get(k))
            problems.append("the folder outside changed: " + ", ".join(changed))
        game = os.path.join(work, "game")
        for archive in ARCHIVES:
            path = os.path.join(game, archive)
            if os.path.islink(path) and path != planted:
                problems.append(archive + " ended as a link")
        if planted_state(planted) != before_planted and kind != "hard-link":
            problems.append("the planted item was changed or removed")
        if stops and code == 1 and NAME_TAKEN not in out:
            problems.append("stopped without the message for names in the way: " + out[-600:])
        if stops and code == 0 and kind != "hard-link":
            problems.append("completed through a planted item")
        if problems:
            self.failures += 1
            print("FAILED: %s: %s" % (label, "; ".join(problems)))

    def all(self, only):
        self.make_installed_template()
        for where, name, what, stops in NAMES:
            for kind in KINDS:
                if only and only not in "%s %s %s %s" % (where, name, what, kind):
                    continue
                self.case(where, name, what, stops, kind)
        print("%d cases, %d failed" % (self.cases, self.failures))
        shutil.rmtree(self.base, ignore_errors=True)
        return self.failures == 0


def main():
    args = sys.argv[1:]
    only = None
    if "--only" in args:
        i = args.index("--only")
        only = args[i + 1]
        del args[i:i + 2]
    if len(args) != 3:
        sys.exit(__doc__)
    return 0 if Harness(*[os.path.abspath(a) for a in args]).all(only) else 1


if __name__ == "__main__":
    sys.exit(main())
