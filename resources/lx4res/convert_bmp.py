#!/usr/bin/env python3
"""Writes the picture of the workbook conversion's progress panel (convert.bmp, 32 x 32:
two sheets with an arrow between them). 24-bit; run it from this folder after changing
the picture; the .bmp file is kept in the tree."""

import struct


def write(name, width, height, pixel):
    row = width * 3
    pad = (4 - row % 4) % 4
    data = bytearray()
    for y in range(height - 1, -1, -1):
        for x in range(width):
            r, g, b = pixel(x, y)
            data += bytes((b, g, r))
        data += bytes(pad)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(name, "wb") as f:
        f.write(header + info + data)


def panel(x, y):
    if 2 <= x < 12 and 4 <= y < 28:
        return (160, 160, 160)
    if 20 <= x < 30 and 4 <= y < 28:
        return (96, 64, 160)
    if 13 <= x < 19 and 14 <= y < 18:
        return (32, 128, 32)
    return (192, 192, 192)


write("convert.bmp", 32, 32, panel)
