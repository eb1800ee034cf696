#!/usr/bin/env python3
"""Writes the pictures of the query-range properties dialog and the Query Director:
header pictures (48 x 48) and the picture buttons (16 x 16); the item images of the
director's tree and list are the insert-query tree's (insert_bmp.py). 24-bit; run it from this folder after changing
a picture; the .bmp files are kept in the tree."""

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


def framed(colour, size):
    def pixel(x, y):
        if x < 1 or y < 1 or x >= size - 1 or y >= size - 1:
            return (192, 192, 192)
        if (x + y) % 7 == 0:
            return (240, 240, 240)
        return colour
    return pixel


HEADERS = {
    "properties_definition.bmp": (48, 96, 160),
    "properties_status.bmp": (160, 96, 48),
    "director_definition.bmp": (64, 128, 96),
    "director_update.bmp": (128, 64, 128),
    "director_output.bmp": (96, 96, 96),
}

BUTTONS = {
    "director_properties.bmp": (64, 96, 192),
    "director_remove_button.bmp": (192, 48, 48),
    "director_edit.bmp": (224, 160, 32),
    "director_output_button.bmp": (48, 160, 96),
    "director_refresh.bmp": (32, 160, 192),
    "director_down.bmp": (96, 96, 160),
    "director_up.bmp": (160, 96, 96),
    "director_mode.bmp": (96, 160, 96),
}

for name, colour in HEADERS.items():
    write(name, 48, 48, framed(colour, 48))
for name, colour in BUTTONS.items():
    write(name, 16, 16, framed(colour, 16))
