#!/usr/bin/env python3
"""Writes the pictures of the insert-query dialog: its header picture (insert.bmp, 48 x 48)
and the item images (insert_tree.bmp, thirteen 16 x 16 images side by side) that its
tree shares with the Query Director's tree and list: folder, two spare tiles, universe,
query file, range, hidden sheet, the three update actions, sheet, hidden protected
sheet, protected sheet. 24-bit; run it from this folder after changing a
picture; the .bmp files are kept in the tree."""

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


def header(x, y):
    if x < 2 or x >= 46 or y < 2 or y >= 46:
        return (192, 192, 192)
    if 10 <= x < 38 and y % 8 in (2, 3):
        return (240, 240, 240)
    return (96, 64, 160)


TILES = [(224, 192, 64), (160, 160, 160), (160, 160, 160), (0, 128, 64), (64, 96, 192),
         (32, 32, 160), (128, 128, 128), (200, 200, 200), (96, 160, 224), (32, 160, 32),
         (255, 255, 160), (160, 128, 96), (224, 128, 64)]


def tree(x, y):
    tile = TILES[x // 16]
    lx = x % 16
    if lx < 1 or lx >= 15 or y < 2 or y >= 14:
        return (255, 255, 255)
    return tile


write("insert.bmp", 48, 48, header)
write("insert_tree.bmp", 16 * len(TILES), 16, tree)
