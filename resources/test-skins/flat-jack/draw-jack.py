#!/usr/bin/env python3
"""Draws the flat jack skin's pictures: a 20 x 20 socket, a coloured ring round a dark hole on a
transparent square, one flat ring colour per state so tests can tell the states apart by a pixel.
Run it in this folder to write the PNGs again."""
import struct
import zlib

SIZE = 20
STATES = {
    "normal.png": (0x3C, 0x9E, 0xD8),    # blue ring
    "hover.png": (0xF0, 0xA0, 0x30),     # orange ring
    "disabled.png": (0x70, 0x70, 0x70),  # grey ring
}
HOLE = (0x18, 0x18, 0x18)


def pixel(x, y, ring):
    dx, dy = x + 0.5 - SIZE / 2, y + 0.5 - SIZE / 2
    d = (dx * dx + dy * dy) ** 0.5
    if d <= 4.5:
        return HOLE + (255,)
    if d <= 9.5:
        return ring + (255,)
    return (0, 0, 0, 0)


def png(rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in rows)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


for name, ring in STATES.items():
    with open(name, "wb") as out:
        out.write(png([[pixel(x, y, ring) for x in range(SIZE)] for y in range(SIZE)]))
