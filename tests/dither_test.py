#!/usr/bin/env python3
"""`zrv encode --dither` on every kind of source.

    dither_test.py ZRV

- Bands: a gradient, decoded back to 8 bits (channels with zeros below, as the
  decoder gives them), has every 8 x 8 block's mean of each channel within 2 of the
  source's; the plain cut misses that by more than 3 somewhere (it loses up to 7).
  For BMPs of 24 and 32 bits, bit fields of 32 and 16 bits wider than 5/6/5, both
  row orders, PNG (RGB and RGBA), JPEG, GIF and WebP.
- Same pixels, same file: a PNG (or GIF) gives the ZRV file that a top-down 24-bit
  BMP of its pixels gives (both dithered top row first), also where rows repeat.
- Deterministic: the same file twice, and from standard input, gives the same bytes;
  --to c holds the same bytes.
- Nothing to spread: pictures whose pixels are exactly 5/6/5 levels (zeros below, or
  the bits repeated), and BMPs of 16-bit x555 words and palettes, give the same file
  with --dither as without.

Exit status 0 when everything holds, 1 on a failure, 77 (CTest: skipped) when Pillow
(with WebP) is missing.
"""
import os
import re
import struct
import subprocess
import sys
import tempfile

from oracle_tools import SKIP, bmp24_rows, check, report, run

try:
    from PIL import Image, features
except ImportError:
    print("Pillow (python3-pil) is not installed")
    sys.exit(SKIP)
if not features.check("webp"):
    print("Pillow's WebP support is not installed")
    sys.exit(SKIP)

WIDTH, HEIGHT = 128, 32
TOLERANCE = 2.0  # of 255, the most an 8 x 8 block's mean may miss by with --dither
BANDED = 3.0     # the plain cut misses some block by more


