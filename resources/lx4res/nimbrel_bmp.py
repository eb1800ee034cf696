#!/usr/bin/env python3
"""Writes the Nimbrel bitmaps (24-bit): nimbrel_header.bmp (the tab's header),
nimbrel_NN.bmp (the 16 illustrations of row strategy r and column strategy c, number
4 * r + c, drawn as a grey range with a coloured band where it grows), nimbrel_restricted.bmp
(the restriction sign) and nimbrel_situations.bmp (8 situations of 48 pixels: more
or fewer rows and columns). Run it from this folder; the .bmp files are kept in the tree."""

import struct

STRATEGY_COLOURS = [(0, 128, 0), (0, 96, 192), (192, 128, 0), (128, 0, 128)]


def write(path, width, height, pixel):
    row_size = (width * 3 + 3) & ~3
    data = bytearray()
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (row_size - len(row))
        data += row
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def illustration(r, c):
    def pixel(x, y):
        if 8 <= x < 40 and 8 <= y < 32:
            return (160, 160, 160)
        if 40 <= x < 40 + 6 * (c + 1) and 8 <= y < 32:
            return STRATEGY_COLOURS[c]
        if 8 <= x < 40 and 32 <= y < 32 + 4 * (r + 1):
            return STRATEGY_COLOURS[r]
        return (255, 255, 255)
    return pixel


def situation(x, y):
    index, x = divmod(x, 48)
    columns, rows = divmod(index + 1, 3)  # signs: 0 same, 1 more, 2 fewer
    w = {0: 24, 1: 36, 2: 12}[columns]
    h = {0: 24, 1: 36, 2: 12}[rows]
    if 6 <= x < 6 + w and 6 <= y < 6 + h:
        return (0, 96, 192)
    return (255, 255, 255)


def main():
    write("nimbrel_header.bmp", 64, 32, lambda x, y: (0, 96, 192) if y < 8 else (255, 255, 255))
    for r in range(4):
        for c in range(4):
            write("nimbrel_%02d.bmp" % (4 * r + c), 72, 52, illustration(r, c))
    write("nimbrel_restricted.bmp", 32, 32,
          lambda x, y: (192, 0, 0) if (x - 16) ** 2 + (y - 16) ** 2 < 196 else (255, 255, 255))
    write("nimbrel_situations.bmp", 48 * 8, 48, situation)


if __name__ == "__main__":
    main()
