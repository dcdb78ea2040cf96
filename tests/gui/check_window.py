#!/usr/bin/env python3
"""Checks the main window against its picture.

    check_window.py PICTURE.bmp DPI GEOMETRY MASK SCREEN.rgb SW SH

GEOMETRY is "wdrive geometry" of the window and its buttons 1, 2, 1002 and
1003 (the window's screen rectangle, then each button's relative to it),
MASK "wdrive regionmask" of the window ("W H", then one row of 0 and 1 a
line), SCREEN.rgb the whole screen, SW x SH pixels of raw 8-bit RGB
(ImageMagick "rgb:"). Prints one line a check, "COLUMN ok|FAIL what"
(COLUMN: window, buttons, outline); exit code 1 when one failed.

- window: the window is the picture's size at that DPI;
- buttons: each where the template puts it for the 8 x 15 cell the picture
  was drawn for, each edge scaled by DPI / 96 and rounded as the system
  rounds;
- outline: the window's region is exactly the picture's non-green pixels;

At another DPI than 96 the picture is the stored one scaled as the program
scales it: each pixel shows the stored pixel under its centre.

and in the screenshot (outline, buttons):
- every pure-green pixel of the picture shows the desktop (the colour of
  the screen's bottom-right pixel, never green): the window is cut there;
- every other pixel outside the buttons shows the picture unchanged;
- each button stands on its tab: its middle is on the picture, and nearly
  all of it (the corners may fall into the cut-out) inside the outline;
- the buttons' labels all differ and none is blank: four labels of two
  Chinese characters each would look alike if drawn as empty boxes.
"""
import struct
import sys

KEY = (0, 255, 0)
DESIGN_DPI = 96
# The template's buttons in dialog units, and the cell the picture was drawn for.
BUTTONS = [(132, 11, 50, 16), (143, 40, 50, 16), (143, 69, 50, 16), (136, 99, 50, 16)]
CELL = (8, 15)


