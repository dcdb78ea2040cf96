#!/usr/bin/env python3
"""Draws the installer's artwork and writes it as Windows bitmap and icon files.

    tools/art/make_art.py OUTDIR

background.bmp  390 x 281, 32 bits, 96 dpi: the main window's face. Pure green
                (0, 255, 0) marks everything that is cut out of the window; the
                visible shape is a round emblem with four tabs reaching right
                behind the four buttons.
about.bmp       177 x 220, 32 bits, 72 dpi: the picture of the About box.
app.ico         one 64 x 64 image, 24 bits, with a 1-bit mask.

Everything is computed, nothing is random: the same script always writes the
same bytes. Only the standard library is used.
"""
import math
import os
import struct
import sys

KEY = (0, 255, 0)

# Button rectangles of the main window in pixels at 96 dpi (x, y, width, height):
# Start, Exit, ReadMe, About.
BUTTONS = [(264, 21, 100, 30), (286, 75, 100, 30), (286, 129, 100, 30), (272, 186, 100, 30)]

EMBLEM_CENTRE = (140.0, 140.0)
EMBLEM_RADIUS = 135.0
TAB_MARGIN = 5       # how far a tab reaches above and below its button
TAB_REACH = 5        # how far a tab reaches right of its button
SHAPE_RIGHT = 385.0  # no visible pixel at x >= 385 (the last visible column is 384)


def clamp(v):
    return max(0, min(255, int(round(v))))


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def sd_circle(px, py, cx, cy, r):
    return math.hypot(px - cx, py - cy) - r


def sd_tab(px, py, top, bottom, right):
    """A band from the emblem's middle to `right`, ending in a half circle."""
    r = (bottom - top) / 2.0
    cy = (top + bottom) / 2.0
    end = right - r
    if px <= end:
        return max(abs(py - cy) - r, EMBLEM_CENTRE[0] - px)
    return math.hypot(px - end, py - cy) - r


def tabs():
    for (x, y, w, h) in BUTTONS:
        yield (y - TAB_MARGIN, y + h + TAB_MARGIN, min(x + w + TAB_REACH, SHAPE_RIGHT))


def star(px, py, cx, cy, r_out, r_in, points, turn=0.0):
    """Signed distance-like value of a star polygon (negative inside)."""
    ang = math.atan2(py - cy, px - cx) - turn
    seg = math.pi / points
    a = (ang % (2 * seg)) - seg  # -seg..seg, 0 at a point
    t = abs(a) / seg             # 0 at a point, 1 between points
    edge = r_out + (r_in - r_out) * t
    return math.hypot(px - cx, py - cy) - edge


NAVY = (18, 30, 72)
BLUE = (58, 104, 172)
GOLD = (226, 178, 72)
GOLD_DARK = (150, 104, 30)
WINE = (112, 28, 36)
WINE_LIGHT = (168, 56, 58)
IVORY = (246, 236, 206)


def background_pixel(x, y):
    px, py = x + 0.5, y + 0.5
    cx, cy = EMBLEM_CENTRE
    d_circle = sd_circle(px, py, cx, cy, EMBLEM_RADIUS)
    d_tabs = [sd_tab(px, py, t, b, r) for (t, b, r) in tabs()]
    d_tab = min(d_tabs)
    d = min(d_circle, d_tab)
    if d > 0 or px > SHAPE_RIGHT or py < 5 or py > 276 or px < 1:
        return KEY
    light = 0.5 + 0.5 * ((cx - px) * 0.6 + (cy - py) * 0.8) / EMBLEM_RADIUS  # light from top left
    if d_circle > 0:
        # a tab, behind the emblem: wine red with a lighter middle, gold rim
        if -d < 3.0:
            return mix(GOLD_DARK, GOLD, 0.35 + 0.65 * light)
        t = min(range(len(d_tabs)), key=lambda i: d_tabs[i])
        top, bottom, _ = list(tabs())[t]
        mid = (top + bottom) / 2.0
        shade = 1.0 - abs(py - mid) / ((bottom - top) / 2.0)
        return mix(WINE, WINE_LIGHT, 0.25 + 0.6 * shade)
    depth = -d_circle
    if depth < 4.0:  # gold rim of the emblem
        return mix(GOLD_DARK, GOLD, 0.35 + 0.65 * light)
    r = math.hypot(px - cx, py - cy)
    if depth < 9.0:  # a second, thin gold ring inside the rim
        return mix(NAVY, GOLD, 0.7) if 5.5 < depth < 7.5 else NAVY
    base = mix(BLUE, NAVY, r / EMBLEM_RADIUS)
    base = mix(base, (255, 255, 255), 0.12 * light)
    # concentric rings
    if abs((r % 22.0) - 11.0) < 0.6 and r > 50:
        base = mix(base, GOLD, 0.35)
    # eight rays
    ang = math.atan2(py - cy, px - cx)
    ray = abs(((ang / (math.pi / 4)) % 1.0) - 0.5)
    if r > 48 and ray > 0.49:
        base = mix(base, GOLD, 0.25)
    # the star in the middle, with a rim
    s = star(px, py, cx, cy, 58.0, 24.0, 8, math.pi / 8)
    if s < 0:
        base = mix(GOLD, IVORY, min(1.0, -s / 20.0)) if s < -2.0 else GOLD_DARK
    s2 = star(px, py, cx, cy, 40.0, 17.0, 4)
    if s2 < -1.5:
        base = mix(WINE_LIGHT, IVORY, 0.15 + min(1.0, -s2 / 30.0) * 0.5)
    if r < 7.0:
        base = GOLD
    return base


