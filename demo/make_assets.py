#!/usr/bin/python3
"""Draws the demo game's pictures with Pillow, into the folder given:

    make_assets.py OUT

title.png (the title screen), room.jpg and park.bmp (the two scenes'
backgrounds), and the heroine in pieces for the image encoder: mina.png,
mina_smile.png (the same picture with another face, which becomes a
difference image over mina), mina_mask.raw (one byte per pixel, 0 where she
stands, 255 where the background shows: the engine's alpha pages store 255
minus the opacity). Everything is drawn from shapes, so the pictures are the
same on every machine.
"""
import sys

from PIL import Image, ImageDraw

W, H = 640, 480


def gradient(w, h, top, bottom):
    img = Image.new('RGB', (w, h))
    draw = ImageDraw.Draw(img)
    for y in range(h):
        t = y / (h - 1)
        draw.line([(0, y), (w - 1, y)], fill=tuple(round(a + (b - a) * t) for a, b in zip(top, bottom)))
    return img


def stars(draw, count, seed, area):
    # The C runtime's generator, so the sky is the same everywhere.
    state = seed
    x0, y0, x1, y1 = area
    for _ in range(count):
        state = (state * 214013 + 2531011) & 0xFFFFFFFF
        x = x0 + ((state >> 16) & 0x7FFF) % (x1 - x0)
        state = (state * 214013 + 2531011) & 0xFFFFFFFF
        y = y0 + ((state >> 16) & 0x7FFF) % (y1 - y0)
        draw.rectangle([x, y, x + 1, y + 1], fill=(255, 250, 220))


def title():
    img = gradient(W, H, (12, 16, 48), (88, 40, 96))
    draw = ImageDraw.Draw(img)
    stars(draw, 90, 7, (0, 0, W, 300))
    draw.ellipse([470, 50, 570, 150], fill=(250, 240, 200))
    draw.ellipse([495, 45, 585, 135], fill=(40, 30, 80))  # a crescent
    draw.polygon([(0, 400), (120, 330), (260, 380), (400, 320), (520, 370), (640, 340), (640, 480), (0, 480)],
                 fill=(24, 18, 40))
    # The plate the menu is written on.
    draw.rectangle([220, 250, 420, 400], fill=(30, 24, 60), outline=(200, 180, 255), width=2)
    return img


def room():
    img = Image.new('RGB', (W, H), (214, 196, 170))
    draw = ImageDraw.Draw(img)
    draw.rectangle([0, 340, W, H], fill=(150, 104, 70))  # the floor
    for x in range(0, W, 80):
        draw.line([(x, 340), (x - 60, H)], fill=(128, 88, 58), width=2)
    draw.rectangle([60, 60, 300, 260], fill=(120, 180, 235), outline=(250, 250, 250), width=10)  # a window
    draw.line([(180, 60), (180, 260)], fill=(250, 250, 250), width=6)
    draw.ellipse([90, 90, 150, 150], fill=(255, 236, 150))
    draw.rectangle([420, 120, 600, 340], fill=(120, 80, 50))  # a shelf
    for y in (170, 230, 290):
        draw.line([(420, y), (600, y)], fill=(90, 60, 36), width=6)
    for i, colour in enumerate([(200, 60, 60), (60, 120, 200), (70, 160, 90), (230, 190, 70)]):
        draw.rectangle([435 + 22 * i, 132, 452 + 22 * i, 168], fill=colour)
    return img


def park():
    img = gradient(W, H, (90, 160, 240), (200, 230, 250))
    draw = ImageDraw.Draw(img)
    draw.ellipse([520, 30, 600, 110], fill=(255, 245, 180))
    draw.ellipse([-200, 300, 840, 700], fill=(96, 170, 80))  # the hill
    draw.rectangle([90, 200, 120, 360], fill=(110, 72, 40))  # a tree
    for box in ([30, 110, 180, 240], [60, 70, 160, 170], [0, 160, 110, 260], [100, 150, 210, 260]):
        draw.ellipse(box, fill=(50, 130, 60))
    draw.rectangle([380, 330, 560, 345], fill=(140, 90, 50))  # a bench
    draw.rectangle([390, 345, 400, 380], fill=(90, 60, 36))
    draw.rectangle([540, 345, 550, 380], fill=(90, 60, 36))
    return img


CW, CH = 240, 400


def heroine(smiling):
    img = Image.new('RGB', (CW, CH), (0, 0, 0))
    mask = Image.new('L', (CW, CH), 0)
    draw, m = ImageDraw.Draw(img), ImageDraw.Draw(mask)

    def both(shape, box, colour, **kw):
        getattr(draw, shape)(box, fill=colour, **kw)
        getattr(m, shape)(box, fill=255, **kw)

    both('polygon', [(60, 400), (80, 200), (160, 200), (180, 400)], (230, 110, 140))  # the dress
    both('ellipse', [55, 30, 185, 175], (70, 44, 30))  # hair behind
    both('rectangle', [55, 100, 185, 230], (70, 44, 30))
    both('ellipse', [70, 50, 170, 170], (250, 222, 200))  # the face
    draw.chord([65, 35, 175, 120], 180, 360, fill=(70, 44, 30))  # fringe
    if smiling:
        for x in (90, 130):
            draw.arc([x, 100, x + 22, 122], 200, 340, fill=(40, 30, 30), width=4)
        draw.chord([100, 128, 140, 156], 0, 180, fill=(200, 70, 80))
    else:
        for x in (92, 132):
            draw.ellipse([x, 98, x + 16, 120], fill=(60, 40, 90))
        draw.line([(110, 145), (130, 145)], fill=(180, 80, 80), width=3)
    draw.ellipse([80, 128, 96, 138], fill=(250, 190, 190))  # cheeks
    draw.ellipse([144, 128, 160, 138], fill=(250, 190, 190))
    return img, mask


def main():
    out = sys.argv[1]
    title().save(f'{out}/title.png')
    room().save(f'{out}/room.jpg', quality=92)
    park().save(f'{out}/park.bmp')
    plain, mask = heroine(False)
    smile, _ = heroine(True)
    plain.save(f'{out}/mina.png')
    smile.save(f'{out}/mina_smile.png')
    with open(f'{out}/mina_mask.raw', 'wb') as f:
        f.write(bytes(255 - v for v in mask.tobytes()))


if __name__ == '__main__':
    main()
