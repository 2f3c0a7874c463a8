#!/usr/bin/env python3
"""BMP files of other programs through Vorlix, and Vorlix's BMP files in other programs.

    interop_test.py writers ZRV   BMPs that ImageMagick, Pillow and GdkPixbuf write, in
                                  every variant they write (header versions, palettes of
                                  any size, bit fields, RLE, alpha), go BMP -> ZRV -> BMP
                                  through the zrv converter; every output pixel must
                                  equal the pixel as the writing tool reads its own file
                                  (for ImageMagick's 4-bit channels, as GdkPixbuf reads
                                  it), cut to the top 5/6/5 bits; 5-5-5 words by the
                                  16-bit rule.
    interop_test.py readers ZRV   BMPs that Vorlix writes open in ImageMagick, Pillow and
                                  GdkPixbuf with the expected size and pixels.

Exit status 0 when everything holds, 1 on a failure, 77 (CTest: skipped) when one of
the other programs is not installed.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

from oracle_tools import SKIP, bmp24_rows, check, colour, cut565, report, run

try:
    from PIL import Image
except ImportError:
    print("Pillow (python3-pil) is not installed")
    sys.exit(SKIP)

CONVERT = shutil.which("convert")
PIXDATA = shutil.which("gdk-pixbuf-pixdata")
if not CONVERT or not PIXDATA:
    print("ImageMagick (convert) or gdk-pixbuf-pixdata (libgdk-pixbuf2.0-bin) is not installed")
    sys.exit(SKIP)

try:
    import gi
    gi.require_version("GdkPixbuf", "2.0")
    from gi.repository import GdkPixbuf, GLib
except (ImportError, ValueError):
    GdkPixbuf = None

# ---- Pictures ----------------------------------------------------------------------

def picture(width, height, colours):
    """Rows top-down of colour indices: runs of a length that differs by row (single
    pixels, short runs, runs longer than 255), every colour used."""
    rows = []
    for y in range(height):
        run = (1, 3, 7, 300)[y % 4]
        rows.append([(x // run + y * 5) % colours for x in range(width)])
    return rows


SIZES = [(1, 1), (13, 7), (33, 4), (300, 4)]  # pads of every length, runs across 255


def rgb_rows(rows, palette):
    return [[palette[i] for i in row] for row in rows]


def write_pam(path, rows, alpha=None):
    """A PAM file of the picture for ImageMagick to read: RGB, or RGBA with alpha."""
    height, width = len(rows), len(rows[0])
    depth = 4 if alpha is not None else 3
    tuple_type = "RGB_ALPHA" if alpha is not None else "RGB"
    data = bytearray()
    for y, row in enumerate(rows):
        for x, (r, g, b) in enumerate(row):
            data += bytes((r, g, b))
            if alpha is not None:
                data.append(alpha(x, y))
    with open(path, "wb") as f:
        f.write(f"P7\nWIDTH {width}\nHEIGHT {height}\nDEPTH {depth}\nMAXVAL 255\n"
                f"TUPLTYPE {tuple_type}\nENDHDR\n".encode())
        f.write(data)


def pillow_image(rows, mode, palette):
    height, width = len(rows), len(rows[0])
    if mode == "1":
        image = Image.new("1", (width, height))
        image.putdata([255 if i else 0 for row in rows for i in row])
    elif mode == "P":
        image = Image.new("P", (width, height))
        flat = []
        for c in palette:
            flat += c
        image.putpalette(flat)
        image.putdata([i for row in rows for i in row])
    else:
        image = Image.new("RGB", (width, height))
        image.putdata([palette[i] for row in rows for i in row])
        if mode == "RGBA":
            image.putalpha(Image.linear_gradient("L").resize((width, height)))
    return image


# ---- Reading BMP headers and pixels -------------------------------------------------

def bmp_header(path):
    with open(path, "rb") as f:
        head = f.read(54).ljust(54, b"\0")
    header_size = struct.unpack_from("<I", head, 14)[0]
    if header_size == 12:  # OS/2 1.x: 16-bit width and height, no compression field
        width, height, _, bits = struct.unpack_from("<HHHH", head, 18)
        compression = 0
    else:
        width, height = struct.unpack_from("<ii", head, 18)
        bits, compression = struct.unpack_from("<HI", head, 28)
    return {"signature": head[:2], "header_size": header_size, "width": width, "height": height,
            "bits": bits, "compression": compression}


def pixels_pillow(path):
    with Image.open(path) as image:
        rgb = image.convert("RGB")
        width, height = rgb.size
        flat = list(rgb.getdata())
    return width, height, [flat[y * width:(y + 1) * width] for y in range(height)]


def pixels_imagemagick(path):
    size = run(CONVERT, path, "-format", "%w %h", "info:").decode().split()
    width, height = int(size[0]), int(size[1])
    data = run(CONVERT, path, "-depth", "8", "rgb:-")
    check(len(data) == 3 * width * height, f"{path}: ImageMagick gave {len(data)} bytes of pixels")
    rows = [[tuple(data[3 * (y * width + x):3 * (y * width + x) + 3]) for x in range(width)]
            for y in range(height)]
    return width, height, rows


def pixels_gdkpixbuf(path):
    """GdkPixbuf's BMP loader through gdk-pixbuf-pixdata, which stores the loaded
    pixels raw behind a 24-byte big-endian header."""
    out = path + ".pixdata"
    run(PIXDATA, path, out)
    with open(out, "rb") as f:
        data = f.read()
    magic, _, kind, stride, width, height = struct.unpack_from(">4sIIIII", data)
    check(magic == b"GdkP" and kind >> 24 == 1, f"{path}: unexpected pixdata form {kind:#x}")
    channels = 4 if kind & 0xFF == 2 else 3
    rows = []
    for y in range(height):
        at = 24 + y * stride
        rows.append([tuple(data[at + channels * x:at + channels * x + 3]) for x in range(width)])
    return width, height, rows


def pixels_gdkpixbuf_direct(path):
    """GdkPixbuf's reading of a file through its Python binding (it reads 16-bit bit
    fields, which gdk-pixbuf-pixdata's route does as well, but this needs no file)."""
    pixbuf = GdkPixbuf.Pixbuf.new_from_file(path)
    width, height, stride, channels = (pixbuf.get_width(), pixbuf.get_height(), pixbuf.get_rowstride(),
                                       pixbuf.get_n_channels())
    data = pixbuf.get_pixels()
    rows = [[tuple(data[y * stride + channels * x:y * stride + channels * x + 3]) for x in range(width)]
            for y in range(height)]
    return width, height, rows


