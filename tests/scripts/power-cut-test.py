#!/usr/bin/env python3
"""Power cuts at every point of a run, simulated.

    tests/scripts/power-cut-test.py [--run install|update|restore|store-update] [--second-cut [records|all]]
                                    [--medium] [--build DIR] [--no-player-files] [--work DIR]

The test command runs it on the small demo, tools/power-cut-test.sh on the
medium one. The run is an installation on the original game (install), the
update of a game the first release installed to the second release
(update: a restore and an installation, two commits), or the restore of such
a game to its original (restore), or the completion of a game a store updated
after the translation was installed (store-update: a distribution of two
builds made by make-patch --build from make-demo.py --second-build; the first
build installed, then 01audio.rcf and art.rcf replaced by the second build's
originals; the run installs the second build's translation of those two and
keeps the restore data of the others). Runs setup-cli once on a generated demo under a recording file
layer (tools/power-cut/recorder.cpp, bin/librecorder.so of the build tree,
loaded with LD_PRELOAD beneath both of the program's file layers: the
framework's CFile and folder functions, and the decoder library's file I/O).
The recorder logs, in order, every operation that changes the disk: create,
write, truncate, rename, link, unlink, mkdir, rmdir, and every flush of a
file or a folder. For every point at which the power could fail, this script builds each disk state that a cut there can
leave (the model below), runs setup-cli again on it, and checks the promise:

  1. in the state the cut left, each of the eight archives is its original or
     its bytes as a release patches it (under its own name; for an older
     commit that kept backups, a NAME.rcf.bak made by the run may hold the
     original); without a run record, the restore data gives back the
     original of exactly the archives that are not original;
  2. the next run, the same command, completes (exit status 0, "安装完成！"
     after an installation or update);
  3. after it the game folder holds exactly what the run makes (the
     release's archives and restore data, or the original game), and the
     distribution folder exactly what it held before: no workspace, no file
     of the run left (but the run log, setup-log.txt, which every run
     writes; its operations are left out of the states: what a cut leaves
     of it does not matter); the player's own files (a "temp" folder beside the
     installer with a save in it, a copy of an original kept as
     "00audio.rcf.bak") are there, unchanged.

THE MODEL of what survives a power cut. It follows the published practice
of crash-consistency checkers (SQLite's crash-simulating file layer, ALICE,
CrashMonkey): what was flushed is on the disk; what was not may be lost.

  - A flush of a file (fsync, fdatasync) makes that file's data and length,
    as written so far, durable.
  - A flush of a folder makes its names, as changed so far, durable: files
    created, renamed in or out, linked, unlinked, folders made or removed.
  - A rename is atomic: the name points at the old file or the new one.
  - Anything else done before the cut may have reached the disk or not:
      * each file's unflushed writes all, none, or torn (the file has its
        new length but the unflushed bytes read as zeros);
      * each folder's unflushed name operations all or none; when there are
        at most 5 of them every subset, otherwise every prefix (journaling
        file systems write names in order) and every one left out alone;
        in a workspace folder the run made, the first alone (its marker);
      * names and data independently: all names with no unflushed data
        (the classic zero-length file after a rename), and the reverse.
    Every combination listed is tried at every point of the run.

THE SECOND CUT (--second-cut): the power fails again while the next run
recovers. A state the first cut left with a run record (game/setup.record)
gives the next run work to do: "working", it undoes the interrupted run,
then runs afresh; a commit line, it finishes the commit (and, after the
restore an update begins with, installs). For such a first state the
script builds it in a folder of its own, records the recovery run there
(the same command, under the recorder) and explores every cut point of that
run exactly as the first: the same model, the same promise (the next run
completes, and the game ends as the first run would have left it). Which
first states, of those that recovered:

  records   (the default; the test command's) for each distinct run record,
            the first state that holds it and the last, in the order of the
            cuts: for "working" a run just begun and one with every output
            made; for a commit nothing replaced yet and all done but
            deleting the record;
  all       (tools/power-cut-test.sh --second-cut all) every one.

Equal states are run once, across both cuts: a state of a recovery run that
equals one already run is counted but not run again (a recovery that undid
a run is followed by a fresh run, whose states are mostly the first cut's).
Two states are taken as equal when they agree on every name and every
content, except that inside a folder the run made (its workspace, a restore
data folder it makes), files other than the workspace's marker count only
as "files present" (the recovery treats a workspace's files all alike; a
restore data folder's are told apart with --exact-restore-data, which also
tries every subset of its unflushed names, at about twice the states), and a file whose
bytes are none of the known contents (each archive original or patched,
every file that was there before the run) counts as "partial" whatever its
bytes: only the run record is compared byte for byte.

Prints the number of cut points, crash states explored (distinct), states
recovered, and each failing state with the cut, the operations around it and
what the next run said; with --second-cut the same for the recovery runs (the
first states given a second cut, their cut points, the states explored and
those equal to states already run), and each failure with the first cut it
followed. Exits 1 unless every state recovered.
"""

import argparse
import bisect
import functools
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time
from itertools import combinations

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(ROOT, "tools"))
from names import ARCHIVES  # noqa: E402  (the eight archives, from archive/archive_names.h)
sys.path.insert(0, os.path.join(ROOT, "tests", "scripts"))
from check_installed import ALL as REWRITTEN, FOLDER as RESTORE_FOLDER, check_restore_data  # noqa: E402

