#!/usr/bin/env python3
"""Checks that every control of a dialog is visible and uncovered.

    check_dialog.py CHILDREN WIDTH HEIGHT

CHILDREN is the output of "wdrive children" for the dialog (one control a
line: id, class, vis=, style=, rect=x,y,w,h relative to the window, text),
WIDTH x HEIGHT the window's size. Every visible control must lie inside the
window, and no two may overlap (a group box only frames others, so it is
left out): a picture that grows over a button, or a text over a bar, fails.
Two texts may: the credits' blocks in the About box share a few dialog units
of their rectangles, where their texts leave room.
"""
import re
import sys

LINE = re.compile(r"^(-?\d+) (\S+) vis=(\d) style=0x([0-9a-fA-F]+) rect=(-?\d+),(-?\d+),(\d+),(\d+) ?(.*)$")
BS_GROUPBOX = 0x7


def main():
    path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    controls = []
    for line in open(path, encoding="utf-8").read().splitlines():
        m = LINE.match(line)
        if not m:
            continue
        cid, cls, vis, style = int(m.group(1)), m.group(2), m.group(3) == "1", int(m.group(4), 16)
        x, y, w, h = (int(m.group(i)) for i in range(5, 9))
        if not vis or (cls.lower() == "button" and style & 0xF == BS_GROUPBOX):
            continue
        text = cls.lower() == "static" and style & 0x1F <= 2  # SS_LEFT, SS_CENTER, SS_RIGHT
        controls.append(("%d %s %r" % (cid, cls, m.group(9)[:12]), x, y, w, h, text))
    failures = 0
    for name, x, y, w, h, _ in controls:
        if x < 0 or y < 0 or x + w > width or y + h > height:
            print("outside the window: %s at %d,%d %dx%d" % (name, x, y, w, h))
            failures += 1
    for i, (a, ax, ay, aw, ah, atext) in enumerate(controls):
        for b, bx, by, bw, bh, btext in controls[i + 1:]:
            if atext and btext:
                continue
            if ax < bx + bw and bx < ax + aw and ay < by + bh and by < ay + ah:
                print("overlap: %s and %s" % (a, b))
                failures += 1
    print("%d controls, %d problems" % (len(controls), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
