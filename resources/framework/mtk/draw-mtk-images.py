#!/usr/bin/env python3
"""Draws the performance keyboard window's pictures into this folder as PNG files, at twice the
size they are shown at. Plain Python (zlib and struct only), so that anyone can redraw them:

    python3 resources/framework/mtk/draw-mtk-images.py

Shapes are anti-aliased by 4 x 4 sub-samples per pixel; the few captions use a small bitmap font.
"""

import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SUB = 4

PURPLE = (0x89, 0x6A, 0xA8)
PURPLE_LIGHT = (0xA1, 0x88, 0xB9)
DARK = (0x28, 0x28, 0x28)
BLACK = (0x06, 0x06, 0x06)


class Canvas:
    def __init__(self, width, height):
        self.w, self.h = width, height
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(width * height)]

    def blend(self, x, y, colour, coverage):
        if coverage <= 0 or not (0 <= x < self.w and 0 <= y < self.h):
            return
        r, g, b = colour[:3]
        a = (colour[3] / 255.0 if len(colour) > 3 else 1.0) * min(coverage, 1.0)
        p = self.px[y * self.w + x]
        out_a = a + p[3] * (1 - a)
        if out_a <= 0:
            return
        for i, c in enumerate((r, g, b)):
            p[i] = (c * a + p[i] * p[3] * (1 - a)) / out_a
        p[3] = out_a

    def fill(self, inside, colour_at):
        """Fills every pixel by the share of its sub-samples for which inside(x, y) holds."""
        for y in range(self.h):
            for x in range(self.w):
                hits = 0
                for sy in range(SUB):
                    for sx in range(SUB):
                        if inside(x + (sx + 0.5) / SUB, y + (sy + 0.5) / SUB):
                            hits += 1
                if hits:
                    self.blend(x, y, colour_at(x, y), hits / (SUB * SUB))

    def save(self, name):
        raw = bytearray()
        for y in range(self.h):
            raw.append(0)
            for x in range(self.w):
                p = self.px[y * self.w + x]
                raw += bytes([int(round(max(0, min(255, v)))) for v in p[:3]])
                raw.append(int(round(p[3] * 255)))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(png)


def rounded(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def polygon(points):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result
    return inside


def vertical(top, bottom, height):
    def colour_at(_x, y):
        t = y / max(height - 1, 1)
        return tuple(int(a + (b - a) * t) for a, b in zip(top, bottom))
    return colour_at


def flat(colour):
    return lambda _x, _y: colour


def shade(colour, amount):
    return tuple(max(0, min(255, int(c * amount))) for c in colour)


# A 5 x 7 capital font for the captions.
GLYPHS = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "I": ["11111", "00100", "00100", "00100", "00100", "00100", "11111"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
}


def caption(canvas, text, centre_x, centre_y, scale, colour):
    width = len(text) * 6 * scale - scale
    left = centre_x - width / 2
    top = centre_y - 7 * scale / 2
    for i, ch in enumerate(text):
        rows = GLYPHS[ch]
        for gy, row in enumerate(rows):
            for gx, bit in enumerate(row):
                if bit == "1":
                    x0 = left + (i * 6 + gx) * scale
                    y0 = top + gy * scale
                    canvas.fill(lambda x, y, x0=x0, y0=y0: x0 <= x < x0 + scale and y0 <= y < y0 + scale,
                                flat(colour))


STATES = (("normal", 1.0), ("over", 1.25), ("down", 0.8))


def tab(name, width, height, pointing_left):
    for state, light in STATES:
        c = Canvas(width, height)
        c.fill(rounded(0.5, 0.5, width - 0.5, height - 0.5, 8), vertical(shade((0x5A, 0x5A, 0x5C), light),
                                                                         shade((0x30, 0x30, 0x32), light), height))
        mid_x, mid_y = width / 2, height / 2
        tip = mid_x - 5 if pointing_left else mid_x + 5
        back = mid_x + 5 if pointing_left else mid_x - 5
        c.fill(polygon([(back, mid_y - 9), (tip, mid_y), (back, mid_y + 9)]), flat(shade(PURPLE_LIGHT, light)))
        c.save("%s-%s.png" % (name, state))


def plate(name, width, height, text, lit):
    for state, light in STATES:
        c = Canvas(width, height)
        c.fill(rounded(0.5, 0.5, width - 0.5, height - 0.5, 7), flat((0x12, 0x12, 0x12)))
        face = (PURPLE, shade(PURPLE, 0.7)) if lit else ((0x6A, 0x6A, 0x6C), (0x3C, 0x3C, 0x3E))
        c.fill(rounded(2.5, 2.5, width - 2.5, height - 2.5, 5), vertical(shade(face[0], light), shade(face[1], light), height))
        caption(c, text, width / 2, height / 2 + (1 if state == "down" else 0), 2, (0xFE, 0xDC, 0x19) if lit else (0xEE, 0xEE, 0xEE))
        c.save("%s-%s.png" % (name, state))


def arrows(name, pointing_left, double):
    width, height = 34, 74
    for state, light in STATES:
        c = Canvas(width, height)
        c.fill(rounded(0.5, 0.5, width - 0.5, height - 0.5, 6), vertical(shade((0x4A, 0x4A, 0x4C), light),
                                                                         shade((0x22, 0x22, 0x24), light), height))
        offsets = (-6, 6) if double else (0,)
        for dx in offsets:
            cx, cy = width / 2 + dx * 0.8, height / 2 + (2 if state == "down" else 0)
            tip = cx - 6 if pointing_left else cx + 6
            back = cx + 6 if pointing_left else cx - 6
            c.fill(polygon([(back, cy - 10), (tip, cy), (back, cy + 10)]), flat(shade((0xFE, 0xDC, 0x19), light)))
        c.save("%s-%s.png" % (name, state))


def cap(name, mirrored):
    width, height = 38, 170
    c = Canvas(width, height)
    c.fill(lambda x, y: True, vertical((0x3A, 0x3A, 0x3C), (0x16, 0x16, 0x18), height))
    edge = width - 2 if not mirrored else 0
    c.fill(lambda x, y: edge <= x < edge + 2, flat((0x0A, 0x0A, 0x0A)))
    c.fill(lambda x, y: 90 <= y < 94, flat((0x10, 0x10, 0x10)))
    c.save(name + ".png")


def controls_background():
    width, height = 268, 230
    c = Canvas(width, height)
    c.fill(lambda x, y: True, vertical((0xB4, 0xB1, 0xB1), (0x96, 0x93, 0x93), height))
    # Sunken beds under the three sliders and the two buttons.
    for x0, y0, x1, y1 in ((16, 20, 252, 60), (16, 90, 128, 130), (140, 90, 252, 130),
                           (14, 168, 116, 210), (154, 168, 256, 210)):
        c.fill(rounded(x0, y0, x1, y1, 8), flat((0x7C, 0x79, 0x79)))
    c.fill(lambda x, y: y < 2 or y >= height - 2, flat((0x5A, 0x58, 0x58)))
    c.save("controls-background.png")


if __name__ == "__main__":
    tab("tab-close", 31, 169, True)
    tab("tab-expand", 30, 168, False)
    plate("sustain-off", 94, 34, "SUSTAIN", False)
    plate("sustain-on", 94, 34, "SUSTAIN", True)
    plate("reset", 86, 34, "RESET", False)
    arrows("octave-down", True, True)
    arrows("octave-up", False, True)
    arrows("step-down", True, False)
    arrows("step-up", False, False)
    cap("cap-left", False)
    cap("cap-right", True)
    controls_background()