SUBSETS_UP_TO = 5
RUN_LOG = "setup-log.txt"  # beside setup-cli: written by every run, left out of the states
RECORD = "game/setup.record"  # the run record: "working", or the commit to finish
WORKSPACE_MARKER = "setup-workspace.lock"  # marks a workspace folder as a run's
# What each kind of run ends with: the demo's folder of the game it leaves.
RESULT = {"install": "expected", "update": "expected2", "restore": "game", "store-update": "expected-b"}
# The demo's folder of the originals the restore data gives back.
ORIGINALS = {"store-update": "game-b"}
BUILDS_DIST = "dist-builds"  # store-update: the two-build distribution


def unescape(s):
    out, i = bytearray(), 0
    b = s.encode()
    while i < len(b):
        if b[i] == 0x25:
            out.append(int(b[i + 1:i + 3], 16))
            i += 3
        else:
            out.append(b[i])
            i += 1
    return out.decode("utf-8", "surrogateescape")


@functools.lru_cache(maxsize=None)
def parent(path):
    return os.path.dirname(path) or "."


class Op:
    __slots__ = ("index", "kind", "args", "inode", "seq", "dirs", "durable_at", "text", "flushed")


class Trace:
    """The recorded run, with each operation's inode and the flush that makes it durable."""

    def __init__(self, log, initial):
        self.ops = []
        self.initial = initial                 # path -> (inode, size)
        self.sizes = {}                        # inode -> [size after 0, 1, ... data ops]
        self.data_ops = {}                     # inode -> [op]
        self.created = set()                   # inodes the run created
        current = {}                           # system inode number -> our inode
        for path, (inode, size) in initial["files"].items():
            current[initial["ino"][path]] = inode
            self.sizes[inode] = [size]
            self.data_ops[inode] = []
        next_inode = max([0] + [i for i, _ in initial["files"].values()]) + 1
        with open(log, encoding="utf-8", errors="surrogateescape") as f:
            for line in f:
                parts = line.split()
                op = Op()
                op.index, op.kind, op.text = len(self.ops), parts[0], line.strip()
                op.inode, op.seq, op.dirs = None, None, ()
                if op.kind == "C" and os.path.basename(unescape(parts[1])) == RUN_LOG:
                    continue  # the run log beside the program: what it holds after a cut does not matter
                if op.kind == "C":
                    op.args = (unescape(parts[1]),)
                    op.inode = next_inode
                    next_inode += 1
                    current[int(parts[2])] = op.inode
                    self.sizes[op.inode] = [0]
                    self.data_ops[op.inode] = []
                    self.created.add(op.inode)
                    op.dirs = (parent(op.args[0]),)
                elif op.kind in ("W", "T"):
                    op.inode = current.get(int(parts[1]))
                    if op.inode is None:
                        continue  # a file of the root the snapshot did not hold
                    op.args = tuple(int(p) for p in parts[2:])
                    size = self.sizes[op.inode][-1]
                    size = max(size, op.args[0] + op.args[1]) if op.kind == "W" else op.args[0]
                    op.seq = len(self.data_ops[op.inode])
                    self.data_ops[op.inode].append(op)
                    self.sizes[op.inode].append(size)
                elif op.kind == "S":
                    op.inode = current.get(int(parts[1]))
                    if op.inode is None:
                        continue  # the run log's
                    op.args = ()
                elif op.kind in ("R", "L"):
                    op.args = (unescape(parts[1]), unescape(parts[2]))
                    op.dirs = tuple(sorted({parent(op.args[0]), parent(op.args[1])}))
                elif op.kind in ("U", "M", "D", "SD"):
                    op.args = (unescape(parts[1]),)
                    if op.kind != "SD":
                        op.dirs = (parent(op.args[0]),)
                else:
                    raise SystemExit("unknown operation in the log: " + line)
                self.ops.append(op)
        self.data_index = {i: [o.index for o in seq] for i, seq in self.data_ops.items()}
        self._durability()

    def _durability(self):
        """durable_at: the index of the flush that makes the operation durable."""
        never = len(self.ops) + 1
        pending_data, pending_dir = {}, {}
        for op in self.ops:
            op.durable_at = never
            if op.kind in ("W", "T"):
                pending_data.setdefault(op.inode, []).append(op)
            elif op.kind == "S":
                for o in pending_data.pop(op.inode, []):
                    o.durable_at = op.index
            elif op.kind == "SD":
                for o in pending_dir.pop(op.args[0], []):
                    # a rename between folders needs both flushed
                    o.flushed = getattr(o, "flushed", set()) | {op.args[0]}
                    if o.flushed >= set(o.dirs):
                        o.durable_at = op.index
            if op.dirs:
                for d in op.dirs:
                    pending_dir.setdefault(d, []).append(op)


