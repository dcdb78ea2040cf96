#!/usr/bin/env python3
"""Checks that a text on the screen is drawn with real glyphs, not boxes.

    check_glyphs.py SCREEN.rgb SW X Y W H TEXT

SCREEN.rgb is the whole screen, SW pixels wide, raw 8-bit RGB (ImageMagick
"rgb:"); X Y W H the screen rectangle of the control that shows TEXT.

A font without Chinese characters draws each of them as the same empty box
(or nothing at all). Here the ink (pixels far from the rectangle's most
common colour) is cut into pieces at the blank rows between lines and the
blank columns between characters, and the different shapes are counted: real
glyphs give about one shape per different character (more where a character
has gaps of its own, fewer where neighbours touch), boxes one. The text
passes with at least half as many shapes as it has different Chinese
characters. Prints "N shapes for M different Chinese characters"; exit code
1 when too few.
"""
import collections
import sys


def runs(values):
    """Sorted whole numbers cut into runs of consecutive ones."""
    out = []
    for v in values:
        if out and v == out[-1][-1] + 1:
            out[-1].append(v)
        else:
            out.append([v])
    return out


def pieces(ink, width, height):
    """The ink's shapes: (w, h, bits) of each run of inked columns within
    each run of inked rows, trimmed to its ink."""
    shapes = []
    for band in runs([y for y in range(height) if any(ink[y])]):
        for run in runs([x for x in range(width) if any(ink[y][x] for y in band)]):
            inked = [y for y in band if any(ink[y][x] for x in run)]
            top, bottom = inked[0], inked[-1]
            bits = tuple(tuple(ink[y][x] for x in run) for y in range(top, bottom + 1))
            shapes.append((len(run), bottom - top + 1, bits))
    return shapes


def main():
    if len(sys.argv) != 8:
        print(__doc__)
        return 2
    path, sw = sys.argv[1], int(sys.argv[2])
    x0, y0, w, h = (int(v) for v in sys.argv[3:7])
    text = sys.argv[7]
    screen = open(path, "rb").read()

    def at(x, y):
        o = (y * sw + x) * 3
        return screen[o], screen[o + 1], screen[o + 2]

    pixels = [[at(x0 + x, y0 + y) for x in range(w)] for y in range(h)]
    background = collections.Counter(p for row in pixels for p in row).most_common(1)[0][0]

    def luminance(p):
        return (299 * p[0] + 587 * p[1] + 114 * p[2]) // 1000

    ink = [[abs(luminance(p) - luminance(background)) > 80 for p in row] for row in pixels]
    shapes = len(set(pieces(ink, w, h)))
    chinese = len({c for c in text if ord(c) >= 0x3400 and c.isalpha()})
    print("%d shapes for %d different Chinese characters" % (shapes, chinese))
    return 0 if shapes >= max(2, chinese / 2) else 1


if __name__ == "__main__":
    sys.exit(main())
