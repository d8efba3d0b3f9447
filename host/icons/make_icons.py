#!/usr/bin/env python3
"""Draws the program's icon (a white "p" monogram on the brand red) in the seven sizes the
Windows icon group holds, as PNG files here and as ../windows/OvrinPradelso.ico made of them.
Standard library only; run it again after changing the drawing."""
import os
import struct
import zlib

SIZES = [16, 20, 24, 32, 48, 64, 256]
RED = (0xC5, 0x16, 0x1D)
WHITE = (0xFF, 0xFF, 0xFF)
SAMPLES = 4  # per axis, for smooth edges


def inside_rounded_square(x, y):
    margin, radius = 0.04, 0.2
    lo, hi = margin + radius, 1 - margin - radius
    dx = max(lo - x, 0, x - hi)
    dy = max(lo - y, 0, y - hi)
    return margin <= x <= 1 - margin and margin <= y <= 1 - margin and dx * dx + dy * dy <= radius * radius


def inside_monogram(x, y):
    cx, cy, outer, inner = 0.55, 0.43, 0.25, 0.13
    d2 = (x - cx) ** 2 + (y - cy) ** 2
    ring = inner * inner <= d2 <= outer * outer
    stem = cx - outer <= x <= cx - outer + (outer - inner) and cy <= y <= 0.84
    return ring or stem


def render(size):
    rows = []
    step = 1.0 / (size * SAMPLES)
    for row in range(size):
        line = bytearray([0])  # PNG filter: none
        for column in range(size):
            covered = white = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (column * SAMPLES + sx + 0.5) * step
                    y = (row * SAMPLES + sy + 0.5) * step
                    if inside_rounded_square(x, y):
                        covered += 1
                        white += inside_monogram(x, y)
            total = SAMPLES * SAMPLES
            if covered == 0:
                line += bytes(4)
                continue
            mix = white / covered
            colour = [round(r + (w - r) * mix) for r, w in zip(RED, WHITE)]
            line += bytes(colour + [round(255 * covered / total)])
        rows.append(bytes(line))
    return b"".join(rows)


def png(size, pixels):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(pixels, 9)) +
            chunk(b"IEND", b""))


def ico(images):
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, data = b"", b""
    for size, image in images:
        side = 0 if size == 256 else size
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(image), offset + len(data))
        data += image
    return directory + entries + data


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    images = []
    for size in SIZES:
        image = png(size, render(size))
        with open(os.path.join(here, f"ovrin-pradelso-{size}.png"), "wb") as out:
            out.write(image)
        images.append((size, image))
    with open(os.path.join(here, "..", "windows", "OvrinPradelso.ico"), "wb") as out:
        out.write(ico(images))


if __name__ == "__main__":
    main()
