#!/usr/bin/env python3
"""PNG, JPEG, GIF and WebP files of other programs through Vorlix, and its PNG output.

    picture_test.py ZRV

- Oracles: ImageMagick and Pillow write each format (PNG at 1/2/4/8/16 bits, grey,
  palette, alpha, tRNS, interlaced; GIF with a transparent index; WebP lossless and
  lossy, with and without alpha; JPEG baseline, progressive and grey). `zrv encode`
  must give the writer's own decoding of the file (for JPEG, Pillow's, on the same
  libjpeg-turbo), laid on the background and cut to 5/6/5 bits.
- Same pixels, same file: a PNG, GIF or lossless WebP gives the ZRV file, byte for
  byte, that a 24-bit BMP of its pixels gives.
- From standard input (`zrv encode - -o -`), each file gives the same ZRV file as
  from its path.
- Translucent pixels blended by hand, rounding included.
- `zrv decode` to PNG (by the -o extension or --to png): Pillow reads the pixels of
  the BMP output, and the sBIT chunk says 5, 6, 5 significant bits.

Exit status 0 when everything holds, 1 on a failure, 77 (CTest: skipped) when
ImageMagick or Pillow (with WebP) is missing.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

from oracle_tools import SKIP, bmp24_rows, check, colour, cut565, report, run

try:
    from PIL import Image, features
except ImportError:
    print("Pillow (python3-pil) is not installed")
    sys.exit(SKIP)

CONVERT = shutil.which("convert")
if not CONVERT or not features.check("webp"):
    print("ImageMagick (convert) or Pillow's WebP support is not installed")
    sys.exit(SKIP)

# ---- Pictures ----------------------------------------------------------------------

def indices(width, height, colours):
    """Rows of colour indices: single pixels, short runs, runs longer than 255, and
    rows repeated (two equal rows in a row)."""
    rows = []
    for y in range(height):
        run = (1, 3, 7, 300)[(y // 2) % 4]
        rows.append([(x // run + (y // 2) * 5) % colours for x in range(width)])
    return rows


def alpha_at(x, y):
    return (0, 255, 128, 1, 254, 77)[(x + 2 * y) % 6]


def rgb_image(width, height, colours):
    image = Image.new("RGB", (width, height))
    image.putdata([colour(i) for row in indices(width, height, colours) for i in row])
    return image


def rgba_image(width, height, colours):
    image = rgb_image(width, height, colours).convert("RGBA")
    image.putalpha(Image.frombytes("L", (width, height),
                                   bytes(alpha_at(x, y) for y in range(height) for x in range(width))))
    return image


def palette_image(width, height, colours):
    image = Image.new("P", (width, height))
    flat = []
    for k in range(colours):
        flat += colour(k)
    image.putpalette(flat)
    image.putdata([i for row in indices(width, height, colours) for i in row])
    return image


def grey_image(width, height, levels, mode="L"):
    image = Image.new("L", (width, height))
    image.putdata([(i * 255) // (levels - 1) for row in indices(width, height, levels) for i in row])
    return image


# ---- Decoding: the writers' own, and Vorlix's --------------------------------------

def rgba_pillow(path):
    """Pillow's decoding as 8-bit RGBA rows; 16-bit grey at its top 8 bits (Pillow
    keeps it as 32-bit integers, whose conversion would clip rather than cut)."""
    with Image.open(path) as image:
        image.seek(0)
        width, height = image.size
        if image.mode in ("I;16", "I;16B", "I"):
            grey = [v >> 8 for v in image.getdata()]
            flat = [(g, g, g, 255) for g in grey]
        else:
            flat = list(image.convert("RGBA").getdata())
    return width, height, [flat[y * width:(y + 1) * width] for y in range(height)]


def rgba_imagemagick(path):
    """ImageMagick's decoding at 16 bits a channel, cut to the top 8 bits."""
    size = run(CONVERT, path + "[0]", "-format", "%w %h", "info:").decode().split()
    width, height = int(size[0]), int(size[1])
    data = run(CONVERT, path + "[0]", "-depth", "16", "rgba:-")
    check(len(data) == 8 * width * height, f"{path}: ImageMagick gave {len(data)} bytes of pixels")
    values = struct.unpack(f">{4 * width * height}H", data)
    flat = [tuple(v >> 8 for v in values[4 * i:4 * i + 4]) for i in range(width * height)]
    return width, height, [flat[y * width:(y + 1) * width] for y in range(height)]


