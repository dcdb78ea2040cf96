#!/usr/bin/env python3
"""Watches folders while a benchmarked run works in them (Linux inotify).

    bench/watch-folders.py OUT_JSON FOLDER [FOLDER ...]

For each folder, and each folder made in one of them while it is watched
(a run's workspace, made new by the run), but not the subfolders it had:
the files created in it, the most files it held at once, and its peak extra
bytes: the largest sum of the sizes of its files, each taken when it was
closed after writing, less the sum at the start. Stops when every folder is gone, or on SIGTERM or SIGINT
once it has read the events queued until then, and writes OUT_JSON. Prints
"watching" on stdout once the watches are set. When the kernel's event queue
overflows (tens of thousands of files at once), the counts are low and
"overflow" says so.
"""
import ctypes
import json
import os
import select
import signal
import struct
import sys

IN_CLOSE_WRITE = 0x008
IN_MOVED_FROM = 0x040
IN_MOVED_TO = 0x080
IN_CREATE = 0x100
IN_DELETE = 0x200
IN_DELETE_SELF = 0x400
IN_Q_OVERFLOW = 0x4000
IN_IGNORED = 0x8000
IN_ISDIR = 0x40000000
MASK = IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_DELETE_SELF
EVENT = struct.Struct("iIII")


def size_of(path):
    try:
        st = os.stat(path)
        return st.st_size
    except OSError:
        return None


class Folder:
    def __init__(self, path, new=False):
        self.path = path
        self.sizes = {}
        with os.scandir(path) as it:
            for e in it:
                if e.is_file(follow_symlinks=False):
                    self.sizes[e.name] = e.stat().st_size
        # A folder made while watched starts empty: what it held before its
        # watch was set counts as created.
        self.start = 0 if new else sum(self.sizes.values())
        self.peak = max(self.start, sum(self.sizes.values()))
        self.created = len(self.sizes) if new else 0
        self.most_files = len(self.sizes)

    def settle(self):
        self.peak = max(self.peak, sum(self.sizes.values()))
        self.most_files = max(self.most_files, len(self.sizes))

    def report(self):
        return {"files_created": self.created, "most_files": self.most_files,
                "peak_extra_bytes": self.peak - self.start}


def main():
    out, paths = sys.argv[1], sys.argv[2:]
    libc = ctypes.CDLL(None, use_errno=True)
    fd = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
    if fd < 0:
        sys.exit("watch-folders: inotify_init1 failed")
    folders = {}
    for p in paths:
        wd = libc.inotify_add_watch(fd, os.fsencode(p), MASK)
        if wd < 0:
            sys.exit("watch-folders: cannot watch %s" % p)
        folders[wd] = Folder(p)
    live = set(folders)
    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(1))
    signal.signal(signal.SIGINT, lambda *_: stop.append(1))
    overflow = False
    print("watching", flush=True)
    draining = False
    while live:
        if stop and not draining:
            draining = True  # read what is queued, then stop
        try:
            ready, _, _ = select.select([fd], [], [], 0 if draining else 0.2)
        except InterruptedError:
            continue
        if not ready:
            if draining:
                break
            continue
        try:
            data = os.read(fd, 1 << 20)
        except BlockingIOError:
            continue
        at = 0
        while at < len(data):
            wd, mask, _, length = EVENT.unpack_from(data, at)
            name = data[at + EVENT.size:at + EVENT.size + length].split(b"\0", 1)[0].decode("utf-8", "surrogateescape")
            at += EVENT.size + length
            if mask & IN_Q_OVERFLOW:
                overflow = True
                continue
            f = folders.get(wd)
            if f is None:
                continue
            if mask & (IN_DELETE_SELF | IN_IGNORED):
                live.discard(wd)
                continue
            if mask & IN_ISDIR:
                if mask & IN_CREATE:
                    path = os.path.join(f.path, name)
                    sub = libc.inotify_add_watch(fd, os.fsencode(path), MASK)
                    if sub >= 0:
                        try:
                            folders[sub] = Folder(path, new=True)
                            live.add(sub)
                        except OSError:  # gone already
                            pass
                continue
            if mask & IN_CREATE:  # a new file, or a new link to one (a backup made by link)
                f.created += 1
                f.sizes[name] = size_of(os.path.join(f.path, name)) or 0
            if mask & (IN_CLOSE_WRITE | IN_MOVED_TO):
                size = size_of(os.path.join(f.path, name))
                if size is not None:
                    f.sizes[name] = size
            if mask & (IN_DELETE | IN_MOVED_FROM):
                f.sizes.pop(name, None)
            f.settle()
    result = {f.path: f.report() for f in folders.values()}
    result["overflow"] = overflow
    with open(out, "w") as fh:
        json.dump(result, fh, indent=1)


if __name__ == "__main__":
    main()