def scale_rounded(value, num, den):
    """value * num / den rounded to the nearest integer, halves away from zero."""
    product = value * num
    magnitude = (abs(product) + den // 2) // den
    return -magnitude if product < 0 else magnitude


def read_bmp(path):
    data = open(path, "rb").read()
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    bits = struct.unpack_from("<H", data, 28)[0]
    assert bits == 32 and height > 0, "a bottom-up 32-bit bitmap"
    rows = []
    for y in range(height):
        row = offset + (height - 1 - y) * width * 4
        rows.append([(data[row + x * 4 + 2], data[row + x * 4 + 1], data[row + x * 4]) for x in range(width)])
    return width, height, rows


def source_index(i, source, scaled):
    return min((2 * i + 1) * source // (2 * scaled), source - 1)


def scaled_picture(path, dpi):
    width, height, rows = read_bmp(path)
    sw, sh = scale_rounded(width, dpi, DESIGN_DPI), scale_rounded(height, dpi, DESIGN_DPI)
    columns = [source_index(x, width, sw) for x in range(sw)]
    return sw, sh, [[rows[source_index(y, height, sh)][c] for c in columns] for y in range(sh)]


def expected_buttons(dpi):
    rects = []
    for x, y, cx, cy in BUTTONS:
        edges = [scale_rounded(x, CELL[0], 4), scale_rounded(y, CELL[1], 8),
                 scale_rounded(x + cx, CELL[0], 4), scale_rounded(y + cy, CELL[1], 8)]
        l, t, r, b = [scale_rounded(e, dpi, DESIGN_DPI) for e in edges]
        rects.append((l, t, r - l, b - t))
    return rects


def format_rects(rects):
    return "".join("%d,%d,%d,%d;" % r for r in rects)


def region_mismatches(pixels, width, height, mask_path):
    lines = open(mask_path).read().split()
    w, h, rows = int(lines[0]), int(lines[1]), lines[2:]
    if (w, h) != (width, height) or len(rows) != height:
        return None
    return sum(1 for y in range(height) for x in range(width) if (rows[y][x] == "1") != (pixels[y][x] != KEY))


def screenshot_faults(pixels, width, height, dpi, screen, sw, wx, wy, buttons):
    """The screenshot's faults: (cut-out pixels not showing the desktop,
    picture pixels changed, buttons off their tabs, same or blank labels)."""
    def at(x, y):
        o = (y * sw + x) * 3
        return tuple(screen[o:o + 3])

    desktop = at(sw - 1, len(screen) // (3 * sw) - 1)

    def on_button(x, y):
        return any(bx <= x < bx + bw and by <= y < by + bh for bx, by, bw, bh in buttons)

    cut_wrong = shown_wrong = 0
    for y in range(height):
        for x in range(width):
            if on_button(x, y):
                continue
            got, colour = at(wx + x, wy + y), pixels[y][x]
            if colour == KEY:
                cut_wrong += got != desktop or got == KEY
            elif got != colour:
                shown_wrong += 1

    off_tab = []
    for i, (bx, by, bw, bh) in enumerate(buttons):
        inside = sum(1 for y in range(by, by + bh) for x in range(bx, bx + bw)
                     if 0 <= x < width and 0 <= y < height and pixels[y][x] != KEY)
        mx, my = bx + bw // 2, by + bh // 2
        middle = pixels[my][mx] if 0 <= mx < width and 0 <= my < height else KEY
        if middle == KEY or inside < 0.85 * bw * bh:
            off_tab.append(i)

    # Each label's middle, inside the button's edge and focus rectangle.
    margin = scale_rounded(6, dpi, DESIGN_DPI)
    labels = [bytes(b for y in range(by + margin, by + bh - margin)
                    for x in range(bx + margin, bx + bw - margin) for b in at(wx + x, wy + y))
              for bx, by, bw, bh in buttons]
    same = [(i, j) for i in range(len(labels)) for j in range(i + 1, len(labels)) if labels[i] == labels[j]]
    blank = [i for i, l in enumerate(labels) if len(set(l[k:k + 3] for k in range(0, len(l), 3))) < 2]
    return cut_wrong, shown_wrong, off_tab, same, blank


def main():
    if len(sys.argv) != 8:
        print(__doc__)
        return 2
    picture, dpi, geometry_path, mask_path, screen_path = sys.argv[1], int(sys.argv[2]), *sys.argv[3:6]
    sw, sh = int(sys.argv[6]), int(sys.argv[7])
    width, height, pixels = scaled_picture(picture, dpi)
    geometry = [line.split() for line in open(geometry_path).read().splitlines() if line.strip()]
    wx, wy, ww, wh = (int(v) for v in geometry[0])
    buttons = [tuple(int(v) for v in line[1:5]) for line in geometry[1:]]
    results = []

    def report(column, ok, what):
        results.append(ok)
        print("%s %s %s" % (column, "ok" if ok else "FAIL", what))

    report("window", (ww, wh) == (width, height),
           "the window is the picture: %dx%d (expected %dx%d)" % (ww, wh, width, height))
    expected = expected_buttons(dpi)
    report("buttons", buttons == expected, "the buttons where the template puts them for the picture's font cell: "
           "%s (expected %s)" % (format_rects(buttons), format_rects(expected)))
    wrong = region_mismatches(pixels, width, height, mask_path)
    report("outline", wrong == 0, "the outline is the picture's non-green pixels (%s differ)" %
           ("all" if wrong is None else wrong))

    screen = open(screen_path, "rb").read()
    assert len(screen) == sw * sh * 3, "screen size"
    cut_wrong, shown_wrong, off_tab, same, blank = screenshot_faults(pixels, width, height, dpi, screen, sw, wx, wy, buttons)
    report("outline", cut_wrong == 0 and shown_wrong == 0,
           "screenshot: the cut-outs show the desktop (%d do not), the picture unchanged (%d pixels differ)" %
           (cut_wrong, shown_wrong))
    report("buttons", not off_tab, "screenshot: each button on its tab (off: %s)" % (off_tab or "none"))
    report("buttons", not same and not blank, "screenshot: four different labels, none blank "
           "(same: %s; blank: %s)" % (same or "none", blank or "none"))
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
