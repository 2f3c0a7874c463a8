#!/usr/bin/env python3
"""The ZRV files whose PNGs zrv.exe writes through the Windows Imaging Component,
and the comparison of those PNGs with the Linux zrv's (libpng) pixel for pixel: the
two encoders deflate differently, so their bytes may differ, their pixels may not.

    png_output.py make FOLDER      top-down and bottom-up ZRVs, short and full, in one
                                   band and in several; big_noise.zrv, whose PNG is
                                   about 9 MB; truncated_top_down.zrv (runs missing)
    png_output.py compare A B      every PNG in A against B's of the same name: the
                                   same names, sizes and RGB pixels; exit 1 otherwise

Deterministic: the same files on every run.
"""
import random
import struct
import sys
from pathlib import Path


def header(width, height, flags, runs):
    return struct.pack("<2sIHHHH", b"MP", runs, width, height, 0, flags)


def zrv(width, height, flags, pixels, seed):
    """Runs of random colours and lengths, covering `pixels`."""
    rng = random.Random(seed)
    runs = bytearray()
    placed = 0
    while placed < pixels:
        count = min(pixels - placed, rng.randint(1, 255))
        runs += struct.pack("<BH", count, rng.randrange(1 << 16))
        placed += count
    return header(width, height, flags, len(runs) // 3) + bytes(runs)


def noise(width, height, flags, seed):
    """A run of one pixel for every pixel, each a random colour."""
    count = width * height
    colours = random.Random(seed).randbytes(2 * count)
    runs = bytearray(3 * count)
    runs[0::3] = b"\x01" * count
    runs[1::3] = colours[0::2]
    runs[2::3] = colours[1::2]
    return header(width, height, flags, count) + bytes(runs)


def make(folder):
    folder.mkdir(parents=True, exist_ok=True)
    top, bottom = 0, 1  # flags bit 0: rows bottom row first
    cases = {
        "short_bottom_up": zrv(37, 29, bottom, 37 * 12 + 5, 1),
        "short_top_down": zrv(37, 29, top, 37 * 12 + 5, 2),
        "full_top_down": zrv(40, 30, top, 40 * 30, 3),
        "past_the_end_bottom_up": zrv(40, 30, bottom, 40 * 30 + 700, 4),
        # About 500 rows of 700 pixels make a band of 1 MiB: four bands, the last short.
        "bands_bottom_up_short": zrv(700, 1900, bottom, 700 * 1700 + 11, 5),
        "bands_top_down": zrv(700, 1900, top, 700 * 1900, 6),
        "bands_top_down_short": zrv(700, 1900, top, 700 * 1234 + 3, 7),
        # The widest a ZRV can be: five rows to a band.
        "widest_bottom_up": zrv(65535, 23, bottom, 65535 * 23, 8),
        "widest_top_down_short": zrv(65535, 23, top, 65535 * 13 + 9, 9),
        "one_pixel": zrv(1, 1, bottom, 1, 10),
        "no_runs_top_down": zrv(9, 5, top, 0, 11),
    }
    for name, data in cases.items():
        (folder / f"{name}.zrv").write_bytes(data)
    # A PNG that can't be squeezed: a colour of its own for every pixel.
    (folder / "big_noise.zrv").write_bytes(noise(2000, 1500, top, 12))
    # The header announces more runs than follow.
    whole = zrv(700, 1900, top, 700 * 1900, 13)
    (folder / "truncated_top_down.zrv").write_bytes(whole[: len(whole) * 2 // 3])


def compare(a, b):
    from PIL import Image

    names_a = sorted(p.name for p in a.glob("*.png"))
    names_b = sorted(p.name for p in b.glob("*.png"))
    if names_a != names_b:
        print(f"PNGs differ in name: {a}: {names_a}, {b}: {names_b}")
        return 1
    failed = 0
    for name in names_a:
        with Image.open(a / name) as one, Image.open(b / name) as other:
            if one.size != other.size or one.mode != "RGB" or other.mode != "RGB":
                print(f"{name}: {one.size} {one.mode} against {other.size} {other.mode}")
                failed += 1
                continue
            pixels_a, pixels_b = one.tobytes(), other.tobytes()
        if pixels_a != pixels_b:
            first = next(i for i in range(len(pixels_a)) if pixels_a[i] != pixels_b[i]) // 3
            print(f"{name}: pixels differ, first at x {first % one.size[0]}, y {first // one.size[0]}")
            failed += 1
    print(f"{len(names_a) - failed} of {len(names_a)} PNGs have the same pixels")
    return 1 if failed or not names_a else 0


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(Path(sys.argv[2]))
    else:
        sys.exit(compare(Path(sys.argv[2]), Path(sys.argv[3])))
