#!/usr/bin/env python3
"""Checks that the product's folders include each other one way only.

Reads the #include "..." lines of every source file (no build needed) and
maps each to an edge FOLDER -> FOLDER. A platform back end (win32/, posix/)
is a folder of its own, below nothing and above its parent. The allowed
edges are LAYERS below; the check fails, listing every include that breaks
them, when a folder includes one it may not (an upward include, a cycle),
when a portable folder includes a Windows header, or when the allowed edges
themselves contain a cycle.

    python3 tests/include-graph.py            # check; prints the layer order
    python3 tests/include-graph.py --graph    # also prints every edge and its count
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Each folder and the folders it may include, lowest layer first. An arrow
# only points down: a folder never includes one that is listed after it.
LAYERS = [
    ("text", []),                      # every text the program shows
    ("xdelta", []),                    # the decoder library (Xdelta.dll, libXdelta.so)
    ("xdelta/posix", ["xdelta"]),
    ("xdelta/win32", ["xdelta"]),
    ("framework", ["text"]),           # our stand-in for the dialog framework
    ("framework/posix", ["framework", "text"]),
    ("framework/win32", ["framework", "text"]),
    ("archive", ["framework", "text"]),  # the archive engine, the patch libraries
    ("patchset", ["archive", "framework", "xdelta", "text"]),
    # the search for the installed game: store files, registry values behind a seam
    ("search", ["patchset", "archive", "framework", "text"]),
    ("search/posix", ["search", "framework", "text"]),
    ("search/win32", ["search", "framework", "text"]),
    ("install", ["patchset", "archive", "framework", "xdelta", "text"]),  # the portable run and its checks
    ("cli", ["install", "search", "patchset", "archive", "framework", "text"]),
    ("make-patch", ["install", "patchset", "archive", "framework", "xdelta", "text"]),
    ("res", []),                       # Windows only from here up
    ("skin", ["res", "framework", "text"]),
    ("shell", ["skin", "res", "install", "search", "patchset", "archive", "framework", "text"]),
]

# Folders whose code is portable: no Windows header, not even under #ifdef.
PORTABLE = {"text", "xdelta", "archive", "patchset", "search", "install", "cli"}
WINDOWS_HEADERS = re.compile(r'#\s*include\s*<(windows|shellapi|shlobj|commctrl|winbase|winuser)\.h>', re.I)

# Tests, tools and benchmarks may include any product folder; nothing includes them.
OUTSIDE = {"tests", "tools", "bench"}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCES = (".h", ".cpp", ".c", ".rc")


def folder_of(relpath):
    """The layer a path belongs to: its top folder, or top/win32, top/posix."""
    parts = relpath.replace("\\", "/").split("/")
    if len(parts) > 2 and parts[1] in ("win32", "posix"):
        return parts[0] + "/" + parts[1]
    return parts[0]


def check_layers_acyclic(allowed):
    order = [name for name, _ in LAYERS]
    problems = []
    for name, below in LAYERS:
        for target in below:
            if target not in allowed:
                problems.append(f"LAYERS: {name} may include {target}, which is not a layer")
            elif order.index(target) >= order.index(name):
                problems.append(f"LAYERS: {name} may include {target}, which is not below it")
    return problems


def main():
    allowed = {name: set(below) for name, below in LAYERS}
    problems = check_layers_acyclic(allowed)
    edges = {}
    for top in sorted(os.listdir(ROOT)):
        path = os.path.join(ROOT, top)
        if top.startswith(".") or top == "build" or not os.path.isdir(path):
            continue
        for dirpath, dirnames, filenames in os.walk(path):
            dirnames.sort()
            for name in sorted(filenames):
                if not name.endswith(SOURCES):
                    continue
                full = os.path.join(dirpath, name)
                rel = os.path.relpath(full, ROOT).replace(os.sep, "/")
                source = folder_of(rel)
                with open(full, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        if source in PORTABLE and WINDOWS_HEADERS.search(line):
                            problems.append(f"{rel}:{number}: a Windows header in portable {source}/")
                        m = INCLUDE.match(line)
                        if not m or "/" not in m.group(1):
                            continue  # same folder ("resource.h" beside the .rc)
                        target = folder_of(m.group(1))
                        if not os.path.exists(os.path.join(ROOT, m.group(1))):
                            continue  # a generated or system file
                        if target == source:
                            continue
                        edges.setdefault((source, target), []).append(f"{rel}:{number}")
                        if target in OUTSIDE and source not in OUTSIDE:
                            problems.append(f"{rel}:{number}: {source}/ includes {m.group(1)} ({target}/ is not part of the product)")
                        elif source in OUTSIDE:
                            continue
                        elif source not in allowed:
                            problems.append(f"{rel}:{number}: {source}/ is no layer; add it to LAYERS in tests/include-graph.py")
                        elif target not in allowed[source]:
                            problems.append(f"{rel}:{number}: {source}/ includes {m.group(1)}: {target}/ is not below {source}/")

    if "--graph" in sys.argv:
        for (source, target), where in sorted(edges.items()):
            print(f"  {source} -> {target}  ({len(where)})")
    if problems:
        print("include graph: FAILED, the folders do not run one way")
        for p in problems:
            print("  " + p)
        return 1
    print("include graph: one way, lowest layer first: " + " < ".join(name for name, _ in LAYERS))
    return 0


if __name__ == "__main__":
    sys.exit(main())
