#!/usr/bin/env python3
"""Checks that the text labels of a dialog are drawn in the lines their
texts hold: the label's own wrapping broke none of them.

    check_lines.py CHILDREN SCREEN.rgb SW X Y

CHILDREN is the output of "wdrive children" for the dialog (one control a
line, a text's further lines after it), SCREEN.rgb the whole screen, SW
pixels wide, raw 8-bit RGB, and X Y the dialog's top-left corner on the
screen. For each visible text label (SS_LEFT) the rows of its rectangle that
hold ink (pixels far from the rectangle's most common colour) are cut into
bands at blank rows; a label whose text has N lines that are not empty
shows N bands, and a line the label wrapped itself (a name broken across
two lines, say) gives one more: more bands than lines fail. A font whose
lines touch (no blank row between them) gives fewer, which passes, as
nothing can be told from it. Where two labels' rectangles share rows, the
upper one is counted above the lower one's top. Prints a line per label;
exit code 1 when one shows more bands than its lines.
"""
import collections
import re
import sys

LINE = re.compile(r"^(-?\d+) (\S+) vis=(\d) style=0x([0-9a-fA-F]+) rect=(-?\d+),(-?\d+),(\d+),(\d+) ?(.*)$")


def labels(path):
    found = []
    for line in open(path, encoding="utf-8").read().splitlines():
        m = LINE.match(line)
        if m:
            style, visible = int(m.group(4), 16), m.group(3) == "1"
            text_label = m.group(2).lower() == "static" and style & 0x1F == 0 and visible
            found.append([text_label, [int(m.group(i)) for i in range(5, 9)], [m.group(9)]])
        elif found:
            found[-1][2].append(line)
    return [(rect, lines) for text_label, rect, lines in found if text_label]


def bands(screen, sw, x, y, w, h):
    pixels = [[screen[3 * ((y + r) * sw + x + c):3 * ((y + r) * sw + x + c) + 3] for c in range(w)] for r in range(h)]
    background = collections.Counter(p for row in pixels for p in row).most_common(1)[0][0]
    far = lambda p: sum(abs(a - b) for a, b in zip(p, background)) > 150
    inked = [any(far(p) for p in row) for row in pixels]
    return sum(1 for r in range(h) if inked[r] and (r == 0 or not inked[r - 1]))


def main():
    if len(sys.argv) != 6:
        print(__doc__)
        return 2
    found = labels(sys.argv[1])
    screen = open(sys.argv[2], "rb").read()
    sw, dx, dy = (int(a) for a in sys.argv[3:6])
    failures = 0
    for (x, y, w, h), lines in found:
        bottom = y + h
        for (ox, oy, ow, oh), _ in found:
            if y < oy < bottom and ox < x + w and ox + ow > x:
                bottom = oy
        want = sum(1 for line in lines if line.strip())
        got = bands(screen, sw, dx + x, dy + y, w, bottom - y)
        ok = got <= want
        failures += not ok
        print("%s label at %d,%d: %d lines of text, %d drawn%s (%s)" % (
            "ok" if ok else "FAIL", x, y, want, got, " (the lines touch)" if got < want else "", (lines[0] or "")[:8]))
    if not found:
        print("FAIL no text label")
        failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
