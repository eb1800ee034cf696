#!/usr/bin/env python3
"""Writes toolbar.bmp, the strip of the add-in's 11 toolbar button faces (352 x 32,
24-bit): each 32-pixel face is a light frame around a coloured tile with a dark glyph.
Run it from this folder after changing a face; the .bmp is kept in the tree."""

import struct

FACE = 32
COUNT = 11
BACKGROUND = (192, 192, 192)
GLYPH = (32, 32, 32)

# One tile colour (r, g, b) per face: new, insert, edit, refresh, refresh all,
# query director, update workbook, properties, two spare faces, help.
TILES = [
    (0, 128, 0), (0, 96, 192), (192, 128, 0), (0, 160, 160), (0, 128, 255),
    (128, 0, 128), (160, 64, 0), (96, 96, 160), (128, 128, 0), (64, 64, 64),
    (255, 255, 0),
]


def glyph(face, x, y):
    """True where the face's glyph (a few strokes of its own) covers the pixel."""
    inside = 10 <= x <= 21 and 10 <= y <= 21
    if not inside:
        return False
    if face == 10:  # help: a question mark made of strokes
        return (11 <= y <= 12 and 12 <= x <= 19) or (13 <= y <= 15 and 18 <= x <= 19) or \
               (15 <= y <= 17 and 15 <= x <= 16) or (19 <= y <= 20 and 15 <= x <= 16)
    # Other faces: face + 1 vertical bars, so each face differs from the others.
    bars = face + 1
    return ((x - 10) * bars // 12) % 2 == 0 and y in (12, 13, 18, 19)


def pixel(x, y):
    face, fx = divmod(x, FACE)
    if fx < 3 or fx > 28 or y < 3 or y > 28:
        return BACKGROUND
    return GLYPH if glyph(face, fx, y) else TILES[face]


def main():
    width, height = FACE * COUNT, FACE
    row_size = (width * 3 + 3) & ~3
    rows = []
    for y in range(height - 1, -1, -1):  # bottom-up, as a .bmp keeps its rows
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (row_size - len(row))
        rows.append(bytes(row))
    image = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(image), 0, 0, 14 + 40)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(image), 2835, 2835, 0, 0)
    with open("toolbar.bmp", "wb") as out:
        out.write(header + info + image)


if __name__ == "__main__":
    main()