class Exploration:
    """One recorded run and the crash states its cuts can leave: the trace,
    the snapshot of the root before the run (and a copy of it), the bytes
    of its writes, and the caches of one pass over its cut points. The
    first cut explores the run itself; each second cut the recovery run
    recorded on a state the first left."""

    def __init__(self, checker, initial, initial_copy, log, data):
        self.checker = checker
        self.initial = initial                 # snapshot of the root before the run
        self.initial_copy = initial_copy       # its files, never written
        self.initial_path = {i: p for p, (i, _) in initial["files"].items()}
        self.trace = Trace(log, initial)
        self.data = open(data, "rb")
        self.bytes_cache = {}
        self.class_cache = {}
        self._base_key = None
        self._vstate = None
        ops = self.trace.ops
        self.made_dirs = {op.args[0] for op in ops if op.kind == "M"}  # the run's workspaces
        if checker.args.exact_restore_data:  # a restore data folder the run made is a game folder like any other
            self.made_dirs = {d for d in self.made_dirs if os.path.basename(d) != RESTORE_FOLDER}
        named_outside = set()
        for op in ops:
            if op.kind == "C" and parent(op.args[0]) not in self.made_dirs:
                named_outside.add(op.inode)
        self.workspace_only = {op.inode for op in ops if op.kind == "C"} - named_outside

    def close(self):
        self.data.close()

    # ---- contents ------------------------------------------------------------------

    def content(self, inode, count, torn_from):
        """The bytes of `inode` after its first `count` data operations; with
        torn_from < count, those from torn_from on are zeros of their length."""
        key = (inode, count, torn_from)
        if key in self.bytes_cache:
            return self.bytes_cache[key]
        base = bytearray()
        if inode not in self.trace.created:
            with open(os.path.join(self.initial_copy, self.initial_path[inode]), "rb") as f:
                base = bytearray(f.read())
        for op in self.trace.data_ops[inode][:count]:
            if op.kind == "T":
                del base[op.args[0]:]
                base.extend(bytes(max(0, op.args[0] - len(base))))
                continue
            offset, length, at = op.args
            if op.seq >= torn_from:
                chunk = bytes(length)
            else:
                self.data.seek(at)
                chunk = self.data.read(length)
            if len(base) < offset:
                base.extend(bytes(offset - len(base)))
            base[offset:offset + length] = chunk
        data = bytes(base)
        if len(self.bytes_cache) > 64:
            self.bytes_cache.clear()
        self.bytes_cache[key] = data
        return data

    def content_class(self, path, inode, count, torn_from):
        memo = (os.path.basename(path).startswith("setup.record"), inode, count, torn_from)
        if memo not in self.class_cache:
            self.class_cache[memo] = self._content_class(path, inode, count, torn_from)
        return self.class_cache[memo]

    def _content_class(self, path, inode, count, torn_from):
        """The file's bytes as a state compares them: (sha1,) when they are
        known bytes or the run record's, else ("partial",). By content, not
        by file: so states of different recorded runs compare too."""
        size = self.trace.sizes[inode][count]
        exact = os.path.basename(path).startswith("setup.record") and size <= 4096
        reference = self.checker.reference
        if not exact and size not in self.checker.reference_sizes:
            return ("partial",)
        if count == 0 and inode not in self.trace.created:  # the file as it was before the run
            h = self.checker.hash_file(os.path.join(self.initial_copy, self.initial_path[inode]))
        else:
            h = hashlib.sha1(self.content(inode, count, torn_from)).hexdigest()
        if not exact and h not in reference:
            return ("partial",)
        return (h,)

    # ---- crash states ---------------------------------------------------------------

    @staticmethod
    def apply_names(names, dirs, ops):
        for op in ops:
            a = op.args
            if op.kind == "C":
                if parent(a[0]) in dirs or parent(a[0]) == ".":
                    names[a[0]] = op.inode
            elif op.kind == "R":
                if a[0] in names:
                    names[a[1]] = names.pop(a[0])
            elif op.kind == "L":
                if a[0] in names:
                    names[a[1]] = names[a[0]]
            elif op.kind == "U":
                names.pop(a[0], None)
            elif op.kind == "M":
                dirs.add(a[0])
            elif op.kind == "D":
                # removed: so it was empty
                prefix = a[0] + "/"
                for p in [p for p in names if p.startswith(prefix)]:
                    del names[p]
                dirs.discard(a[0])

    def build_names(self, name_ops):
        """(names, dirs): the durable base of the cut, then the chosen unflushed operations."""
        durable, chosen = name_ops
        if self._base_key != len(durable):
            names = {p: i for p, (i, _) in self.initial["files"].items()}
            dirs = set(self.initial["dirs"])
            self.apply_names(names, dirs, durable)
            self._base, self._base_key = (names, dirs), len(durable)
        names, dirs = dict(self._base[0]), set(self._base[1])
        self.apply_names(names, dirs, chosen)
        # a name whose folder is gone cannot be there
        names = {p: i for p, i in names.items() if parent(p) == "." or parent(p) in dirs}
        return names, dirs

    def volatile_at(self, k):
        """(unflushed operations before k, flushed name operations before k), kept
        up to date from one cut to the next."""
        st = self._vstate
        if st is None or st[0] > k:
            st = self._vstate = [0, [], []]
        while st[0] < k:
            j = st[0]
            op = self.trace.ops[j]
            if op.kind in ("S", "SD"):
                now = [o for o in st[1] if o.durable_at == j]
                if now:
                    st[1] = [o for o in st[1] if o.durable_at != j]
                    st[2] = sorted(st[2] + [o for o in now if o.dirs], key=lambda o: o.index)
            st[1].append(op)  # a flush op itself changes nothing on the disk
            st[0] = j + 1
        return st[1], st[2]

    def states_at(self, k):
        """Yields (description, name ops, counts) for a cut before op k; counts.get(inode)
        gives (data ops applied, first of them torn to zeros)."""
        trace = self.trace
        volatile, dnames = self.volatile_at(k)
        vnames = [o for o in volatile if o.dirs]
        vdata = {}
        for o in volatile:
            if o.kind in ("W", "T"):
                vdata.setdefault(o.inode, []).append(o)

        class Counts:
            def __init__(self, keep=lambda inode: True, torn=()):
                self.keep, self.torn = keep, torn

            def get(self, inode, default=(0, 0)):
                n = bisect.bisect_left(trace.data_index[inode], k)
                first_volatile = vdata[inode][0].seq if inode in vdata else n
                if inode in self.torn:
                    return (n, first_volatile)
                if self.keep(inode):
                    return (n, n)
                return (first_volatile, first_volatile)

        def names_with(chosen):
            chosen = set(id(o) for o in chosen)
            return dnames, [o for o in vnames if id(o) in chosen]

        yield "everything written", names_with(vnames), Counts()
        if not volatile:
            return
        # Files only a workspace of the run holds count as "files present":
        # their data variants are all one state.
        visible = [i for i in vdata if i not in self.workspace_only]
        nothing = lambda inode: False
        yield "nothing unflushed", names_with([]), Counts(nothing)
        yield "names without unflushed data", names_with(vnames), Counts(nothing)
        yield "unflushed data torn, names kept", names_with(vnames), Counts(torn=set(vdata))
        yield "data without unflushed names", names_with([]), Counts()
        by_dir = {}
        for o in vnames:
            by_dir.setdefault(o.dirs[0], []).append(o)
        for d, group in by_dir.items():
            others = [o for o in vnames if o not in group]
            yield "unflushed names of %s lost" % d, names_with(others), Counts()
            if d in self.made_dirs:
                picks = [group[:1]]  # the marker alone; the rest count only as "files present"
            elif len(group) <= SUBSETS_UP_TO:
                picks = [c for r in range(1, len(group)) for c in combinations(group, r)]
            else:  # every prefix, and every single one left out
                picks = [group[:r] for r in range(1, len(group))]
                picks += [group[:r] + group[r + 1:] for r in range(len(group) - 1)]
            for kept in picks:
                yield ("of %s's unflushed names only %s" % (d, ", ".join(o.text for o in kept)),
                       names_with(others + list(kept)), Counts())
        for inode in visible:
            yield "unflushed data of one file lost", names_with(vnames), Counts(lambda i, lost=inode: i != lost)
            yield "unflushed data of one file torn", names_with(vnames), Counts(torn={inode})

    def key(self, names, dirs, counts):
        items = []
        for path, inode in names.items():
            d = parent(path)
            if d in self.made_dirs and os.path.basename(path) != WORKSPACE_MARKER:
                items.append((d, "files present"))
                continue
            count, torn = counts.get(inode, (0, 0))
            items.append((path, self.content_class(path, inode, count, torn)))
        return (frozenset(items), frozenset(dirs))

    def skippable(self):
        """Cut points whose states equal those of the cut before, by the rule of
        equal states: after a write to a file only a workspace holds, or after
        a workspace file was created or deleted while others stay there."""
        skip, in_workspace = set(), {}
        for path in self.initial["files"]:  # a workspace an earlier run left
            if parent(path) in self.made_dirs and os.path.basename(path) != WORKSPACE_MARKER:
                in_workspace[parent(path)] = in_workspace.get(parent(path), 0) + 1
        for op in self.trace.ops:
            k = op.index + 1
            if op.kind in ("W", "T") and op.inode in self.workspace_only:
                skip.add(k)
            elif op.kind in ("C", "U") and parent(op.args[0]) in self.made_dirs and \
                    os.path.basename(op.args[0]) != WORKSPACE_MARKER:
                d = parent(op.args[0])
                before = in_workspace.get(d, 0)
                after = before + (1 if op.kind == "C" else -1)
                in_workspace[d] = after
                if before > 0 and after > 0:
                    skip.add(k)
            elif op.kind == "D":
                in_workspace.pop(op.args[0], None)
        return skip

    # ---- one state on the disk ----------------------------------------------------------

    def materialise(self, where, names, dirs, counts, copy=False):
        """Writes the state into `where`. Files as they were before the run are
        hard links to the copy (the next run never writes a file in place),
        or copies with `copy` (a run recorded there: its inodes must be its own)."""
        shutil.rmtree(where, ignore_errors=True)
        os.makedirs(where)
        for d in sorted(dirs):
            os.makedirs(os.path.join(where, d), exist_ok=True)
        for path, inode in names.items():
            count, torn = counts.get(inode, (0, 0))
            target = os.path.join(where, path)
            if inode not in self.trace.created and count == 0:
                source = os.path.join(self.initial_copy, self.initial_path[inode])
                if copy:
                    shutil.copyfile(source, target)
                else:
                    os.link(source, target)
            else:
                with open(target, "wb") as f:
                    f.write(self.content(inode, count, torn))
        os.chmod(os.path.join(where, "dist", "setup-cli"), 0o755)

    def record_label(self, names, counts):
        """What the state's run record says ("working", "commit ..."), or None."""
        inode = names.get(RECORD)
        if inode is None:
            return None
        lines = self.content(inode, *counts.get(inode, (0, 0))).decode("utf-8", "replace").splitlines()
        return lines[1] if len(lines) > 1 else "unreadable"