READERS = {"ImageMagick": pixels_imagemagick, "Pillow": pixels_pillow, "GdkPixbuf": pixels_gdkpixbuf}


def compare(label, got, want_width, want_height, want_rows):
    width, height, rows = got
    if not check((width, height) == (want_width, want_height),
                 f"{label}: size {width} x {height}, expected {want_width} x {want_height}"):
        return
    for y in range(height):
        for x in range(width):
            if rows[y][x] != want_rows[y][x]:
                check(False, f"{label}: pixel ({x}, {y}) from the top is {rows[y][x]}, "
                             f"expected {want_rows[y][x]}")
                return


# ---- BMPs of other programs through Vorlix -----------------------------------------

# What ImageMagick is asked to write: (name, colours in the picture, alpha?, format
# prefix, options, the expected header size, compression, bits per pixel, the rule).
# Rule "cut" is the colour rule, "555" the 16-bit rule; "cut-gdk" the colour rule on
# GdkPixbuf's reading (ImageMagick reads a 4-bit channel c as c << 4, GdkPixbuf and
# Vorlix repeat its bits, c << 4 | c).
PALETTE = ["-type", "Palette"]
PLAIN_PALETTE = PALETTE + ["-compress", "none"]  # ImageMagick's default for 8 bits is RLE8
IMAGEMAGICK_VARIANTS = [
    ("BMP3 1-bit", 2, False, "BMP3", PLAIN_PALETTE, (40, 0, 1), "cut"),
    ("BMP3 4-bit", 16, False, "BMP3", PLAIN_PALETTE, (40, 0, 4), "cut"),
    ("BMP3 8-bit", 256, False, "BMP3", PLAIN_PALETTE, (40, 0, 8), "cut"),
    ("BMP3 24-bit", 256, False, "BMP3", ["-type", "TrueColor"], (40, 0, 24), "cut"),
    ("BMP3 32-bit alpha", 256, True, "BMP3", ["-type", "TrueColorAlpha", "-define", "bmp3:alpha=true"],
     (40, 0, 32), "cut"),
    ("BMP3 RLE8", 256, False, "BMP3", PALETTE + ["-compress", "RLE"], (40, 1, 8), "cut"),
    ("BMP3 RLE8 5 colours", 5, False, "BMP3", PALETTE + ["-compress", "RLE"], (40, 1, 8), "cut"),
    ("V5 1-bit", 2, False, "BMP", PLAIN_PALETTE, (124, 0, 1), "cut"),
    ("V5 4-bit 12 colours", 12, False, "BMP", PLAIN_PALETTE, (124, 0, 4), "cut"),
    ("V5 8-bit", 256, False, "BMP", PLAIN_PALETTE, (124, 0, 8), "cut"),
    ("V5 8-bit 100 colours", 100, False, "BMP", PLAIN_PALETTE, (124, 0, 8), "cut"),
    ("V5 grey", 256, False, "BMP", ["-colorspace", "Gray"], None, "cut"),
    ("V5 24-bit", 256, False, "BMP", ["-type", "TrueColor"], (124, 0, 24), "cut"),
    ("V5 32-bit alpha", 256, True, "BMP", [], (124, 3, 32), "cut"),
    ("V5 RLE8", 256, False, "BMP", PALETTE + ["-compress", "RLE"], (124, 1, 8), "cut"),
    ("V5 RGB565", 256, False, "BMP", ["-define", "bmp:subtype=RGB565"], (124, 3, 16), "cut"),
    ("V5 RGB555", 256, False, "BMP", ["-define", "bmp:subtype=RGB555"], (124, 3, 16), "555"),
    ("V5 ARGB1555", 256, True, "BMP", ["-define", "bmp:subtype=ARGB1555"], (124, 3, 16), "555"),
    ("V5 ARGB4444", 256, True, "BMP", ["-define", "bmp:subtype=ARGB4444"], (124, 3, 16), "cut-gdk"),
    ("BMP2 (OS/2) 8-bit", 256, False, "BMP2", PLAIN_PALETTE, (12, 0, 8), "cut"),
    ("BMP2 (OS/2) 4-bit 9 colours", 9, False, "BMP2", PLAIN_PALETTE, (12, 0, 4), "cut"),
    ("BMP2 (OS/2) 24-bit", 256, False, "BMP2", ["-type", "TrueColor"], (12, 0, 24), "cut"),
]


