#!/usr/bin/env python3
"""Draws the demo knob's two pictures (back.png, top.png), 64 x 64, with no library but zlib:
a dark body with a lit rim and eleven range marks on the back, and a warm pointer with a small
cap on the top, which the knob turns. Run it here to draw them again."""
import math
import struct
import zlib

SIZE = 64
CENTRE = (SIZE - 1) / 2.0
SUPER = 4   # samples per pixel side, for smooth edges


def write_png(name, pixels):
    rows = b"".join(b"\x00" + bytes(row) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    with open(name, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def draw(shade):
    """shade(x, y) gives (r, g, b, a) in 0..1 for a point, or None; averaged over sub-samples."""
    pixels = []
    for py in range(SIZE):
        row = []
        for px in range(SIZE):
            r = g = b = a = 0.0
            for sy in range(SUPER):
                for sx in range(SUPER):
                    c = shade(px + (sx + 0.5) / SUPER, py + (sy + 0.5) / SUPER)
                    if c is not None:
                        r += c[0] * c[3]; g += c[1] * c[3]; b += c[2] * c[3]; a += c[3]
            n = SUPER * SUPER
            if a > 0:
                row += [round(255 * r / a), round(255 * g / a), round(255 * b / a), round(255 * a / n)]
            else:
                row += [0, 0, 0, 0]
        pixels.append(row)
    return pixels


def polar(x, y):
    dx, dy = x - SIZE / 2.0, y - SIZE / 2.0
    # Angle clockwise from twelve o'clock.
    return math.hypot(dx, dy), math.degrees(math.atan2(dx, -dy))


def back(x, y):
    radius, angle = polar(x, y)
    # Eleven marks over the knob's 270 degrees, outside the body.
    if 26.5 <= radius <= 31.0:
        for i in range(11):
            mark = -135.0 + 27.0 * i
            if abs(((angle - mark + 180.0) % 360.0) - 180.0) * math.pi / 180.0 * radius <= 1.0:
                return (0.85, 0.85, 0.88, 1.0)
        return None
    if radius <= 24.0:
        # A rim lit from the top left, then a body darkening towards the bottom right.
        light = 0.5 - 0.5 * ((x - SIZE / 2.0) + (y - SIZE / 2.0)) / 34.0
        if radius >= 21.5:
            v = 0.30 + 0.35 * light
            return (v, v, v + 0.03, 1.0)
        v = 0.13 + 0.10 * light
        return (v, v, v + 0.02, 1.0)
    return None


def top(x, y):
    radius, angle = polar(x, y)
    dx = x - SIZE / 2.0
    # A pointer from near the centre up to the rim, and a cap over the centre.
    if -19.5 <= y - SIZE / 2.0 <= -6.0 and abs(dx) <= 1.8:
        return (1.0, 0.62, 0.16, 1.0)
    if radius <= 5.0:
        return (0.42, 0.42, 0.45, 1.0)
    return None


write_png("back.png", draw(back))
write_png("top.png", draw(top))
