#!/usr/bin/env python3
"""Checks the main window against its picture.

    check_window.py expect PICTURE.bmp DPI
        prints what the window must be at that DPI: "W H" and the buttons'
        rectangles relative to the window, "x,y,w,h;x,y,w,h;..." (Start,
        Exit, ReadMe, About: the template's rectangles for the 8 x 15 cell,
        each edge scaled by DPI / 96 and rounded as the system rounds)

    check_window.py region PICTURE.bmp DPI MASK
        MASK is "W H" and one row of 0 and 1 per line (wdrive regionmask):
        the window's outline must be exactly the picture's non-green pixels

    check_window.py shot PICTURE.bmp DPI SCREEN.rgb SW SH WINX WINY BUTTONS
        SCREEN.rgb is the whole screen as raw 8-bit RGB (ImageMagick "rgb:"),
        WINX/WINY the window's top-left corner on the screen, BUTTONS as above

At another DPI than 96 the picture is the stored one scaled as the program
scales it: each pixel shows the stored pixel under its centre.

The screenshot check:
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


def parse_rects(text):
    return [tuple(int(v) for v in b.split(",")) for b in text.split(";") if b]


def check_region(picture, dpi, mask_path):
    width, height, pixels = scaled_picture(picture, dpi)
    lines = open(mask_path).read().split()
    w, h = int(lines[0]), int(lines[1])
    rows = lines[2:]
    if (w, h) != (width, height) or len(rows) != height:
        print("window %dx%d, picture %dx%d" % (w, h, width, height))
        return 1
    wrong = sum(1 for y in range(height) for x in range(width)
                if (rows[y][x] == "1") != (pixels[y][x] != KEY))
    print("outline pixels that differ from the picture's non-green pixels: %d" % wrong)
    return 1 if wrong else 0


def check_shot(picture, dpi, screen_path, sw, sh, wx, wy, buttons_arg):
    width, height, pixels = scaled_picture(picture, dpi)
    screen = open(screen_path, "rb").read()
    assert len(screen) == sw * sh * 3, "screen size"

    def at(x, y):
        o = (y * sw + x) * 3
        return tuple(screen[o:o + 3])

    buttons = parse_rects(buttons_arg)
    desktop = at(sw - 1, sh - 1)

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
    print("cut-out pixels not showing the desktop: %d" % cut_wrong)
    print("picture pixels not shown unchanged: %d" % shown_wrong)
    failures = cut_wrong + shown_wrong

    off_tab = []
    for i, (bx, by, bw, bh) in enumerate(buttons):
        inside = sum(1 for y in range(by, by + bh) for x in range(bx, bx + bw)
                     if 0 <= x < width and 0 <= y < height and pixels[y][x] != KEY)
        middle = pixels[by + bh // 2][bx + bw // 2] if by + bh // 2 < height and bx + bw // 2 < width else KEY
        if middle == KEY or inside < 0.85 * bw * bh:
            off_tab.append(i)
    print("buttons not on their tabs: %s" % (off_tab or "none"))
    failures += len(off_tab)

    # Each label's middle, inside the button's edge and focus rectangle.
    margin = scale_rounded(6, dpi, DESIGN_DPI)
    labels = []
    for bx, by, bw, bh in buttons:
        labels.append(bytes(b for y in range(by + margin, by + bh - margin)
                            for x in range(bx + margin, bx + bw - margin) for b in at(wx + x, wy + y)))
    same = [(i, j) for i in range(len(labels)) for j in range(i + 1, len(labels)) if labels[i] == labels[j]]
    blank = [i for i, l in enumerate(labels) if len(set(l[k:k + 3] for k in range(0, len(l), 3))) < 2]
    print("buttons with identical labels: %s; blank: %s" % (same or "none", blank or "none"))
    failures += len(same) + len(blank)
    return 1 if failures else 0


def main():
    what, picture, dpi = sys.argv[1], sys.argv[2], int(sys.argv[3])
    if what == "expect":
        width, height, _ = read_bmp(picture)
        print("%d %d" % (scale_rounded(width, dpi, DESIGN_DPI), scale_rounded(height, dpi, DESIGN_DPI)))
        print(format_rects(expected_buttons(dpi)))
        return 0
    if what == "region":
        return check_region(picture, dpi, sys.argv[4])
    if what == "shot":
        sw, sh, wx, wy = (int(v) for v in sys.argv[5:9])
        return check_shot(picture, dpi, sys.argv[4], sw, sh, wx, wy, sys.argv[9])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