def imagemagick_bmps(folder):
    """(label, path, expected header, rule, reader) for every variant above and size."""
    made = []
    for number, (name, colours, alpha, prefix, options, header, rule) in enumerate(IMAGEMAGICK_VARIANTS):
        if rule == "cut-gdk" and GdkPixbuf is None:
            print(f"GdkPixbuf's Python binding (python3-gi) is missing: ImageMagick {name} not checked")
            continue
        for width, height in SIZES:
            if width * height < colours and colours <= 16:
                continue  # fewer pixels than colours: ImageMagick picks a smaller depth
            rows = rgb_rows(picture(width, height, colours), [colour(k) for k in range(colours)])
            source = os.path.join(folder, f"im{number}_{width}x{height}.pam")
            write_pam(source, rows, (lambda x, y: (x * 37 + y * 11) % 256) if alpha else None)
            target = source[:-4] + ".bmp"
            run(CONVERT, source, *options, "+dither", f"{prefix}:{target}")
            want = header
            if header is not None and header[2] == 8 and width * height < 256:
                want = None  # fewer pixels than 256: ImageMagick may pick a smaller depth
            reader = pixels_gdkpixbuf_direct if rule == "cut-gdk" else pixels_imagemagick
            made.append((f"ImageMagick {name} {width} x {height}", target, want, rule, reader))
    return made


