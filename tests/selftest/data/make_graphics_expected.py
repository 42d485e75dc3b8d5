#!/usr/bin/python3
"""Writes graphics_expected.png: the picture the graphics self-test game
draws, worked out here with Pillow from the drawing rules as the built-ins
state them (not by the engine). Run it from this folder to remake the file:

    /usr/bin/python3 make_graphics_expected.py
"""
from PIL import Image, ImageDraw

W, H = 32, 24
img = Image.new('RGB', (W, H), (0, 0, 0))
draw = ImageDraw.Draw(img)
px = img.load()


def box(x, y, w, h, colour):
    draw.rectangle([x, y, x + w - 1, y + h - 1], fill=colour)


def each(x, y, w, h, f):
    for yy in range(max(y, 0), min(y + h, H)):
        for xx in range(max(x, 0), min(x + w, W)):
            px[xx, yy] = f(px[xx, yy])


# The fill, a red box, a blue box blended at level 127 (weight of the old
# pixel 128: p = (p x 128 + c x 129) >> 8).
box(0, 0, 32, 24, (10, 20, 30))
box(4, 4, 12, 8, (255, 0, 0))
each(16, 4, 12, 8, lambda p: tuple((v * 128 + c * 129) >> 8 for v, c in zip(p, (0, 0, 255))))

# An 8 x 8 green page with one yellow pixel, copied whole to (24, 14) and
# its top-left 4 x 4 to the same place (0, 0).
q = Image.new('RGB', (8, 8), (0, 200, 0))
q.putpixel((1, 1), (255, 255, 0))
img.paste(q, (24, 14))
img.paste(q.crop((0, 0, 4, 4)), (0, 0))

# Inverted colours.
each(0, 16, 16, 8, lambda p: tuple(255 - v for v in p))

# Sepia between black and white: k = 2R + 4G + B + 1, each channel
# (255 x k) >> 11.
def sepia(p):
    r, g, b = p
    k = 2 * r + 4 * g + b + 1
    t = (255 * k + 0 * (2049 - k)) >> 11
    return (t, t, t)
each(8, 12, 16, 12, sepia)

# Multiply by the colour (128, 64, 255): channel := ((c + 1) x p) >> 8.
each(20, 0, 8, 4, lambda p: tuple(((c + 1) * v) >> 8 for v, c in zip(p, (128, 64, 255))))

# One white pixel.
px[31, 23] = (255, 255, 255)

# Overlay of (200, 100, 50): p < 128: 2pc / 255; else 2(p + c - pc / 255) - 255.
def overlay(p):
    out = []
    for v, c in zip(p, (200, 100, 50)):
        out.append((2 * v * c) // 255 if v < 128 else 2 * (v + c - (v * c) // 255) - 255)
    return tuple(out)
each(0, 8, 4, 4, overlay)

# The green page cross-faded over (10, 0) at level 64, the weight of the
# old pixel: p = (p x 65 + s x 192) >> 8.
for yy in range(8):
    for xx in range(8):
        s = q.getpixel((xx, yy))
        p = px[10 + xx, yy]
        px[10 + xx, yy] = tuple((pv * 65 + sv * 192) >> 8 for pv, sv in zip(p, s))

img.save('graphics_expected.png')
