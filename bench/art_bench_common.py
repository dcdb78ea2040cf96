"""Shared by the reports of bench/art-phase-bench.sh and bench/install-bench.sh."""
import re

MiB = 1 << 20


def measure(scratch, name):
    """One measured run (see `measured` in art-bench-common.sh): wall and CPU
    seconds, peak RSS in MiB, and the bytes of /proc/PID/io: rchar and wchar
    (through system calls), read and written (from and to the disk)."""
    text = open("%s/%s.time" % (scratch, name)).read()
    field = lambda f: re.search(re.escape(f) + r": (\S+)", text).group(1)
    wall = 0.0
    for part in field("Elapsed (wall clock) time (h:mm:ss or m:ss)").split(":"):
        wall = wall * 60 + float(part)
    io = dict(line.split(": ") for line in open("%s/%s.io" % (scratch, name)).read().split("\n") if ": " in line)
    return {"wall": wall, "cpu": float(field("User time (seconds)")) + float(field("System time (seconds)")),
            "rss": int(field("Maximum resident set size (kbytes)")) / 1024.0,
            "rchar": int(io["rchar"]), "wchar": int(io["wchar"]),
            "read": int(io["read_bytes"]), "written": int(io["write_bytes"])}


def summary(label, rows, median):
    """One line: wall median and every run, CPU, peak RSS, bytes."""
    m = lambda k: median(r[k] for r in rows)
    return ("%-12s wall median %6.2f s (runs %s), CPU median %.2f s, peak RSS %.1f MiB,"
            " read %.0f / written %.0f MiB through calls, %.0f / %.0f MiB to the disk"
            % (label, m("wall"), " ".join("%.2f" % r["wall"] for r in rows), m("cpu"), max(r["rss"] for r in rows),
               m("rchar") / MiB, m("wchar") / MiB, m("read") / MiB, m("written") / MiB))