def pillow_bmps(folder):
    """Pillow writes 1 bit (mode 1), 8 bits (modes P, with a palette of any size, and
    L), 24 bits (RGB) and 32 bits (RGBA), all with a 40-byte header, never compressed."""
    made = []
    for bits, mode, colours in ((1, "1", 2), (8, "P", 256), (8, "P", 7), (8, "L", 256), (24, "RGB", 256),
                                (32, "RGBA", 256)):
        for width, height in SIZES:
            palette = [colour(k) for k in range(colours)]
            image = pillow_image(picture(width, height, colours), "RGB" if mode == "L" else mode, palette)
            if mode == "L":
                image = image.convert("L")
            target = os.path.join(folder, f"pil{mode}{colours}_{width}x{height}.bmp")
            image.save(target)
            made.append((f"Pillow {bits}-bit ({mode}, {colours} colours) {width} x {height}", target,
                         (40, 0, bits), "cut", pixels_pillow))
    return made


def gdkpixbuf_bmps(folder):
    """GdkPixbuf writes 24-bit BMPs with a 40-byte header, from pictures with and
    without alpha; none when its Python binding is missing."""
    if GdkPixbuf is None:
        print("GdkPixbuf's Python binding (python3-gi) is missing: no GdkPixbuf-written BMPs")
        return []
    made = []
    for alpha in (False, True):
        for width, height in SIZES:
            rows = rgb_rows(picture(width, height, 256), [colour(k) for k in range(256)])
            data = bytearray()
            for y, row in enumerate(rows):
                for x, rgb in enumerate(row):
                    data += bytes(rgb)
                    if alpha:
                        data.append((x * 37 + y * 11) % 256)
            channels = 4 if alpha else 3
            pixbuf = GdkPixbuf.Pixbuf.new_from_bytes(GLib.Bytes.new(bytes(data)), GdkPixbuf.Colorspace.RGB,
                                                     alpha, 8, width, height, width * channels)
            target = os.path.join(folder, f"gdk{channels}_{width}x{height}.bmp")
            pixbuf.savev(target, "bmp", [], [])
            made.append((f"GdkPixbuf {'RGBA' if alpha else 'RGB'} {width} x {height}", target, (40, 0, 24), "cut",
                         pixels_gdkpixbuf_direct))
    return made


def encode_through_pipes(zrv, source):
    """The ZRV file that `zrv encode` writes to standard output, from the file and
    from standard input (a pipe); and the one written from a pipe into a file."""
    with open(source, "rb") as f:
        data = f.read()
    ways = {"file to standard output": subprocess.run([zrv, "encode", "-q", "-o", "-", source], capture_output=True),
            "pipe to standard output": subprocess.run([zrv, "encode", "-q", "-o", "-", "-"], input=data,
                                                      capture_output=True)}
    target = source + ".piped.zrv"
    piped = subprocess.run([zrv, "encode", "-q", "-o", target, "-"], input=data, capture_output=True)
    made = {}
    for way, result in ways.items():
        made[way] = result.stdout if result.returncode == 0 else None
    made["pipe to file"] = None
    if piped.returncode == 0:
        with open(target, "rb") as f:
            made["pipe to file"] = f.read()
    return made


