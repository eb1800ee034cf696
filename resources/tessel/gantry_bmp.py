#!/usr/bin/env python3
"""Writes startup.bmp, the picture of the application's start-up window and about box
(120 x 40, 24-bit): a dark blue band with a lighter stripe. Run it from this folder
after changing the picture; the .bmp is kept in the tree."""

import struct

WIDTH, HEIGHT = 120, 40


def pixel(x, y):
    if 14 <= y <= 25 and 8 <= x <= 111:
        return (96, 160, 224)
    return (16, 48, 112)


def main():
    row = (WIDTH * 3 + 3) // 4 * 4
    data = bytearray()
    for y in range(HEIGHT - 1, -1, -1):  # bottom-up rows
        line = bytearray()
        for x in range(WIDTH):
            r, g, b = pixel(x, y)
            line += bytes((b, g, r))
        line += b"\0" * (row - len(line))
        data += line
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open("startup.bmp", "wb") as f:
        f.write(header + info + data)


if __name__ == "__main__":
    main()
