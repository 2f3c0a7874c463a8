#!/usr/bin/env python3
"""Writes the PNG, GIF, TIFF and JPEG files that zrv.exe reads through the Windows
Imaging Component, for the comparison with the Linux zrv (libpng, giflib):

  same_*.png, same_*.gif  converted by both; their ZRV files must be equal
  tiff_rgb.tiff           with tiff_rgb.bmp, the same pixels: zrv.exe's ZRV of the
                          TIFF must equal the Linux zrv's of the BMP (no TIFF on Linux)
  photo.jpg               converted by both; decoders round differently, so only
                          its size and success are compared

Deterministic: the same files on every run.

    make_wic_pictures.py FOLDER
"""
import random
import sys
from pathlib import Path

from PIL import Image


def noise(rng, mode, size):
    bands = len(mode)
    data = bytes(rng.randrange(256) for _ in range(size[0] * size[1] * bands))
    return Image.frombytes(mode, size, data)


def main():
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    rng = random.Random(22)

    rgb = noise(rng, "RGB", (257, 31))
    rgb.save(folder / "same_rgb.png")
    # Alpha of every value: laid on black with the same rounding on both systems.
    rgba = noise(rng, "RGBA", (129, 17))
    rgba.save(folder / "same_rgba.png")
    noise(rng, "L", (65, 9)).save(folder / "same_grey.png")
    # A palette with a transparent entry (tRNS), and an interlaced picture.
    palette = noise(rng, "P", (70, 11))
    palette.putpalette([rng.randrange(256) for _ in range(768)])
    palette.save(folder / "same_palette.png", transparency=3)
    rgb.save(folder / "same_interlaced.png", interlace=1)
    # Flat areas: long runs.
    flat = Image.new("RGB", (300, 40), (10, 200, 30))
    flat.paste((250, 20, 90), (100, 10, 200, 30))
    flat.save(folder / "same_flat.png")
    # GIF: 256 colours, and one with a transparent index.
    palette.save(folder / "same_gif_palette.gif")
    palette.save(folder / "same_gif_transparent.gif", transparency=5)

    rgb.save(folder / "tiff_rgb.tiff")
    rgb.save(folder / "tiff_rgb.bmp")

    noise(rng, "RGB", (64, 48)).save(folder / "photo.jpg", quality=90)


if __name__ == "__main__":
    main()
