#!/usr/bin/env python3
"""Draws the Kestrano mark shown in the editor's header and writes it as resources/logo.png.

The mark is a row of rounded bars whose heights trace a soft bell, like an equalizer lifting a
band, coloured from pink to cyan. It is drawn 4x oversampled for smooth edges and written as an
8-bit RGBA PNG with nothing but the standard library, so the build needs no image tools.
"""
import math
import struct
import sys
import zlib
from pathlib import Path

WIDTH, HEIGHT = 391, 99
OVERSAMPLE = 4
PINK = (0xFF, 0xE0, 0xFF)
CYAN = (0xB8, 0xF8, 0xFF)
BAR_COUNT = 23
BAR_WIDTH = 9.0
BAR_GAP = (WIDTH - BAR_COUNT * BAR_WIDTH) / (BAR_COUNT - 1)


def bar_height(index):
    """A bell over a small floor, so the outer bars stay visible."""
    centre = (BAR_COUNT - 1) / 2
    spread = BAR_COUNT / 5.0
    bell = math.exp(-0.5 * ((index - centre) / spread) ** 2)
    ripple = 0.06 * math.cos(index * 1.7)
    return HEIGHT * (0.16 + 0.8 * bell + ripple)


def inside_rounded_bar(x, y, left, top, width, bottom):
    radius = width / 2
    if x < left or x > left + width or y < top or y > bottom:
        return False
    cx = left + radius
    if y < top + radius:
        return (x - cx) ** 2 + (y - top - radius) ** 2 <= radius ** 2
    if y > bottom - radius:
        return (x - cx) ** 2 + (y - bottom + radius) ** 2 <= radius ** 2
    return True


def render():
    bars = []
    for i in range(BAR_COUNT):
        h = max(BAR_WIDTH, bar_height(i))
        left = i * (BAR_WIDTH + BAR_GAP)
        top = (HEIGHT - h) / 2
        bars.append((left, top, top + h))

    rows = []
    samples = OVERSAMPLE * OVERSAMPLE
    for py in range(HEIGHT):
        row = bytearray()
        for px in range(WIDTH):
            t = px / (WIDTH - 1)
            colour = [round(a + (b - a) * t) for a, b in zip(PINK, CYAN)]
            column = min(BAR_COUNT - 1, int(px / (BAR_WIDTH + BAR_GAP)))
            covered = 0
            for c in (column - 1, column, column + 1):
                if not 0 <= c < BAR_COUNT:
                    continue
                left, top, bottom = bars[c]
                for sy in range(OVERSAMPLE):
                    for sx in range(OVERSAMPLE):
                        x = px + (sx + 0.5) / OVERSAMPLE
                        y = py + (sy + 0.5) / OVERSAMPLE
                        if inside_rounded_bar(x, y, left, top, BAR_WIDTH, bottom):
                            covered += 1
            alpha = round(255 * min(covered, samples) / samples)
            row += bytes(colour + [alpha]) if alpha else bytes(4)
        rows.append(bytes(row))
    return rows


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def encode_png(rows):
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0)  # 8-bit RGBA, not interlaced
    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header)
            + png_chunk(b"IDAT", zlib.compress(raw, 9)) + png_chunk(b"IEND", b""))


def main():
    target = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "resources" / "logo.png"
    target.write_bytes(encode_png(render()))
    print(f"wrote {target}")


if __name__ == "__main__":
    main()
