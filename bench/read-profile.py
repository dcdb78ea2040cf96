#!/usr/bin/env python3
"""Bytes a run reads and writes through calls, per file and per thread.

    bench/read-profile.py OUT_PREFIX -- COMMAND...
    bench/read-profile.py OUT_PREFIX            the trace of an earlier run again

Runs COMMAND under strace -f -y (read, pread64, write, pwrite64,
copy_file_range, fsync) and prints, per thread in the order it started, the
bytes read and written per file; then the totals per file. A thread is what
tells the purpose apart: the run's jobs (hashing, restore patches, their
verification) each have one. Bytes that copy_file_range moves inside the
kernel are listed apart: they pass no buffer of the program. The trace is
kept in OUT_PREFIX.strace. strace slows the run: the times are not figures.
"""
import collections, os, re, subprocess, sys

if len(sys.argv) != 2 and (len(sys.argv) < 4 or sys.argv[2] != "--"):
    sys.exit(__doc__)
prefix, command = sys.argv[1], sys.argv[3:]
trace = prefix + ".strace"
if command:
  subprocess.run(["strace", "-f", "-y", "-qq", "-s", "0", "-o", trace,
                "-e", "trace=read,pread64,write,pwrite64,copy_file_range,fsync,fdatasync", *command],
               check=False, stdout=subprocess.DEVNULL)

CALL = re.compile(r'^(\d+)\s+(?:<\.\.\. )?(\w+)(?:\(| resumed>)(.*)\)\s+=\s+(-?\d+)')
FD = re.compile(r'(\d+)<([^>]*)>')
def label(path):
    """The file's name, or, for the many files of one folder (art entries in
    the patch set or the workspace, libraries), its folder's with "/*"."""
    base, folder = os.path.basename(path), os.path.basename(os.path.dirname(path))
    if re.fullmatch(r"[0-9A-Fa-f]{8}(\.compress)?", base) or ".so" in base or folder in ("art", "temp"):
        return folder + "/*"
    return base

pending = {}
order = []
per = collections.defaultdict(lambda: collections.Counter())
for line in open(trace, errors="replace"):
    m = re.match(r'^(\d+)\s+(\w+)\((.*) <unfinished \.\.\.>', line)
    if m:
        pending[m.group(1)] = (m.group(2), m.group(3))
        continue
    m = re.match(r'^(\d+)\s+<\.\.\. (\w+) resumed>(.*)\)\s+=\s+(-?\d+)', line)
    if m:
        pid, call = m.group(1), m.group(2)
        args = pending.pop(pid, (call, ""))[1] + m.group(3)
        result = int(m.group(4))
    else:
        m = re.match(r'^(\d+)\s+(\w+)\((.*)\)\s+=\s+(-?\d+)', line)
        if not m:
            continue
        pid, call, args, result = m.group(1), m.group(2), m.group(3), int(m.group(4))
    if pid not in per:
        order.append(pid)
    fds = FD.findall(args)
    if not fds:
        continue
    name = label(fds[0][1])
    if call in ("fsync", "fdatasync"):
        per[pid]["fsync " + name] += 1
    elif result > 0 and call in ("read", "pread64"):
        per[pid]["read " + name] += result
    elif result > 0 and call in ("write", "pwrite64"):
        per[pid]["write " + name] += result
    elif result > 0 and call == "copy_file_range":
        per[pid]["copied from " + name] += result

MiB = 1 << 20
totals = collections.Counter()
for pid in order:
    c = per[pid]
    if not c:
        continue
    print("thread %s:" % pid)
    for key, n in sorted(c.items()):
        print("  %-40s %s" % (key, n if key.startswith("fsync") else "%.1f MiB" % (n / MiB)))
        totals[key] += n
print("all threads:")
for key, n in sorted(totals.items()):
    print("  %-40s %s" % (key, n if key.startswith("fsync") else "%.1f MiB" % (n / MiB)))
reads = sum(n for k, n in totals.items() if k.startswith("read "))
print("read through calls: %.1f MiB" % (reads / MiB))