def through_vorlix(zrv, label, source, folder):
    """BMP -> ZRV -> BMP with the zrv converter; the path of the BMP that came back.
    The ZRV file is also made from a pipe and into standard output: the same bytes."""
    base = os.path.join(folder, os.path.basename(source)[:-4])
    run(zrv, "encode", "-q", "-o", base + ".zrv", source)
    with open(base + ".zrv", "rb") as f:
        from_file = f.read()
    for way, made in encode_through_pipes(zrv, source).items():
        check(made == from_file, f"{label}: {way} gives another ZRV file than file to file")
    run(zrv, "decode", "-q", "-o", base + ".back.bmp", base + ".zrv")
    return base + ".back.bmp"


def rule555(rgb):
    """The colour a 5-5-5 pixel (read as 8-bit channels) comes back as: by the 16-bit
    rule, green's low bit is blue's top bit."""
    r, g, b = (c >> 3 for c in rgb)
    return bytes565((r << 11) | (g << 6) | ((b >> 4) << 5) | b)


RULES = {"cut": cut565, "cut-gdk": cut565, "555": rule555}


# RLE data made here (no writer at hand writes RLE4, nor deltas or absolute runs of
# odd length), with every escape; 7 x 4 pictures. GdkPixbuf reads it as the oracle:
# the pixels it leaves transparent are the ones a delta, an end of line or an end of
# bitmap skips, which Vorlix gives palette index 0.
RLE_STREAMS = [
    (8, "03 01 02 02 00 00 00 03 05 06 07 00 00 02 01 01 04 09 00 00 00 01"),
    (8, "07 01 00 00 00 04 01 02 03 04 00 00 07 03 00 00 07 04"),
    (8, "00 05 0A 0B 0C 0D 0E 00 02 0F 00 00 00 02 03 01 01 01 00 01"),
    (4, "07 12 00 00 00 05 12 34 50 00 00 00 00 02 02 01 03 AB 00 01"),
    (4, "06 77 00 00 00 07 12 34 56 70 00 00 00 03 9A B0 00 01"),
    (4, "00 03 DE F0 00 02 01 02 04 C5 00 00 07 00"),
]


def rle_bmp(path, bits, data, width=7, height=4):
    entries = 1 << bits
    palette = b"".join(bytes((k * 37 % 256, k * 91 % 256, (255 - k * 13) % 256, 0)) for k in range(entries))
    offset = 54 + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 1 if bits == 8 else 2, len(data), 0, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset) + info + palette + data)
    return [(p[2], p[1], p[0]) for p in (palette[4 * k:4 * k + 3] for k in range(entries))]


def test_rle_streams(zrv, folder):
    if GdkPixbuf is None:
        print("GdkPixbuf's Python binding (python3-gi) is missing: hand-made RLE files not checked")
        return
    for number, (bits, data) in enumerate(RLE_STREAMS):
        label = f"RLE{bits} stream {number} ({data})"
        path = os.path.join(folder, f"rle{number}.bmp")
        colours = rle_bmp(path, bits, bytes.fromhex(data))
        pixbuf = GdkPixbuf.Pixbuf.new_from_file(path)
        width, height, stride, channels = (pixbuf.get_width(), pixbuf.get_height(), pixbuf.get_rowstride(),
                                           pixbuf.get_n_channels())
        pixels = pixbuf.get_pixels()
        expected = []
        for y in range(height):
            row = []
            for x in range(width):
                at = y * stride + channels * x
                skipped = channels == 4 and pixels[at + 3] == 0
                row.append(cut565(colours[0] if skipped else tuple(pixels[at:at + 3])))
            expected.append(row)
        back = through_vorlix(zrv, label, path, folder)
        compare(f"{label} through Vorlix, against GdkPixbuf", bmp24_rows(back), width, height, expected)
    print(f"{len(RLE_STREAMS)} hand-made RLE files went through Vorlix as GdkPixbuf reads them")


