#!/usr/bin/env python3
"""Checks a screenshot of the main window against its picture.

    check_shot.py SCREEN.rgb WIDTH HEIGHT WINX WINY PICTURE.bmp BUTTONS

SCREEN.rgb is the whole screen as raw 8-bit RGB (ImageMagick "rgb:"),
WINX/WINY the window's top-left corner on the screen, BUTTONS the buttons'
rectangles relative to the window as "x,y,w,h;x,y,w,h;...".

- Every pixel of the picture in pure green must show the desktop (the
  colour of the screen's bottom-right pixel, and never green): the window is
  cut there.
- Every other pixel outside the buttons must show the picture unchanged.
- The buttons' labels must all differ: four labels of two Chinese
  characters each would look alike if they were drawn as empty boxes.
"""
import struct
import sys

KEY = (0, 255, 0)


def read_bmp(path):
    data = open(path, "rb").read()
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    bits = struct.unpack_from("<H", data, 28)[0]
    assert bits == 32 and height > 0, "a bottom-up 32-bit bitmap"
    pixels = {}
    for y in range(height):
        row = offset + (height - 1 - y) * width * 4
        for x in range(width):
            b, g, r = data[row + x * 4: row + x * 4 + 3]
            pixels[(x, y)] = (r, g, b)
    return width, height, pixels


def main():
    screen_path, sw, sh, wx, wy, bmp_path, buttons_arg = sys.argv[1:8]
    sw, sh, wx, wy = int(sw), int(sh), int(wx), int(wy)
    screen = open(screen_path, "rb").read()
    assert len(screen) == sw * sh * 3, "screen size"

    def at(x, y):
        o = (y * sw + x) * 3
        return tuple(screen[o:o + 3])

    buttons = [tuple(int(v) for v in b.split(",")) for b in buttons_arg.split(";") if b]
    width, height, picture = read_bmp(bmp_path)
    desktop = at(sw - 1, sh - 1)
    failures = 0
    cut_wrong = shown_wrong = 0
    for (x, y), colour in picture.items():
        if any(bx <= x < bx + bw and by <= y < by + bh for bx, by, bw, bh in buttons):
            continue
        got = at(wx + x, wy + y)
        if colour == KEY:
            if got != desktop or got == KEY:
                cut_wrong += 1
        elif got != colour:
            shown_wrong += 1
    print("cut-out pixels not showing the desktop: %d" % cut_wrong)
    print("picture pixels not shown unchanged: %d" % shown_wrong)
    failures += cut_wrong + shown_wrong

    # Each label's middle, inside the button's edge and focus rectangle.
    labels = []
    for bx, by, bw, bh in buttons:
        labels.append(bytes(b for y in range(by + 6, by + bh - 6) for x in range(bx + 6, bx + bw - 6)
                            for b in at(wx + x, wy + y)))
    same = [(i, j) for i in range(len(labels)) for j in range(i + 1, len(labels)) if labels[i] == labels[j]]
    blank = [i for i, l in enumerate(labels) if len(set(l[k:k + 3] for k in range(0, len(l), 3))) < 2]
    print("buttons with identical labels: %s; blank: %s" % (same or "none", blank or "none"))
    failures += len(same) + len(blank)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
