#!/usr/bin/env python3
"""Writes the larger BMPs that the Windows comparison converts besides the fixtures:
rows wide enough for the eight-pixel (AVX2) paths, odd widths for row padding, every
depth the encoder reads. Deterministic: the same files on every run.

    make_pictures.py FOLDER
"""
import random
import struct
import sys
from pathlib import Path


def bmp(bits, width, height, palette, rows):
    """A bottom-up BMP with a 40-byte information header; rows are unpadded bytes."""
    stride = (width * bits + 31) // 32 * 4
    pixels = b"".join(row + bytes(stride - len(row)) for row in rows)
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(pixels), 2835, 2835,
                       len(palette) // 4, 0)
    return header + info + palette + pixels


def main():
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    rng = random.Random(15)
    width, height = 1021, 203

    # Photo-like: almost every pixel differs from the one before.
    noisy = [bytes(rng.randrange(256) for _ in range(width * 3)) for _ in range(height)]
    (folder / "photo_24.bmp").write_bytes(bmp(24, width, height, b"", noisy))
    # Flat: long stretches of one colour, broken every few hundred pixels.
    flat = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            shade = (x // 300 + y // 50) % 4
            row += bytes((shade * 60, 255 - shade * 60, (x * 7) % 256 if x % 97 == 0 else 128))
        flat.append(bytes(row))
    (folder / "flat_24.bmp").write_bytes(bmp(24, width, height, b"", flat))
    # 32 bits: the fourth byte ignored.
    (folder / "photo_32.bmp").write_bytes(
        bmp(32, 517, 61, b"", [bytes(rng.randrange(256) for _ in range(517 * 4)) for _ in range(61)]))
    # 16 bits (5-5-5).
    (folder / "photo_16.bmp").write_bytes(
        bmp(16, 333, 47, b"", [bytes(rng.randrange(256) for _ in range(333 * 2)) for _ in range(47)]))
    # Palette depths.
    for bits in (1, 4, 8):
        entries = 1 << bits
        palette = b"".join(bytes((rng.randrange(256), rng.randrange(256), rng.randrange(256), 0))
                           for _ in range(entries))
        w = 777
        row_bytes = (w * bits + 7) // 8
        rows = [bytes(rng.randrange(256) if rng.random() < 0.3 else 0 for _ in range(row_bytes))
                for _ in range(29)]
        (folder / f"palette_{bits}.bmp").write_bytes(bmp(bits, w, 29, palette, rows))


if __name__ == "__main__":
    main()
