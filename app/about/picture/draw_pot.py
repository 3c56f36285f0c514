#!/usr/bin/env python3
"""Draws the about box's picture, a steaming cooking pot, as a 128 x 128 PNG with a
transparent background. Only the standard library: each shape is a test of whether a
point lies inside it, every pixel is sampled 4 x 4 times, and the shapes are laid over
each other in order.

    python3 draw_pot.py [OUTPUT]     (default: kulinex.png beside this script)
"""

import math
import os
import struct
import sys
import zlib

SIZE = 128
SAMPLES = 4


def rounded_rect(x0, y0, x1, y1, r_top, r_bottom):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        if y < y0 + r_top:
            r, cy = r_top, y0 + r_top
        elif y > y1 - r_bottom:
            r, cy = r_bottom, y1 - r_bottom
        else:
            return True
        if x < x0 + r:
            return (x - (x0 + r)) ** 2 + (y - cy) ** 2 <= r * r
        if x > x1 - r:
            return (x - (x1 - r)) ** 2 + (y - cy) ** 2 <= r * r
        return True
    return inside


def ellipse(cx, cy, rx, ry, upper_only=False):
    def inside(x, y):
        if upper_only and y > cy:
            return False
        return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1
    return inside


def wave(x_mid, y_top, y_bottom, amplitude, width):
    """A wisp of steam: a vertical sine line of the given width."""
    def inside(x, y):
        if not (y_top <= y <= y_bottom):
            return False
        centre = x_mid + amplitude * math.sin((y - y_top) / (y_bottom - y_top) * 2 * math.pi)
        return abs(x - centre) <= width / 2
    return inside


def colour(hex_rgb, alpha=1.0):
    value = int(hex_rgb.lstrip('#'), 16)
    return ((value >> 16) & 255, (value >> 8) & 255, value & 255, alpha)


# Bottom to top.
SHAPES = [
    (ellipse(64, 111, 46, 5), colour('#000000', 0.18)),                 # shadow
    (rounded_rect(6, 64, 24, 73, 4, 4), colour('#4a4a4a')),              # left handle
    (rounded_rect(104, 64, 122, 73, 4, 4), colour('#4a4a4a')),           # right handle
    (rounded_rect(20, 58, 108, 108, 0, 16), colour('#c0392b')),          # body
    (rounded_rect(20, 58, 40, 108, 0, 16), colour('#e74c3c', 0.55)),     # lit side
    (rounded_rect(30, 66, 35, 98, 2, 2), colour('#ffffff', 0.45)),       # gleam
    (rounded_rect(92, 58, 108, 108, 0, 16), colour('#7b241c', 0.45)),    # shaded side
    (rounded_rect(16, 54, 112, 62, 3, 3), colour('#922b21')),            # rim
    (ellipse(64, 55, 44, 15, upper_only=True), colour('#a93226')),       # lid
    (ellipse(50, 50, 16, 4), colour('#ffffff', 0.25)),                   # lid gleam
    (rounded_rect(61, 36, 67, 42, 1, 1), colour('#4a4a4a')),             # knob stem
    (ellipse(64, 35, 9, 4.5), colour('#333333')),                        # knob
    (wave(46, 6, 28, 3.5, 3.2), colour('#b0b8c0', 0.85)),                # steam
    (wave(64, 2, 26, 4.0, 3.2), colour('#b0b8c0', 0.85)),
    (wave(82, 6, 28, 3.5, 3.2), colour('#b0b8c0', 0.85)),
]


def pixel(px, py):
    """Composites every shape's coverage of one pixel; answers straight RGBA bytes."""
    r = g = b = a = 0.0  # premultiplied
    for inside, (cr, cg, cb, ca) in SHAPES:
        hits = 0
        for sy in range(SAMPLES):
            for sx in range(SAMPLES):
                if inside(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES):
                    hits += 1
        if hits == 0:
            continue
        alpha = ca * hits / (SAMPLES * SAMPLES)
        r = cr * alpha + r * (1 - alpha)
        g = cg * alpha + g * (1 - alpha)
        b = cb * alpha + b * (1 - alpha)
        a = alpha + a * (1 - alpha)
    if a == 0:
        return bytes(4)
    return bytes((round(r / a), round(g / a), round(b / a), round(a * 255)))


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body))
    raw = b''.join(b'\x00' + row for row in rows)
    header = struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), 'kulinex.png')
    rows = [b''.join(pixel(x, y) for x in range(SIZE)) for y in range(SIZE)]
    with open(output, 'wb') as out:
        out.write(png(SIZE, SIZE, rows))


if __name__ == '__main__':
    main()
