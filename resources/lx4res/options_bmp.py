#!/usr/bin/env python3
"""Writes the header pictures of the options tabs (options_general.bmp, options_directories.bmp) and
the picture of the universe selection dialog (universeselection.bmp): 48 x 48, 24-bit, a
coloured tile with a few light stripes of its own. Run it from this folder after
changing a picture; the .bmp files are kept in the tree."""

import struct

SIZE = 48
PICTURES = {
    "options_general.bmp": ((0, 96, 160), 2),
    "options_directories.bmp": ((192, 128, 0), 3),
    "universeselection.bmp": ((0, 128, 64), 4),
}


def pixel(tile, stripes, x, y):
    if x < 2 or x >= SIZE - 2 or y < 2 or y >= SIZE - 2:
        return (192, 192, 192)
    if (y * stripes // SIZE) % 2 == 0 and 12 <= x < 36:
        return (240, 240, 240)
    return tile


def write(name, tile, stripes):
    row = SIZE * 3
    pad = (4 - row % 4) % 4
    data = bytearray()
    for y in range(SIZE - 1, -1, -1):
        for x in range(SIZE):
            r, g, b = pixel(tile, stripes, x, y)
            data += bytes((b, g, r))
        data += bytes(pad)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(name, "wb") as f:
        f.write(header + info + data)


for name, (tile, stripes) in PICTURES.items():
    write(name, tile, stripes)