def test_writers(zrv):
    kinds = {}
    with tempfile.TemporaryDirectory(prefix="vorlix-interop-") as folder:
        for writer, made in (
            ("ImageMagick", imagemagick_bmps(folder)),
            ("Pillow", pillow_bmps(folder)),
            ("GdkPixbuf", gdkpixbuf_bmps(folder)),
        ):
            for label, path, want_header, rule, read_own in made:
                header = bmp_header(path)
                written = (header["header_size"], header["compression"], header["bits"])
                if want_header is not None and not check(
                        written == want_header, f"{label}: written as (header size, compression, bits) "
                                                f"{written}, expected {want_header}"):
                    continue
                kinds.setdefault(writer, set()).add(written)
                width, height, source_rows = read_own(path)
                back = through_vorlix(zrv, label, path, folder)
                expected = [[RULES[rule](p) for p in row] for row in source_rows]
                compare(f"{label} through Vorlix", bmp24_rows(back), width, height, expected)
        test_rle_streams(zrv, folder)
    for writer, written in sorted(kinds.items()):
        print(f"{writer}: (header size, compression, bits) {sorted(written)} went through Vorlix")


# ---- Vorlix's BMPs in other programs ------------------------------------------------

def zrv_file(path, width, height, runs, flags):
    with open(path, "wb") as f:
        f.write(struct.pack("<2sIHHHH", b"MP", len(runs), width, height, 0, flags))
        for count, value in runs:
            f.write(struct.pack("<BH", count, value))


def bytes565(value):
    """The colour a pixel value becomes in a 24-bit BMP: top bits set, low bits 0."""
    return ((value >> 11) << 3, ((value >> 5) & 0x3F) << 2, (value & 0x1F) << 3)


def zrv_cases():
    """(name, width, height, runs, flags): widths of every pad, both row orders, runs
    across rows, counts of 0 and surplus runs."""
    values = [0xFFFF, 0xF800, 0x07E0, 0x001F, 0x0000, 0x1234, 0x8410, 0x7BEF, 0xA5A5]
    cases = []
    for width in (1, 2, 3, 4, 5):
        runs = [(1, values[(i * 5) % len(values)]) for i in range(width * 3)]
        cases.append((f"{width}x3_bottom_up", width, 3, runs, 7))
        cases.append((f"{width}x3_top_down", width, 3, runs, 6))
    cases.append(("300x4_long_runs", 300, 4, [(255, 0xF800), (100, 0x07E0), (0, 0x1234), (245, 0x001F),
                                               (255, 0xFFFF), (255, 0x8410), (90, 0x1234), (9, 0xABCD)], 7))
    cases.append(("17x9_one_run_per_pixel", 17, 9, [(1, (i * 2654435761) & 0xFFFF) for i in range(153)], 6))
    return cases


def expected_rows(width, height, runs, flags):
    """Top-down rows of colours: the runs expanded, the first row the bottom one when
    flags bit 0 is set."""
    pixels = []
    for count, value in runs:
        pixels += [bytes565(value)] * count
    pixels = pixels[:width * height]
    rows = [pixels[y * width:(y + 1) * width] for y in range(height)]
    return rows[::-1] if flags & 1 else rows


def test_readers(zrv):
    with tempfile.TemporaryDirectory(prefix="vorlix-interop-") as folder:
        for name, width, height, runs, flags in zrv_cases():
            source = os.path.join(folder, name + ".zrv")
            target = os.path.join(folder, name + ".bmp")
            zrv_file(source, width, height, runs, flags)
            run(zrv, "decode", "-q", "-o", target, source)
            header = bmp_header(target)
            check(header["bits"] == 24 and header["compression"] == 0 and header["header_size"] == 40,
                  f"{name}: Vorlix wrote {header}")
            want = expected_rows(width, height, runs, flags)
            for reader, read in READERS.items():
                compare(f"{name}.bmp read by {reader}", read(target), width, height, want)
    print(f"{len(zrv_cases())} BMP files of Vorlix read by {', '.join(READERS)}")


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("writers", "readers"):
        print(__doc__)
        return 2
    part, zrv = sys.argv[1], sys.argv[2]
    (test_writers if part == "writers" else test_readers)(zrv)
    return report()


if __name__ == "__main__":
    sys.exit(main())