class FirstState:
    """A state the first cut left that a second cut starts from."""

    def __init__(self, k, what, names, dirs, counts, record, label):
        self.k, self.what, self.names, self.dirs = k, what, names, dirs
        self.counts = counts       # inode -> (data ops applied, first torn), resolved
        self.record = record       # the run record's bytes
        self.label = label         # what it says
        self.recovered = None


class Checker:
    def __init__(self, args):
        self.args = args
        self.work = args.work or tempfile.mkdtemp(prefix="power-cut.")
        self.build = os.path.abspath(args.build)
        self.seen = {}         # key of a state -> it recovered; across all explorations
        self.failures = 0

    # ---- setting up and recording -------------------------------------------------

    def recorder(self):
        out = os.path.join(self.build, "bin", "librecorder.so")
        if not os.path.exists(out):
            raise SystemExit("no %s (scripts/build.sh builds it)" % out)
        return out

    def layout(self, where):
        """The demo game and distribution, with the player's own files."""
        demo = self.demo
        os.makedirs(where)
        shutil.copytree(os.path.join(demo, "game"), os.path.join(where, "game"))
        dist = BUILDS_DIST if self.args.run == "store-update" else "dist"
        shutil.copytree(os.path.join(demo, dist), os.path.join(where, "dist"))
        for name in ("setup-cli", "libXdelta.so"):
            shutil.copy2(os.path.join(self.build, "bin", name), os.path.join(where, "dist", name))
        if not self.args.no_player_files:
            os.makedirs(os.path.join(where, "dist", "temp"))
            with open(os.path.join(where, "dist", "temp", "save1.dat"), "wb") as f:
                f.write(b"a player's save\n" * 50)
            shutil.copy2(os.path.join(demo, "game", "00audio.rcf"), os.path.join(where, "game", "00audio.rcf.bak"))

    def snapshot(self, root):
        files, ino, dirs, inode = {}, {}, set(), 0
        for dirpath, dirnames, filenames in os.walk(root):
            rel = os.path.relpath(dirpath, root)
            if rel != ".":
                dirs.add(rel)
            for name in filenames:
                path = os.path.normpath(os.path.join(rel, name))
                st = os.stat(os.path.join(dirpath, name))
                inode += 1
                files[path] = (inode, st.st_size)
                ino[path] = st.st_ino
        return {"files": files, "ino": ino, "dirs": dirs}

    def env(self):
        env = dict(os.environ)
        env["ASAN_OPTIONS"] = "verify_asan_link_order=0:detect_leaks=1"
        return env

    def command(self, root):
        restore = ["--restore"] if self.args.run == "restore" else []
        return ["./setup-cli", "--skip-space-check"] + restore + [os.path.join(root, "game")]

    def run_cli(self, root, command=None):
        p = subprocess.run(command or self.command(root),
                           cwd=os.path.join(root, "dist"), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           env=self.env(), timeout=600)
        return p.returncode, p.stdout.decode("utf-8", "replace")

    def record_run(self, root, files, what, whole=True):
        """Records the command on `root` (its run log deleted first, so that
        the snapshot does not hold it); `files`: a folder for the copy of the
        root and the trace. Returns the run's Exploration. A whole run writes
        and flushes; a recovery run may have only a record to delete."""
        log_file = os.path.join(root, "dist", RUN_LOG)
        if os.path.exists(log_file):
            os.remove(log_file)
        initial_copy = os.path.join(files, "initial")
        shutil.copytree(root, initial_copy, copy_function=shutil.copy2)
        initial = self.snapshot(root)
        log, data = os.path.join(files, "trace.log"), os.path.join(files, "trace.data")
        env = self.env()
        env.update(LD_PRELOAD=self.recorder(), POWERCUT_ROOT=root, POWERCUT_LOG=log, POWERCUT_DATA=data)
        p = subprocess.run(self.command(root), cwd=os.path.join(root, "dist"), stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, env=env)
        if p.returncode != 0:
            raise RecordingFailed("%s failed:\n%s" % (what, p.stdout.decode("utf-8", "replace")))
        # An empty trace would make every cut a pass without testing anything.
        unseen = SystemExit("the recorder saw no write or no flush of %s: it did not intercept the "
                            "program's file operations, so no power cut could be tested" % what)
        if not os.path.exists(log) or not os.path.exists(data):
            raise unseen
        if os.path.getsize(log) == 0:  # every run creates its run log at least
            raise unseen
        exploration = Exploration(self, initial, initial_copy, log, data)
        kinds = set(o.kind for o in exploration.trace.ops)
        if whole and ("W" not in kinds or "S" not in kinds):
            exploration.close()
            raise unseen
        return exploration

    def record(self):
        """Records the run the first cut explores; sets up what the promise compares against."""
        args = (["--medium"] if self.args.medium else []) + (["--second-release"] if self.args.run == "update" else []) + \
            (["--second-build"] if self.args.run == "store-update" else [])
        self.demo = os.path.join(self.work, "demo")
        subprocess.run([sys.executable, os.path.join(ROOT, "tools", "make-demo.py"), self.demo] + args,
                       check=True, stdout=subprocess.DEVNULL)
        if self.args.run == "store-update":
            self.make_builds_distribution()
        run_root = os.path.realpath(os.path.join(self.work, "run"))
        self.layout(run_root)
        if self.args.run != "install":
            # The game as the first release installs it, with its restore data.
            code, output = self.run_cli(run_root, ["./setup-cli", "--skip-space-check",
                                                   os.path.join(run_root, "game")])
            if code != 0:
                raise SystemExit("the first release's installation failed:\n" + output)
            if self.args.run == "store-update":
                for name in ("01audio.rcf", "art.rcf"):
                    shutil.copy2(os.path.join(self.demo, "game-b", name), os.path.join(run_root, "game", name))
            if self.args.run == "update":
                patch = os.path.join(run_root, "dist", "patch")
                shutil.rmtree(patch)
                shutil.copytree(os.path.join(self.demo, "dist2", "patch"), patch)
        try:
            self.first = self.record_run(run_root, self.work, "the recorded run")
        except RecordingFailed as e:
            raise SystemExit(str(e))
        # The promise's "before": what the root held before the run.
        self.initial, self.initial_copy = self.first.initial, self.first.initial_copy

        # What the promise compares against.
        self.reference = {}  # hash -> label
        self.original = ORIGINALS.get(self.args.run, "game")
        self.kinds = {"update": ("game", "expected", "expected2"),
                      "store-update": ("game-b", "expected-b")}.get(self.args.run, ("game", "expected"))
        self.releases = {}  # archive -> the hashes of its patched forms
        for name in ARCHIVES:
            for kind in self.kinds:
                h = self.hash_file(os.path.join(self.demo, kind, name + ".rcf"))
                self.reference.setdefault(h, ("patched " if kind != self.original else "original ") + name + ".rcf")
                setattr(self, "_%s_%s" % (kind, name), h)
                if kind != self.original:
                    self.releases.setdefault(name, set()).add(h)
        self.reference_sizes = {os.path.getsize(os.path.join(self.demo, k, n + ".rcf"))
                                for k in self.kinds for n in ARCHIVES}
        for path in self.initial["files"]:  # the player's files and the patch set
            full = os.path.join(self.initial_copy, path)
            self.reference.setdefault(self.hash_file(full), "as before")
            self.reference_sizes.add(os.path.getsize(full))

    def make_builds_distribution(self):
        """The two-build distribution, and what it installs on the second build."""
        demo, bin_dir = self.demo, os.path.join(self.build, "bin")
        out = os.path.join(demo, BUILDS_DIST)
        subprocess.run([os.path.join(bin_dir, "make-patch"), "--build", "retail-1.0", os.path.join(demo, "game"),
                        os.path.join(demo, "expected"), "--build", "store-1.1", os.path.join(demo, "game-b"),
                        os.path.join(demo, "translated-b"), out], check=True, stdout=subprocess.DEVNULL, env=self.env())
        reference = os.path.join(demo, "expected-b")
        shutil.copytree(os.path.join(demo, "game-b"), reference)
        scratch = os.path.join(self.work, "reference-dist")
        shutil.copytree(out, scratch)
        for name in ("setup-cli", "libXdelta.so"):
            shutil.copy2(os.path.join(bin_dir, name), os.path.join(scratch, name))
        subprocess.run(["./setup-cli", "--skip-space-check", reference], cwd=scratch, check=True,
                       stdout=subprocess.DEVNULL, env=self.env())
        shutil.rmtree(os.path.join(reference, RESTORE_FOLDER))
        shutil.rmtree(scratch)

    @staticmethod
    def hash_file(path):
        with open(path, "rb") as f:
            return hashlib.sha1(f.read()).hexdigest()

    # ---- checking one state ----------------------------------------------------------

    def classify(self, where):
        """Problems with the state a cut left, before any run."""
        problems = []
        for name in ARCHIVES:
            path = os.path.join(where, "game", name + ".rcf")
            ok = os.path.isfile(path) and (self.hash_file(path) == getattr(self, "_%s_%s" % (self.original, name)) or
                                           self.hash_file(path) in self.releases[name])
            bak = path + ".bak"
            if not ok and os.path.isfile(bak) and "game/%s.rcf.bak" % name not in self.initial["files"]:
                ok = self.hash_file(bak) == getattr(self, "_%s_%s" % (self.original, name))
            if not ok:
                problems.append("%s.rcf is neither the original nor patched, and no backup of the run holds it" % name)
        # Without a record the game is whole: the restore data gives back the
        # original of exactly the archives that are not original. Only an
        # update, between its two commits, leaves some of them original
        # (those the second release makes otherwise).
        game = os.path.join(where, "game")
        if not problems and not os.path.exists(os.path.join(game, "setup.record")):
            patched = [a for a in REWRITTEN if self.hash_file(os.path.join(game, a)) != getattr(self, "_%s_%s" % (self.original, a[:-4]))]
            if patched and len(patched) < len(REWRITTEN) and self.args.run not in ("update", "store-update"):
                problems.append("no run record, and only some archives patched")
            else:
                # Before its commit a store-updated game keeps the first
                # build's restore data of the archives the store replaced.
                stale = [a for a in REWRITTEN if a not in patched] if self.args.run == "store-update" else []
                problems += check_restore_data(game, os.path.join(self.demo, self.original), covered=patched, stale=stale)
        return problems

    def tree(self, root):
        out = {}
        for dirpath, dirnames, filenames in os.walk(root):
            rel = os.path.relpath(dirpath, root)
            if rel != ".":
                out[rel + "/"] = "folder"
            for name in filenames:
                out[os.path.normpath(os.path.join(rel, name))] = self.hash_file(os.path.join(dirpath, name))
        return out

    def check(self, where):
        problems = self.classify(where)
        code, output = self.run_cli(where)
        if code != 0 or (self.args.run != "restore" and "安装完成" not in output):
            problems.append("the next run failed (exit %d): %s" % (code, output.strip().splitlines()[-1:]))
            return problems, output
        game_expected = self.tree(os.path.join(self.demo, RESULT[self.args.run]))
        game_now = {k: v for k, v in self.tree(os.path.join(where, "game")).items()
                    if k.split("/")[0] != RESTORE_FOLDER}
        problems += check_restore_data(os.path.join(where, "game"), os.path.join(self.demo, self.original),
                                       covered=[] if self.args.run == "restore" else REWRITTEN)
        if not self.args.no_player_files:
            game_expected["00audio.rcf.bak"] = getattr(self, "_%s_00audio" % self.original)
        if game_now != game_expected:
            diff = sorted(set(game_now.items()) ^ set(game_expected.items()))
            problems.append("the game folder is not the expected one: %s" % [d[0] for d in diff][:6])
        dist_now = {k: v for k, v in self.tree(os.path.join(where, "dist")).items() if k != RUN_LOG}
        dist_before = self.tree(os.path.join(self.initial_copy, "dist"))
        if dist_now != dist_before:
            diff = sorted(set(dist_now.items()) ^ set(dist_before.items()))
            problems.append("the distribution folder changed: %s" % [d[0] for d in diff][:6])
        return problems, output

    # ---- the whole exploration ---------------------------------------------------------

    def explore(self, ex, points, after=None, first_states=None):
        """Runs every new crash state of the cut points `points` of `ex`.
        after: the first state, when `ex` is its recovery run; first_states:
        a list that receives the states with a run record (for second cuts).
        Returns (states, equal to states already run, recovered, failed)."""
        ops = ex.trace.ops
        same_as_before = ex.skippable() if len(points) > 1 else set()
        where = os.path.join(self.work, "state")
        mine, equal, recovered, failed = set(), 0, 0, 0
        for k in points:
            if k in same_as_before:
                continue
            for what, name_ops, counts in ex.states_at(k):
                names, dirs = ex.build_names(name_ops)
                key = ex.key(names, dirs, counts)
                if key in mine:
                    continue
                mine.add(key)
                if key in self.seen:
                    equal += 1  # the same state as one an exploration before this ran
                    continue
                first = None
                if first_states is not None and RECORD in names:
                    resolved = {i: counts.get(i, (0, 0)) for i in set(names.values())}
                    inode = names[RECORD]
                    first = FirstState(k, what, names, dirs, resolved, ex.content(inode, *resolved[inode]),
                                       ex.record_label(names, counts))
                    first_states.append(first)
                if self.args.dry_run:
                    self.seen[key] = True
                    continue
                ex.materialise(where, names, dirs, counts)
                problems, output = self.check(where)
                self.seen[key] = not problems
                if first:
                    first.recovered = not problems
                if not problems:
                    recovered += 1
                    continue
                failed += 1
                self.failures += 1
                if self.failures <= self.args.show:
                    self.report(ex, k, what, names, counts, problems, output, after)
                else:
                    print("FAILED: %scut before operation %d (%s)%s, %s: %s" %
                          ("second " if after else "", k, ops[k].text if k < len(ops) else "end",
                           " of the recovery run after " + self.first_cut_words(after) if after else "", what,
                           problems[0]), flush=True)
            if after is None and k % 200 == 0:
                print("  cut %d of %d: %d states so far, %d failed" % (k, len(ops) + 1, len(mine), failed), flush=True)
        return len(mine) - equal, equal, recovered, failed

    def first_cut_words(self, after):
        """The first cut a recovery run follows, in words."""
        ops = self.first.trace.ops
        return ("the first cut before operation %d (%s), %s (record: %s)" %
                (after.k, ops[after.k].text if after.k < len(ops) else "end", after.what, after.label))

    def report(self, ex, k, what, names, counts, problems, output, after=None):
        ops = ex.trace.ops
        at = "operation %d (%s)" % (k, ops[k].text if k < len(ops) else "end")
        if after is None:
            print("FAILED: power cut before %s, state: %s" % (at, what))
        else:
            print("FAILED: second cut: power cut before %s of the recovery run, state: %s" % (at, what))
            print("  after %s; to explore it again: --cut %d --second-cut all" % (self.first_cut_words(after), after.k))
        for o in ops[max(0, k - 6):k]:
            print("    %5d %s%s" % (o.index, o.text, "" if o.durable_at < k else "   (not flushed)"))
        for path in sorted(p for p in names if p.startswith("game/")):
            inode = names[path]
            count, torn = counts.get(inode, (0, 0))
            cls = ex.content_class(path, inode, count, torn)[0]
            if path == RECORD:
                label = "run record: " + ex.record_label(names, counts)
            else:
                label = self.reference.get(cls, "other")
                if label.endswith(".rcf") and not label.endswith(" " + os.path.basename(path)):
                    label = "other"  # the bytes of another archive (an empty file, say)
            print("    %-28s %s (%d bytes)" % (path, label, ex.trace.sizes[inode][count]))
        for p in problems:
            print("  - " + p)
        print("  next run said: " + " | ".join(l for l in output.strip().splitlines() if l.startswith("[")))

    def explore_first(self, first_states):
        ops = self.first.trace.ops
        cuts = len(ops) + 1
        print("recorded run: %d operations (%d flushes); %d cut points" %
              (len(ops), sum(1 for o in ops if o.kind in ("S", "SD")), cuts), flush=True)
        points = list(range(cuts)) if self.args.cut is None else [min(self.args.cut, cuts - 1)]
        began = time.monotonic()
        states, _, recovered, failed = self.explore(self.first, points, first_states=first_states)
        print("%d cut points, %d crash states explored, %d recovered, %d failed (%d s)" %
              (cuts, states, recovered, failed, time.monotonic() - began))
        return recovered, failed

    @staticmethod
    def choose(first_states, which):
        """The first states a second cut starts from: each with its run record
        ("all"), or, for each distinct record, the first state that holds it
        and the last ("records"). First states that did not recover are left
        out: they failed already."""
        usable = [s for s in first_states if s.recovered is not False]
        if which == "all":
            return usable
        by_record = {}
        for s in usable:
            by_record.setdefault(s.record, []).append(s)
        chosen = {id(s): s for group in by_record.values() for s in (group[0], group[-1])}
        return [s for s in usable if id(s) in chosen]

    def explore_second(self, first_states):
        began = time.monotonic()
        chosen = self.choose(first_states, self.args.second_cut)
        files = os.path.join(self.work, "second")
        cuts = states = equal = recovered = failed = 0
        records = {}
        for first in chosen:
            records[first.label] = records.get(first.label, 0) + 1
            shutil.rmtree(files, ignore_errors=True)
            os.makedirs(files)
            root = os.path.realpath(os.path.join(files, "run"))
            self.first.materialise(root, first.names, first.dirs, first.counts, copy=True)
            try:
                ex = self.record_run(root, files, "the recovery run", whole=False)
            except RecordingFailed as e:
                failed += 1
                self.failures += 1
                print("FAILED: the recovery run after %s, recorded: %s" % (self.first_cut_words(first), e))
                continue
            try:
                n = len(ex.trace.ops) + 1
                s, e, r, f = self.explore(ex, list(range(n)), after=first)
            finally:
                ex.close()
            cuts, states, equal, recovered, failed = cuts + n, states + s, equal + e, recovered + r, failed + f
            print("  after the first cut before operation %d (%s; record: %s): recovery run of %d cut points, "
                  "%d new crash states, %d failed" % (first.k, first.what, first.label, n, s, f), flush=True)
        shutil.rmtree(files, ignore_errors=True)
        print("second cut: %d first states (%s), %d cut points of their recovery runs, %d crash states explored "
              "(and %d equal to states already run), %d recovered, %d failed (%d s)" %
              (len(chosen), ", ".join("%d %s" % (n, r) for r, n in records.items()) or "none with a run record",
               cuts, states, equal, recovered, failed, time.monotonic() - began))
        return recovered, failed