def gradient(x, y):
    """Smooth in both directions, below 248 (the brightest level the decoder gives)."""
    return (20 + x * 200 // (WIDTH - 1), 30 + (x * 150 + y * 200) // (WIDTH + HEIGHT), 230 - x * 180 // (WIDTH - 1))


def widen(value, bits):
    """A channel of `bits` to 8 bits as the BMP reader widens it: its bits repeated."""
    out, have = 0, 0
    while have < 8:
        out = (out << bits) | value
        have += bits
    return out >> (have - 8)


def bmp(path, pixels, bits=24, top_down=False, masks=None):
    """A BMP of `pixels` (rows top first of (r, g, b) 8-bit, or of words with `masks`)."""
    height = len(pixels)
    width = len(pixels[0])
    stride = (width * bits // 8 + 3) // 4 * 4
    rows = []
    for row in pixels:
        data = bytearray()
        for p in row:
            if masks:
                data += struct.pack("<I" if bits == 32 else "<H", p)
            elif bits == 24:
                data += bytes((p[2], p[1], p[0]))
            else:
                data += bytes((p[2], p[1], p[0], 0))
        rows.append(bytes(data) + bytes(stride - len(data)))
    if not top_down:
        rows.reverse()
    extra = struct.pack("<III", *masks) if masks else b""
    offset = 54 + len(extra)
    header = struct.pack("<2sIHHI", b"BM", offset + stride * height, 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, -height if top_down else height, 1, bits,
                       3 if masks else 0, stride * height, 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + extra + b"".join(rows))


def decoded(zrv, path):
    out = path + ".bmp"
    run(zrv, "decode", "-q", "-o", out, path)
    return bmp24_rows(out)[2]


def worst_block(source, made):
    worst = 0.0
    for by in range(0, HEIGHT - 7, 8):
        for bx in range(0, WIDTH - 7, 8):
            for c in range(3):
                d = sum(source[y][x][c] - made[y][x][c] for y in range(by, by + 8) for x in range(bx, bx + 8))
                worst = max(worst, abs(d) / 64)
    return worst


def encode(zrv, source, out, *options):
    run(zrv, "encode", "-q", "-f", *options, "-o", out, source)
    with open(out, "rb") as f:
        return f.read()


def main():
    zrv = sys.argv[1]
    work = tempfile.mkdtemp()
    path = lambda name: os.path.join(work, name)
    pixels = [[gradient(x, y) for x in range(WIDTH)] for y in range(HEIGHT)]
    image = Image.new("RGB", (WIDTH, HEIGHT))
    image.putdata([p for row in pixels for p in row])

    # ---- The gradient in every kind of source, with the pixels the source holds ----
    sources = {}
    bmp(path("bmp24.bmp"), pixels)
    sources["bmp24.bmp"] = pixels
    bmp(path("bmp24-top-down.bmp"), pixels, top_down=True)
    sources["bmp24-top-down.bmp"] = pixels
    bmp(path("bmp32.bmp"), pixels, bits=32)
    sources["bmp32.bmp"] = pixels
    bmp(path("bmp32-top-down.bmp"), pixels, bits=32, top_down=True)
    sources["bmp32-top-down.bmp"] = pixels
    # 10 bits a channel: the reader keeps the top 8.
    words = [[(r << 22 | r >> 6 << 20) | (g << 12 | g >> 6 << 10) | (b << 2 | b >> 6) for r, g, b in row]
             for row in pixels]
    bmp(path("fields32.bmp"), words, bits=32, masks=(0x3FF00000, 0x000FFC00, 0x000003FF))
    sources["fields32.bmp"] = pixels
    # 16 bits as 6/6/4: red wider than the pixel value keeps.
    words = [[(r >> 2) << 10 | (g >> 2) << 4 | b >> 4 for r, g, b in row] for row in pixels]
    bmp(path("fields16.bmp"), words, bits=16, masks=(0xFC00, 0x03F0, 0x000F), top_down=True)
    sources["fields16.bmp"] = [[(widen(r >> 2, 6), widen(g >> 2, 6), widen(b >> 4, 4)) for r, g, b in row]
                               for row in pixels]
    image.save(path("rgb.png"))
    sources["rgb.png"] = pixels
    image.convert("RGBA").save(path("rgba.png"))
    sources["rgba.png"] = pixels
    image.save(path("photo.jpg"), quality=95)
    with Image.open(path("photo.jpg")) as jpeg:
        values = list(jpeg.convert("RGB").getdata())
    sources["photo.jpg"] = [values[y * WIDTH:(y + 1) * WIDTH] for y in range(HEIGHT)]
    # GIF: a grey ramp of odd levels, 128 palette colours, few of them 5/6/5 levels.
    level = lambda x: (40 + 3 * x // 2) | 1
    grey = [[(level(x),) * 3 for x in range(WIDTH)] for _ in range(HEIGHT)]
    ramp = Image.new("P", (WIDTH, HEIGHT))
    ramp.putpalette([v for x in range(WIDTH) for v in (level(x),) * 3])
    ramp.putdata([x for _ in range(HEIGHT) for x in range(WIDTH)])
    ramp.save(path("ramp.gif"))
    sources["ramp.gif"] = grey
    image.save(path("lossless.webp"), lossless=True)
    sources["lossless.webp"] = pixels

    made = {}
    for name, source in sources.items():
        plain = encode(zrv, path(name), path(name + ".plain.zrv"))
        dithered = encode(zrv, path(name), path(name + ".zrv"), "--dither")
        made[name] = dithered
        check(dithered != plain, f"{name}: --dither changed nothing")
        banded = worst_block(source, decoded(zrv, path(name + ".plain.zrv")))
        smooth = worst_block(source, decoded(zrv, path(name + ".zrv")))
        check(banded > BANDED, f"{name}: the plain cut misses by only {banded:.2f} (the test shows no bands)")
        check(smooth <= TOLERANCE, f"{name}: with --dither a block's mean misses by {smooth:.2f}")
        check(encode(zrv, path(name), path(name + ".again.zrv"), "--dither") == dithered,
              f"{name}: a second run gave other bytes")
        piped = subprocess.run(f"cat '{path(name)}' | '{zrv}' encode --dither -o - -", shell=True,
                               capture_output=True).stdout
        check(piped == dithered, f"{name}: from standard input other bytes")

    # Top row first in both: the same dithering, the same file.
    check(made["rgb.png"] == made["bmp24-top-down.bmp"], "PNG and top-down BMP of the same pixels differ")
    check(made["rgb.png"] == made["rgba.png"], "opaque RGBA and RGB PNG differ")
    check(made["bmp24.bmp"] == made["bmp32.bmp"] == made["fields32.bmp"], "bottom-up 24, 32 bits and fields differ")

    # Rows equal to the row above (which the PNG and GIF readers pass on as repeats)
    # are dithered each at its own place, as the BMP's rows are.
    bmp(path("grey-top-down.bmp"), grey, top_down=True)
    check(encode(zrv, path("grey-top-down.bmp"), path("grey.zrv"), "--dither") == made["ramp.gif"],
          "GIF of equal rows and top-down BMP of its pixels differ")
    level_rows = [pixels[5]] * HEIGHT
    bmp(path("rows-top-down.bmp"), level_rows, top_down=True)
    rows_image = Image.new("RGB", (WIDTH, HEIGHT))
    rows_image.putdata([p for row in level_rows for p in row])
    rows_image.save(path("rows.png"))
    check(encode(zrv, path("rows-top-down.bmp"), path("rows-bmp.zrv"), "--dither") ==
          encode(zrv, path("rows.png"), path("rows-png.zrv"), "--dither"),
          "PNG of equal rows and top-down BMP of its pixels differ")

    # --to c: the header's bytes are the ZRV file's.
    run(zrv, "encode", "-q", "-f", "--dither", "--to", "c", "-o", path("gradient.h"), path("rgb.png"))
    with open(path("gradient.h")) as f:
        body = f.read().split("{", 1)[1]
    check(bytes(int(h, 16) for h in re.findall(r"0x([0-9A-F]{2})", body)) == made["rgb.png"],
          "--to c with --dither holds other bytes than the ZRV file")

    # ---- Nothing to spread ----
    exact = [[((x * 8) & 0xF8, (x * 4 + y) & 0xFC, 248 - (x & 0xF8)) if (x + y) % 3 else
              (widen(x % 32, 5), widen((x + y) % 64, 6), widen(31 - x % 32, 5)) for x in range(WIDTH)]
             for y in range(HEIGHT)]
    bmp(path("exact24.bmp"), exact)
    bmp(path("exact32.bmp"), exact, bits=32, top_down=True)
    exact_image = Image.new("RGB", (WIDTH, HEIGHT))
    exact_image.putdata([p for row in exact for p in row])
    exact_image.save(path("exact.png"))
    exact_gif = Image.new("P", (WIDTH, HEIGHT))
    exact_gif.putpalette([v for row in exact[:2] for p in row for v in p])  # 256 exact colours
    exact_gif.putdata([(x + y * 37) % 256 for y in range(HEIGHT) for x in range(WIDTH)])
    exact_gif.save(path("exact.gif"))
    # x555 words and a palette of colours between levels: BMPs that are not dithered.
    bmp(path("words555.bmp"), [[(x * 997 + y * 31) & 0x7FFF for x in range(WIDTH)] for y in range(HEIGHT)],
        bits=16, masks=(0x7C00, 0x03E0, 0x001F))
    image.quantize(200).save(path("palette8.bmp"))
    for name in ("exact24.bmp", "exact32.bmp", "exact.png", "exact.gif", "words555.bmp", "palette8.bmp"):
        check(encode(zrv, path(name), path(name + ".zrv"), "--dither") ==
              encode(zrv, path(name), path(name + ".plain.zrv")), f"{name}: --dither changed it")
    # A dithered picture decoded and encoded again is exact: the same file.
    run(zrv, "decode", "-q", "-f", "-o", path("round.bmp"), path("rgb.png.zrv"))
    check(encode(zrv, path("round.bmp"), path("round.zrv"), "--dither") ==
          encode(zrv, path("round.bmp"), path("round.plain.zrv")), "a decoded dithered picture changed again")

    return report()


if __name__ == "__main__":
    sys.exit(main())