def blend(rgba, background):
    *c, a = rgba
    return tuple((c[k] * a + background[k] * (255 - a) + 127) // 255 for k in range(3))


def through_vorlix(zrv, source, folder, background=None):
    """source -> ZRV -> 24-bit BMP with the zrv converter; the BMP's path."""
    base = os.path.join(folder, os.path.basename(source).replace(".", "_"))
    options = ["--background", background] if background else []
    run(zrv, "encode", "-q", *options, "-o", base + ".zrv", source)
    run(zrv, "decode", "-q", "-o", base + ".back.bmp", base + ".zrv")
    return base + ".back.bmp"


def compare(label, got, want):
    (width, height, rows), (want_width, want_height, want_rows) = got, want
    if not check((width, height) == (want_width, want_height),
                 f"{label}: size {width} x {height}, expected {want_width} x {want_height}"):
        return
    for y in range(height):
        for x in range(width):
            if rows[y][x] != want_rows[y][x]:
                check(False, f"{label}: pixel ({x}, {y}) from the top is {rows[y][x]}, expected {want_rows[y][x]}")
                return


# ---- Files of each writer ------------------------------------------------------------

SIZES = [(1, 1), (13, 7), (300, 9)]


def pillow_files(folder):
    """(label, path, oracle) of every kind Pillow writes."""
    made = []

    def save(image, name, oracle=rgba_pillow, **options):
        path = os.path.join(folder, name)
        image.save(path, **options)
        made.append((f"Pillow {name}", path, oracle))

    for width, height in SIZES:
        size = f"{width}x{height}"
        save(rgb_image(width, height, 256), f"rgb_{size}.png")
        save(rgba_image(width, height, 256), f"rgba_{size}.png")
        save(grey_image(width, height, 256), f"grey8_{size}.png")
        save(grey_image(width, height, 2).convert("1"), f"grey1_{size}.png")
        save(grey_image(width, height, 256).convert("LA"), f"greyalpha_{size}.png")
        grey16 = Image.new("I;16", (width, height))
        grey16.putdata([(x * 4099 + y * 257 + 3) % 65536 for y in range(height) for x in range(width)])
        save(grey16, f"grey16_{size}.png")
        for bits, colours in ((1, 2), (2, 4), (4, 16), (8, 256)):
            save(palette_image(width, height, colours), f"palette{bits}_{size}.png", bits=bits)
        save(palette_image(width, height, 16), f"palette_trns_{size}.png", transparency=bytes(range(0, 256, 16)))
        save(palette_image(width, height, 16), f"transparent_{size}.gif", transparency=5)
        save(palette_image(width, height, 256), f"palette_{size}.gif")
        save(rgb_image(width, height, 256), f"lossless_{size}.webp", lossless=True)
        save(rgba_image(width, height, 256), f"lossless_alpha_{size}.webp", lossless=True, exact=True)
        save(rgb_image(width, height, 256), f"lossy_{size}.webp", quality=60)
        save(rgba_image(width, height, 256), f"lossy_alpha_{size}.webp", quality=60)
        save(rgb_image(width, height, 256), f"baseline_{size}.jpg", quality=85)
        save(rgb_image(width, height, 256), f"progressive_{size}.jpg", quality=85, progressive=True)
        save(rgb_image(width, height, 256), f"baseline444_{size}.jpg", quality=95, subsampling=0)
        save(grey_image(width, height, 256), f"grey_{size}.jpg", quality=85)
    return made


def imagemagick_files(folder):
    """(label, path, oracle): PNG of every type and depth, interlaced, GIF with a
    transparent colour, WebP and JPEG. JPEG is checked against Pillow's decoding."""
    made = []
    for width, height in SIZES:
        size = f"{width}x{height}"
        source = os.path.join(folder, f"im_source_{size}.png")
        rgba_image(width, height, 256).save(source)
        opaque = os.path.join(folder, f"im_opaque_{size}.png")
        rgb_image(width, height, 256).save(opaque)
        few = os.path.join(folder, f"im_few_{size}.png")
        palette_image(width, height, 16).convert("RGB").save(few)
        for name, src, options in (
            (f"png24_{size}.png", opaque, ["PNG24:"]),
            (f"png32_{size}.png", source, ["PNG32:"]),
            (f"png48_{size}.png", opaque, ["-depth", "16", "PNG48:"]),
            (f"png64_{size}.png", source, ["-depth", "16", "PNG64:"]),
            (f"png8_{size}.png", few, ["PNG8:"]),
            (f"interlaced_{size}.png", source, ["-interlace", "PNG", "PNG32:"]),
            (f"interlaced16_{size}.png", opaque, ["-interlace", "PNG", "-depth", "16", "PNG48:"]),
            (f"grey1_{size}.png", few, ["-colorspace", "Gray", "-threshold", "50%", "-depth", "1", "PNG:"]),
            (f"grey2_{size}.png", few, ["-colorspace", "Gray", "-depth", "2", "PNG:"]),
            (f"grey4_{size}.png", few, ["-colorspace", "Gray", "-depth", "4", "PNG:"]),
            (f"grey16_{size}.png", opaque, ["-colorspace", "Gray", "-depth", "16", "PNG:"]),
            (f"transparent_{size}.gif", few, ["-transparent", "rgb(255,0,0)", "GIF:"]),
            (f"interlaced_{size}.gif", few, ["-interlace", "GIF", "GIF:"]),
            (f"lossless_{size}.webp", opaque, ["-define", "webp:lossless=true", "WEBP:"]),
            (f"lossy_alpha_{size}.webp", source, ["-quality", "70", "WEBP:"]),
            (f"baseline_{size}.jpg", opaque, ["-quality", "80", "JPEG:"]),
            (f"progressive_{size}.jpg", opaque, ["-interlace", "JPEG", "-quality", "80", "JPEG:"]),
            (f"grey_{size}.jpg", opaque, ["-colorspace", "Gray", "-quality", "80", "JPEG:"]),
        ):
            target = os.path.join(folder, "im_" + name)
            run(CONVERT, src, *options[:-1], options[-1] + target)
            # ImageMagick 6 reads its own 16-bit grey PNG as linear light and converts
            # it to sRGB; the file's samples, which PNG defines, are what Pillow reads.
            pillow = name.endswith(".jpg") or name.startswith("grey16")
            oracle = rgba_pillow if pillow else rgba_imagemagick
            made.append((f"ImageMagick {name}", target, oracle))
    return made


def test_oracles(zrv, folder):
    made = pillow_files(folder) + imagemagick_files(folder)
    for label, path, oracle in made:
        width, height, rgba = oracle(path)
        transparent = any(p[3] != 255 for row in rgba for p in row)
        for background in (None, "3366cc") if transparent else (None,):
            colour = tuple(bytes.fromhex(background)) if background else (0, 0, 0)
            want = [[cut565(blend(p, colour)) for p in row] for row in rgba]
            back = through_vorlix(zrv, path, folder, background)
            compare(f"{label} (background {background or 'default'})", bmp24_rows(back), (width, height, want))
            if background is None:
                # From standard input, whose size is not known up front: the same ZRV file.
                with open(path, "rb") as f:
                    piped = subprocess.run([zrv, "encode", "-q", "-o", "-", "-"], stdin=f, capture_output=True)
                with open(back[:-len(".back.bmp")] + ".zrv", "rb") as f:
                    check(piped.returncode == 0 and piped.stdout == f.read(),
                          f"{label} from standard input: exit {piped.returncode}, "
                          f"{piped.stderr.decode(errors='replace').strip()}, not the file's ZRV")
    print(f"{len(made)} files of Pillow and ImageMagick matched their writers' decoding, also from standard input")


# ---- PNG kinds no tool here writes: written byte by byte, their pixels known ----------

def png_bytes(width, height, bits, colour_type, rows, extra=b""):
    """rows: lists of samples at the file's depth (a palette index or a grey value is
    one sample, an RGB pixel three, and so on), packed here with filter byte 0."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = bytearray()
    for row in rows:
        raw.append(0)
        if bits == 16:
            for v in row:
                raw += struct.pack(">H", v)
        elif bits == 8:
            raw += bytes(row)
        else:
            acc, n = 0, 0
            for v in row:
                acc, n = acc << bits | v, n + bits
                if n == 8:
                    raw.append(acc)
                    acc, n = 0, 0
            if n:
                raw.append(acc << (8 - n))
    header = struct.pack(">IIBBBBB", width, height, bits, colour_type, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra + chunk(b"IDAT", zlib.compress(bytes(raw))) +
            chunk(b"IEND", b""))


def trns(data):
    return struct.pack(">I", len(data)) + b"tRNS" + data + struct.pack(">I", zlib.crc32(b"tRNS" + data))


def plte(colours):
    data = b"".join(bytes(c) for c in colours)
    return struct.pack(">I", len(data)) + b"PLTE" + data + struct.pack(">I", zlib.crc32(b"PLTE" + data))


def handmade_pngs():
    """(name, bytes, expected RGBA rows): a tRNS colour compared at the file's own
    depth (16-bit keys that agree with other pixels in their top byte), 16-bit grey
    with alpha, 2-bit grey with a key, palette indices past the tRNS entries (opaque)
    and past the palette (black)."""
    width, height = 9, 4
    cases = []
    grey16 = [[(x * 7001 + y * 3) % 65536 for x in range(width)] for y in range(height)]
    key = grey16[1][2]
    near = key ^ 1  # the same top byte, one below: opaque
    grey16[2][3] = near
    cases.append(("grey16_trns", png_bytes(width, height, 16, 0, grey16, trns(struct.pack(">H", key))),
                  [[(v >> 8,) * 3 + (0 if v == key else 255,) for v in row] for row in grey16]))
    rgb16 = [[((x * 9000 + y) % 65536, (x * 300) % 65536, (y * 20000 + x) % 65536) for x in range(width)]
             for y in range(height)]
    rkey = rgb16[3][4]
    rgb16[0][0] = (rkey[0], rkey[1], rkey[2] ^ 0x80)
    cases.append(("rgb16_trns", png_bytes(width, height, 16, 2, [[v for p in row for v in p] for row in rgb16],
                                          trns(struct.pack(">HHH", *rkey))),
                  [[tuple(v >> 8 for v in p) + (0 if p == rkey else 255,) for p in row] for row in rgb16]))
    ga16 = [[((x * 5000 + y * 77) % 65536, (x * 8000 + y * 999) % 65536) for x in range(width)] for y in range(height)]
    cases.append(("greyalpha16", png_bytes(width, height, 16, 4, [[v for p in row for v in p] for row in ga16]),
                  [[(g >> 8,) * 3 + (a >> 8,) for g, a in row] for row in ga16]))
    grey2 = [[(x + y) % 4 for x in range(width)] for y in range(height)]
    cases.append(("grey2_trns", png_bytes(width, height, 2, 0, grey2, trns(struct.pack(">H", 2))),
                  [[(v * 85,) * 3 + (0 if v == 2 else 255,) for v in row] for row in grey2]))
    palette = [colour(k) for k in range(5)]
    indices4 = [[(x + 3 * y) % 8 for x in range(width)] for y in range(height)]
    alphas = [0, 100, 200]
    cases.append(("palette4_short", png_bytes(width, height, 4, 3, indices4, plte(palette) + trns(bytes(alphas))),
                  [[(palette[i] if i < 5 else (0, 0, 0)) + ((alphas[i] if i < 3 else 255),) for i in row]
                   for row in indices4]))
    rgb8 = [[colour(x + y) for x in range(width)] for y in range(height)]
    cases.append(("rgb8_trns", png_bytes(width, height, 8, 2, [[v for p in row for v in p] for row in rgb8],
                                         trns(struct.pack(">HHH", *colour(3)))),
                  [[p + (0 if p == colour(3) else 255,) for p in row] for row in rgb8]))
    return cases


def test_handmade_pngs(zrv, folder):
    cases = handmade_pngs()
    for name, data, rgba in cases:
        path = os.path.join(folder, name + ".png")
        with open(path, "wb") as f:
            f.write(data)
        for background in ("000000", "3366cc"):
            colour_ = tuple(bytes.fromhex(background))
            want = [[cut565(blend(p, colour_)) for p in row] for row in rgba]
            compare(f"{name} (background {background})", bmp24_rows(through_vorlix(zrv, path, folder, background)),
                    (len(rgba[0]), len(rgba), want))
    print(f"{len(cases)} hand-made PNG files of keyed, 16-bit and short-palette kinds matched")


# Translucent pixels blended by hand (rounded to nearest), then cut to 5/6/5 bits. Each
# is picked so that a slip shows after the cut: dividing by 256, truncating, or
# weighing the background by alpha instead of 255 - alpha.
HAND_BLENDED = [
    # (background, RGBA, blended)
    ("000000", (255, 255, 255, 128), (128, 128, 128)),  # 255*128/255 = 128 (by 256: 127.5)
    ("000000", (241, 241, 241, 135), (128, 128, 128)),  # 32535/255 = 127.59 -> 128 (truncated: 127)
    ("000000", (200, 100, 50, 255), (200, 100, 50)),    # opaque: the colour
    ("3366cc", (9, 9, 9, 0), (51, 102, 204)),           # transparent: the background
    # r (200*77 + 51*178)/255 = 24478/255 = 95.99 -> 96; g (7700 + 18156)/255 = 101.40 -> 101;
    # b (3850 + 36312)/255 = 157.50 - 1/510 -> 157
    ("3366cc", (200, 100, 50, 77), (96, 101, 157)),
    # r (2540 + 51)/255 = 10.16 -> 10; g (63500 + 102)/255 = 249.42 -> 249; b (33020 + 204)/255 = 130.29 -> 130
    ("3366cc", (10, 250, 130, 254), (10, 249, 130)),
    # r (0 + 51*254)/255 = 50.80 -> 51; g 25908/255 = 101.60 -> 102; b 51816/255 = 203.20 -> 203
    ("3366cc", (0, 0, 0, 1), (51, 102, 203)),
]


def test_hand_blended(zrv, folder):
    for background in sorted({case[0] for case in HAND_BLENDED}):
        cases = [case for case in HAND_BLENDED if case[0] == background]
        path = os.path.join(folder, f"blend_{background}.png")
        with open(path, "wb") as f:
            f.write(png_bytes(len(cases), 1, 8, 6, [[v for _, rgba, _ in cases for v in rgba]]))
        want = [[cut565(blended) for _, _, blended in cases]]
        compare(f"hand-blended pixels on {background}", bmp24_rows(through_vorlix(zrv, path, folder, background)),
                (len(cases), 1, want))
    print(f"{len(HAND_BLENDED)} translucent pixels gave their hand-worked blend")


def test_same_pixels_same_file(zrv, folder):
    """Files with the pixels of a 24-bit BMP give its ZRV file byte for byte."""
    cases = []
    for width, height in SIZES:
        size = f"{width}x{height}"
        for name, image, options in (
            (f"same_rgb_{size}.png", rgb_image(width, height, 256), {}),
            (f"same_palette_{size}.png", palette_image(width, height, 16), {"bits": 4}),
            (f"same_grey_{size}.png", grey_image(width, height, 256), {}),
            (f"same_{size}.gif", palette_image(width, height, 256), {}),
            (f"same_lossless_{size}.webp", rgb_image(width, height, 256), {"lossless": True}),
        ):
            path = os.path.join(folder, name)
            image.save(path, **options)
            cases.append(path)
        interlaced = os.path.join(folder, f"same_interlaced_{size}.png")
        run(CONVERT, cases[-5], "-interlace", "PNG", "PNG24:" + interlaced)
        cases.append(interlaced)
        wide = os.path.join(folder, f"same_16bit_{size}.png")
        run(CONVERT, cases[-6], "-depth", "16", "PNG48:" + wide)
        cases.append(wide)
    for path in cases:
        width, height, rgba = (rgba_imagemagick if "16bit" in path else rgba_pillow)(path)
        bmp = Image.new("RGB", (width, height))
        bmp.putdata([p[:3] for row in rgba for p in row])
        bmp_path = path + ".bmp"
        bmp.save(bmp_path)
        run(zrv, "encode", "-q", "-o", path + ".zrv", path)
        run(zrv, "encode", "-q", "-o", bmp_path + ".zrv", bmp_path)
        with open(path + ".zrv", "rb") as a, open(bmp_path + ".zrv", "rb") as b:
            check(a.read() == b.read(), f"{os.path.basename(path)}: ZRV differs from the one of a 24-bit BMP")
    print(f"{len(cases)} PNG, GIF and lossless WebP files gave the ZRV of their 24-bit BMP")


def test_png_output(zrv, folder):
    source = os.path.join(folder, "out_source.png")
    rgb_image(300, 9, 256).save(source)
    run(zrv, "encode", "-q", "-o", source + ".zrv", source)
    run(zrv, "decode", "-q", "-o", source + ".bmp", source + ".zrv")
    want = bmp24_rows(source + ".bmp")
    outputs = [(["-o", source + ".back.PNG"], source + ".back.PNG"),
               (["--to", "png", "-o", source + ".back"], source + ".back")]
    for options, path in outputs:
        run(zrv, "decode", "-q", *options, source + ".zrv")
        with Image.open(path) as image:
            check(image.format == "PNG" and image.mode == "RGB", f"{path}: {image.format} {image.mode}")
            width, height = image.size
            flat = list(image.getdata())
        compare(f"PNG output {' '.join(options)}", (width, height, [flat[y * width:(y + 1) * width]
                                                                    for y in range(height)]), want)
        with open(path, "rb") as f:
            chunks = png_chunks(f.read(), path)
        kinds = [kind for kind, _ in chunks]
        sbit = [data for kind, data in chunks if kind == b"sBIT"]
        check(sbit == [bytes([5, 6, 5])], f"{path}: sBIT chunks {sbit}, expected one of 5, 6, 5 significant bits")
        if sbit:
            check(kinds.index(b"sBIT") < kinds.index(b"IDAT"), f"{path}: sBIT after the pixels ({kinds})")
    print("ZRV to PNG: Pillow reads the pixels of the BMP output; sBIT says 5, 6, 5 bits")


def png_chunks(data, path):
    """The (kind, data) chunks of a PNG file, each checked against its CRC."""
    chunks = []
    check(data[:8] == b"\x89PNG\r\n\x1a\n", f"{path}: no PNG signature")
    at = 8
    while at + 12 <= len(data):
        (length,) = struct.unpack_from(">I", data, at)
        kind = data[at + 4:at + 8]
        body = data[at + 8:at + 8 + length]
        (crc,) = struct.unpack_from(">I", data, at + 8 + length)
        check(crc == zlib.crc32(kind + body), f"{path}: chunk {kind} has a wrong CRC")
        chunks.append((kind, body))
        at += 12 + length
    check(at == len(data) and chunks and chunks[-1][0] == b"IEND", f"{path}: chunks don't end with IEND")
    return chunks


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    zrv = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="vorlix-pictures-") as folder:
        test_oracles(zrv, folder)
        test_handmade_pngs(zrv, folder)
        test_hand_blended(zrv, folder)
        test_same_pixels_same_file(zrv, folder)
        test_png_output(zrv, folder)
    return report()


if __name__ == "__main__":
    sys.exit(main())