def about_pixel(x, y, w, h):
    px, py = x + 0.5, y + 0.5
    sky = mix((10, 16, 48), (60, 92, 150), py / h)
    # a small emblem in the upper half
    cx, cy, rad = w / 2.0, h * 0.36, 52.0
    d = sd_circle(px, py, cx, cy, rad)
    if d < 0:
        if d > -3.0:
            return mix(GOLD_DARK, GOLD, 0.6)
        s = star(px, py, cx, cy, 30.0, 12.0, 8, math.pi / 8)
        if s < 0:
            return mix(GOLD, IVORY, min(1.0, -s / 10.0))
        return mix(BLUE, NAVY, math.hypot(px - cx, py - cy) / rad)
    # scattered stars, placed by a fixed integer hash
    hsh = (x * 73856093) ^ (y * 19349663)
    if hsh % 211 == 0:
        return IVORY
    # hills at the bottom
    hill = h * 0.78 + 10 * math.sin(px / 17.0) + 6 * math.sin(px / 7.0 + 1.0)
    if py > hill:
        return mix(WINE, (40, 10, 16), (py - hill) / (h - hill + 1))
    return sky


def icon_pixel(x, y):
    """Colour and transparency of the 64 x 64 icon."""
    px, py = x + 0.5, y + 0.5
    d = sd_circle(px, py, 32, 32, 31)
    if d > 0:
        return None
    if d > -3:
        return mix(GOLD_DARK, GOLD, 0.6)
    s = star(px, py, 32, 32, 24, 10, 8, math.pi / 8)
    if s < 0:
        return mix(GOLD, IVORY, min(1.0, -s / 8.0))
    return mix(BLUE, NAVY, math.hypot(px - 32, py - 32) / 31)


def bmp32(width, height, pixel, ppm):
    rows = []
    for y in range(height - 1, -1, -1):  # bottom-up
        row = bytearray()
        for x in range(width):
            r, g, b = (clamp(c) for c in pixel(x, y))
            row += bytes((b, g, r, 0))
        rows.append(bytes(row))
    bits = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 32, 0, len(bits), ppm, ppm, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(bits), 0, 0, 14 + len(info))
    return head + info + bits


def ico24(size, pixel):
    xor = bytearray()
    mask = bytearray()
    stride_mask = ((size + 31) // 32) * 4
    for y in range(size - 1, -1, -1):
        row_mask = bytearray(stride_mask)
        for x in range(size):
            c = pixel(x, y)
            if c is None:
                xor += bytes((0, 0, 0))
                row_mask[x // 8] |= 0x80 >> (x % 8)
            else:
                r, g, b = (clamp(v) for v in c)
                xor += bytes((b, g, r))
        xor += bytes((-(size * 3)) % 4)
        mask += row_mask
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 24, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = info + bytes(xor) + bytes(mask)
    head = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", size, size, 0, 0, 1, 24, len(image), 6 + 16)
    return head + entry + image


def check_background(data):
    width, height = 390, 281
    bits = data[54:]
    green = 0
    for y in range(height):
        for x in range(width):
            o = ((height - 1 - y) * width + x) * 4
            b, g, r, a = bits[o:o + 4]
            assert a == 0
            key = (r, g, b) == KEY
            green += key
            if not key:
                assert 1 <= x <= 384 and 5 <= y <= 275, (x, y)
            if x in (0, width - 1) or y in (0, height - 1):
                assert key, (x, y)
    return green


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(out, exist_ok=True)
    bg = bmp32(390, 281, lambda x, y: background_pixel(x, y), 3779)
    green = check_background(bg)
    about = bmp32(177, 220, lambda x, y: about_pixel(x, y, 177, 220), 2834)
    assert about.find(bytes((0, 255, 0, 0)), 54) < 0 or all(
        about[i:i + 4] != bytes((0, 255, 0, 0)) for i in range(54, len(about), 4))
    icon = ico24(64, icon_pixel)
    assert len(icon) == 6 + 16 + 12840
    for name, data in (("background.bmp", bg), ("about.bmp", about), ("app.ico", icon)):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    print("background.bmp: %d of %d pixels cut out" % (green, 390 * 281))


if __name__ == "__main__":
    main()
