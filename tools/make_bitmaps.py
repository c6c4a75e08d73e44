#!/usr/bin/env python3
"""Draws the billing summary screen's two bitmaps and prints them as the hex
that its form definition carries. Run it again only to change the pictures."""
import struct
import sys

HAND = [
    "................",
    "................",
    "..............k.",
    "...kkkk.........",
    "..kwwwwkkkkkk.k.",
    "..kwwwwwwwwwwk..",
    ".kwwwkkkkkkkk.k.",
    ".kwwwwwk........",
    ".kwwwkkk......k.",
    ".kwwwwwk........",
    ".kwwwkkk......k.",
    "..kwwwwk........",
    "...kkkk.......k.",
    "................",
    "..............k.",
    "................",
]

CALENDAR = [
    ".kkkkkkkkkkkkkk.",
    ".kRRRRRRRRRRRRk.",
    ".kkkkkkkkkkkkkk.",
    ".kwwwwwwwwwwwwk.",
    ".kwwwkwwwkkkwwk.",
    ".kwwkkwwwwwkwwk.",
    ".kwwwkwwwkkkwwk.",
    ".kwwwkwwwkwwwwk.",
    ".kwwkkkwwkkkwwk.",
    ".kwwwwwwwwwwwwk.",
    ".kkkkkkkkkkkkkk.",
    "................",
    ".......kk.......",
    ".....kkkkkk.....",
    "......kkkk......",
    ".......kk.......",
]

OLIVE = (128, 128, 0)
SILVER = (192, 192, 192)
GRAY = (128, 128, 128)
BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
RED = (192, 0, 0)


def header(width, height, bpp, palette_size, image_size):
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bpp, 0, image_size, 3780, 3780,
                       palette_size, palette_size)
    offset = 14 + 40 + 4 * palette_size
    return struct.pack("<2sIHHI", b"BM", offset + image_size, 0, 0, offset) + info


def rgb555(c):
    r, g, b = c
    return (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)


def glyph_strip():
    # Enabled look, then the same shape in grey, as a disabled button shows it.
    enabled = {".": OLIVE, "k": BLACK, "w": WHITE}
    disabled = {".": OLIVE, "k": GRAY, "w": SILVER}
    rows = []
    for y in range(16):
        row = [enabled[ch] for ch in HAND[y]] + [disabled[ch] for ch in HAND[y]]
        rows.append(row)
    data = b""
    for row in reversed(rows):  # bottom-up
        data += b"".join(struct.pack("<H", rgb555(c)) for c in row)
    return header(32, 16, 16, 0, len(data)) + data


def calendar():
    colours = [SILVER, BLACK, WHITE, RED]
    index = {".": 0, "k": 1, "w": 2, "R": 3}
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in colours)
    palette += b"\0\0\0\0" * (256 - len(colours))
    data = b""
    for row in reversed(CALENDAR):
        data += bytes(index[ch] for ch in row)
    return header(16, 16, 8, 256, len(data)) + palette + data


def as_hex(blob, indent):
    h = blob.hex().upper()
    return "\n".join(indent + h[i:i + 64] for i in range(0, len(h), 64))


if __name__ == "__main__":
    which = sys.argv[1] if len(sys.argv) > 1 else "both"
    if which in ("glyph", "both"):
        print(as_hex(glyph_strip(), "        "))
    if which in ("calendar", "both"):
        print(as_hex(calendar(), "        "))
    if which == "files":
        open(sys.argv[2], "wb").write(glyph_strip())
        open(sys.argv[3], "wb").write(calendar())