class RecordingFailed(Exception):
    pass


def main():
    parser = argparse.ArgumentParser(description="Power cuts at every point of a run, simulated.")
    parser.add_argument("--run", choices=sorted(RESULT), default="install",
                        help="the run cut: an installation, an update from the first release, a restore, "
                             "or the completion of a game a store updated (two builds)")
    parser.add_argument("--medium", action="store_true", help="the medium demo (minutes) instead of the small one")
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "native"), help="build tree with bin/setup-cli")
    parser.add_argument("--no-player-files", action="store_true", help="no player's temp folder or .bak copy")
    parser.add_argument("--work", help="working folder (default: a new temporary one, deleted at the end)")
    parser.add_argument("--cut", type=int, help="explore only the cut before this operation of the run (the last: after it); "
                             "with --second-cut, the recovery runs of its states at every point")
    parser.add_argument("--second-cut", nargs="?", const="records", choices=("records", "all"),
                        help="cut the recovery runs too, at every point: of the first states with a run record, "
                             "for each distinct record the first and the last (records, the default), or all")
    parser.add_argument("--exact-restore-data", action="store_true",
                        help="in a restore data folder the run made, every name and content counts (not only "
                             "\"files present\"), and every subset of its unflushed names is tried: about twice the states")
    parser.add_argument("--dry-run", action="store_true", help="count the crash states without running them")
    parser.add_argument("--show", type=int, default=5, help="failing states to describe in full")
    args = parser.parse_args()
    checker = Checker(args)
    try:
        checker.record()
        first_states = [] if args.second_cut else None
        recovered, failed = checker.explore_first(first_states)
        if args.second_cut:
            r, f = checker.explore_second(first_states)
            recovered, failed = recovered + r, failed + f
        print("%d passed, %d failed" % (recovered, failed))
        checker.first.close()
    finally:
        if not args.work:
            shutil.rmtree(checker.work, ignore_errors=True)
    sys.exit(0 if failed == 0 else 1)


if __name__ == "__main__":
    main()
