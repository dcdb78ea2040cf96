#!/usr/bin/env python3
"""The names the scripts share with the C++ code, read from its headers, so
that they are written down once:

  ARCHIVES            the game's eight archives without ".rcf", in the order
                      the installer checks and processes them
                      (ArchiveNames in archive/archive_names.h)
  AUXILIARY_ARCHIVES  the first AuxiliaryArchiveCount of them, the ones the
                      installer only probes
  IDS                 every numeric "#define ID..." of res/resource.h: the
                      dialogs, pictures and control ids (IDC_STATUS, ...)

    python3 tools/names.py --shell

prints them as shell assignments, for  eval "$(python3 tools/names.py --shell)".
From Python (with tools/ on sys.path):  from names import ARCHIVES, IDS
"""

import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def _read(relative):
    with open(os.path.join(ROOT, relative), encoding="utf-8") as f:
        return f.read()


def _archives():
    text = _read(os.path.join("archive", "archive_names.h"))
    block = re.search(r"\bArchiveNames\s*=\s*\{([^}]*)\}", text)
    count = re.search(r"\bAuxiliaryArchiveCount\s*=\s*(\d+)", text)
    names = re.findall(r'L"([0-9A-Za-z_]+)"', block.group(1)) if block else []
    if len(names) != 8 or not count:
        raise SystemExit("names.py: archive/archive_names.h no longer holds ArchiveNames (eight names) and "
                         "AuxiliaryArchiveCount as this script reads them")
    return names, names[:int(count.group(1))]


def _ids():
    ids = dict(re.findall(r"^#define\s+(ID[A-Z0-9_]+)\s+(\d+)\b", _read(os.path.join("res", "resource.h")), re.M))
    if "IDC_STATUS" not in ids:
        raise SystemExit("names.py: res/resource.h holds no control ids as this script reads them")
    return {name: int(value) for name, value in ids.items()}


ARCHIVES, AUXILIARY_ARCHIVES = _archives()
IDS = _ids()


def shell():
    lines = ["ARCHIVES=(%s)" % " ".join(ARCHIVES), "AUXILIARY_ARCHIVES=(%s)" % " ".join(AUXILIARY_ARCHIVES)]
    lines += ["%s=%d" % item for item in sorted(IDS.items())]
    return "\n".join(lines)


if __name__ == "__main__":
    if sys.argv[1:] != ["--shell"]:
        raise SystemExit("usage: tools/names.py --shell")
    print(shell())
