#!/usr/bin/env python3
"""Writes the named sample pictures and the fuzzers' starting corpus: small valid BMP
files of every accepted depth, small PNG, GIF, WebP and JPEG files and small ZRV files
(tests/pictures, which the tests read by name and fuzz/run.sh adds to every target's
seeds), the ZRV files with the picture loader's size choice behind them
(fuzz/corpus/pixbuf), RLE data with every escape (fuzz/corpus/rle, behind fuzz_rle's
4-byte picture choice) and pictures of every format for the formats target
(fuzz/corpus/formats).

PNG and GIF are written here byte by byte; WebP and JPEG need Pillow (python3-pil).
Run it again after changing it and commit the files:
    python3 fuzz/make_corpus.py
"""
import io
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def bmp(width, height, bits, pixel_row_bytes, palette=b""):
    """A BMP with the 40-byte information header; pixel_row_bytes(r) gives row r's
    pixel bytes, which are padded here to the 4-byte row stride."""
    stride = (bits * width + 31) // 32 * 4
    rows = b"".join(pixel_row_bytes(r).ljust(stride, b"\0")[:stride] for r in range(height))
    offset = 54 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(rows), 2835, 2835, 0, 0)
    return header + info + palette + rows


def bmp_variant(width, height, bits, data, palette=b"", header_size=40, compression=0, colours_used=0,
                masks=(), gap=b"", offset=None):
    """A BMP of any header variant: OS/2 1.x (12), OS/2 2.x (16..64), V3 (40), V3 with
    masks (52, 56), V4 (108), V5 (124). Masks sit at offset 54: inside a header of 52
    bytes or more, behind a shorter one. `data` is the rows (padded) or RLE data."""
    info = bytearray(header_size)
    struct.pack_into("<I", info, 0, header_size)
    if header_size == 12:
        struct.pack_into("<HHHH", info, 4, width & 0xFFFF, height & 0xFFFF, 1, bits)
    else:
        struct.pack_into("<iiHH", info, 4, width, height, 1, bits)
        if header_size >= 20:
            struct.pack_into("<I", info, 16, compression)
        if header_size >= 36:
            struct.pack_into("<I", info, 32, colours_used)
    behind = b""
    for i, mask in enumerate(masks):
        if header_size >= 52:
            struct.pack_into("<I", info, 40 + 4 * i, mask)
        else:
            behind += struct.pack("<I", mask)
    start = 14 + header_size + len(behind) + len(palette) + len(gap)
    if offset is None:
        offset = start
    header = struct.pack("<2sIHHI", b"BM", start + len(data), 0, 0, offset)
    return header + bytes(info) + behind + palette + gap + data


def palette(entries):
    out = b""
    for k in range(entries):
        out += bytes(((k * 37) & 0xFF, (k * 91) & 0xFF, (255 - k * 13) & 0xFF, 0))
    return out


def pack_indices(indices, bits):
    """Palette indices packed most significant bits first."""
    per_byte = 8 // bits
    out = bytearray()
    for i in range(0, len(indices), per_byte):
        byte = 0
        for j, index in enumerate(indices[i:i + per_byte]):
            byte |= index << (8 - bits * (j + 1))
        out.append(byte)
    return bytes(out)


def bmp_files():
    files = {}
    # Palette depths: runs of equal indices, a change at every few pixels.
    for bits, width, height in ((1, 13, 3), (4, 7, 3), (8, 5, 4)):
        entries = 1 << bits

        def row(r, bits=bits, width=width, entries=entries):
            return pack_indices([((x // 3) + r) % entries for x in range(width)], bits)

        files[f"bits{bits}_{width}x{height}.bmp"] = bmp(width, height, bits, row, palette(entries))
    # 16 bits: x555 words, one with bit 15 set.
    files["bits16_5x3.bmp"] = bmp(
        5, 3, 16, lambda r: struct.pack("<5H", 0x7FFF, 0x001F, 0x03E0, 0x7C00, 0x8000 | r))
    # 24 and 32 bits: a long run across the row, then single pixels.
    files["bits24_6x2.bmp"] = bmp(
        6, 2, 24, lambda r: bytes((255, 255, 255) * 3 + (0, 0, 255, 0, 255, 0, 10, 20, 30 + r)))
    files["bits32_3x3.bmp"] = bmp(
        3, 3, 32, lambda r: bytes((1, 2, 3, 0xFF, 1, 2, 3, 0x00, 200, 100, 50 + r, 7)))
    # A row longer than one run holds (300 equal pixels).
    files["bits8_300x1.bmp"] = bmp(300, 1, 8, lambda r: bytes(300), palette(256))
    # No pixels: height 0.
    files["bits24_4x0.bmp"] = bmp(4, 0, 24, lambda r: b"")

    # Header variants, palettes, offsets, top-down rows, bit fields and RLE.
    rows24 = b"".join(bytes((10 * r, 20 * r, 255, 0, 255, 0, 255, 0, 0)).ljust(12, b"\0") for r in range(3))
    rows8 = b"".join(bytes((r, 1, 4)).ljust(4, b"\0") for r in range(3))
    words565 = b"".join(struct.pack("<3H", 0xF800, 0x07E0 | r, 0x001F).ljust(8, b"\0") for r in range(3))
    words4444 = b"".join(struct.pack("<3H", 0xFF00, 0x80F0 | r, 0x000F).ljust(8, b"\0") for r in range(3))
    files["v5_24_3x3.bmp"] = bmp_variant(3, 3, 24, rows24, header_size=124, gap=b"\xAB" * 16)
    files["v4_24_3x3.bmp"] = bmp_variant(3, 3, 24, rows24, header_size=108)
    files["v5_8_colours5_3x3.bmp"] = bmp_variant(3, 3, 8, rows8, palette(5), header_size=124, colours_used=5)
    files["v3_8_offset0_3x3.bmp"] = bmp_variant(3, 3, 8, rows8, palette(5), colours_used=5, offset=0)
    files["os2v1_8_3x3.bmp"] = bmp_variant(
        3, 3, 8, rows8, b"".join(palette(5)[4 * k:4 * k + 3] for k in range(5)), header_size=12)
    files["os2v2_64_24_3x3.bmp"] = bmp_variant(3, 3, 24, rows24, header_size=64)
    files["os2v2_16_24_3x3.bmp"] = bmp_variant(3, 3, 24, rows24, header_size=16)
    files["topdown_24_3x3.bmp"] = bmp_variant(3, -3, 24, rows24)
    files["bitfields565_3x3.bmp"] = bmp_variant(3, 3, 16, words565, compression=3, masks=(0xF800, 0x07E0, 0x001F))
    files["bitfields555_v5_3x3.bmp"] = bmp_variant(3, -3, 16, words565, header_size=124, compression=3,
                                                   masks=(0x7C00, 0x03E0, 0x001F, 0x8000))
    files["bitfields4444_56_3x3.bmp"] = bmp_variant(3, 3, 16, words4444, header_size=56, compression=3,
                                                    masks=(0x0F00, 0x00F0, 0x000F, 0xF000))
    files["alphabitfields_3x3.bmp"] = bmp_variant(3, 3, 32, rows24.ljust(36, b"\0")[:36], compression=6,
                                                  masks=(0xFF000000, 0xFF0000, 0xFF00, 0xFF))
    files["bitfields101010_3x3.bmp"] = bmp_variant(3, 3, 32, rows24.ljust(36, b"\1")[:36], compression=3,
                                                   masks=(0x3FF00000, 0xFFC00, 0x3FF))
    for name, bits, data in rle_streams():
        files[f"{name}.bmp"] = bmp_variant(5, 4, bits, data, palette(1 << bits), compression=1 if bits == 8 else 2)
    files["rle8_topdown.bmp"] = bmp_variant(5, -4, 8, rle_streams()[0][2], palette(256), compression=1)
    return files


def rle_streams():
    """RLE data for 5 x 4 pictures, together using every escape: runs, end of line,
    delta, absolute runs with and without a pad byte, runs into the row's fill, end
    of bitmap, and data that stops once the picture is complete."""
    return [
        ("rle8_escapes", 8, bytes.fromhex("03 01 02 02 00 00 00 03 05 06 07 00 00 02 01 01 04 09 00 00 00 01")),
        ("rle8_fill_and_stop", 8, bytes.fromhex("08 01 00 00 00 04 01 02 03 04 00 00 05 03 00 00 05 04")),
        ("rle4_escapes", 4, bytes.fromhex("05 12 00 00 00 05 12 34 50 00 00 00 00 02 02 01 03 AB 00 01")),
        ("rle4_fill", 4, bytes.fromhex("08 77 00 00 00 08 12 34 56 78 00 00 00 00 00 01")),
    ]


def rle_files():
    """fuzz_rle inputs: width - 1 (2 bytes), height - 1, bit 0 RLE4 and the piece size."""
    files = {}
    for name, bits, data in rle_streams():
        for piece in (0, 3):
            files[f"{name}_piece{piece}"] = struct.pack("<HBB", 4, 3, (bits == 4) | piece << 1) + data
    return files


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, bits, colour_type, rows, interlace=0, extra=b""):
    """A PNG of the given rows (filter byte included), in one IDAT."""
    header = struct.pack(">IIBBBBB", width, height, bits, colour_type, 0, 0, interlace)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + extra +
            png_chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + png_chunk(b"IEND", b""))


def adam7(rows):
    """The seven passes' rows of an 8-bit grey picture, each with filter byte 0."""
    out = []
    for x0, y0, dx, dy in ((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
                           (0, 1, 1, 2)):
        for y in range(y0, len(rows), dy):
            pixels = rows[y][x0::dx]
            if pixels:
                out.append(b"\0" + pixels)
    return out


def gif(width, height, palette, indices, transparent=None):
    """A GIF87a/89a of one frame; the LZW stream uses codes of 9 bits with a clear
    code before every pixel, which any decoder reads and stays simple to write."""
    bits = 8
    clear, end = 1 << bits, (1 << bits) + 1
    codes = []
    for index in indices:
        codes += [clear, index]
    codes.append(end)
    stream, acc, n = bytearray(), 0, 0
    for code in codes:
        acc |= code << n
        n += 9
        while n >= 8:
            stream.append(acc & 0xFF)
            acc >>= 8
            n -= 8
    if n:
        stream.append(acc & 0xFF)
    blocks = b"".join(bytes((len(stream[i:i + 255]),)) + stream[i:i + 255] for i in range(0, len(stream), 255))
    table = b"".join(bytes(c) for c in palette).ljust(3 * 256, b"\0")
    control = b""
    if transparent is not None:
        control = b"\x21\xF9\x04\x01\x00\x00" + bytes((transparent,)) + b"\x00"
    return (b"GIF89a" + struct.pack("<HHBBB", width, height, 0xF7, 0, 0) + table + control +
            b"\x2C" + struct.pack("<HHHHB", 0, 0, width, height, 0) + bytes((bits,)) + blocks + b"\x00\x3B")


def picture_files():
    files = {}
    # PNG: RGB, RGBA, 1-bit grey, palette with tRNS, 16-bit RGB, interlaced.
    files["rgb_5x3.png"] = png(5, 3, 8, 2, [b"\0" + bytes(v for x in range(5) for v in (r * 40, x * 50, 255 - x))
                                            for r in range(3)])
    files["rgba_4x2.png"] = png(4, 2, 8, 6, [b"\1" + bytes((10, 20, 30, a) * 4) for a in (0, 255)])
    files["grey1_13x3.png"] = png(13, 3, 1, 0, [b"\0\xA5\x3C", b"\2\x00\x00", b"\0\xFF\x80"])
    files["palette_trns_6x2.png"] = png(6, 2, 4, 3, [b"\0\x01\x23\x45", b"\4\x00\x00\x00"],
                                        extra=png_chunk(b"PLTE", bytes(range(18))) + png_chunk(b"tRNS", b"\x00\x80"))
    files["rgb16_3x2.png"] = png(3, 2, 16, 2, [b"\0" + bytes(range(18)), b"\3" + bytes(range(18, 36))])
    files["interlaced_9x9.png"] = png(9, 9, 8, 0, adam7([bytes((x * 29 + y * 7) % 256 for x in range(9))
                                                        for y in range(9)]), interlace=1)
    # GIF: a frame with a transparent index.
    files["transparent_4x3.gif"] = gif(4, 3, [(255, 0, 0), (0, 255, 0), (0, 0, 255)],
                                       [0, 1, 2, 0, 0, 0, 1, 1, 2, 2, 2, 0], transparent=1)
    try:
        from PIL import Image
    except ImportError:
        print("Pillow not installed: no WebP and JPEG starting files")
        return files
    image = Image.new("RGB", (16, 8))
    image.putdata([((x * 16) % 256, (y * 32) % 256, (x * y * 7) % 256) for y in range(8) for x in range(16)])
    for name, options in (("lossless_16x8.webp", {"lossless": True}), ("lossy_16x8.webp", {"quality": 50}),
                          ("baseline_16x8.jpg", {"quality": 75}),
                          ("progressive_16x8.jpg", {"quality": 75, "progressive": True})):
        out = io.BytesIO()
        image.save(out, format="WEBP" if name.endswith("webp") else "JPEG", **options)
        files[name] = out.getvalue()
    out = io.BytesIO()
    image.convert("RGBA").save(out, format="WEBP", lossless=True)
    files["alpha_16x8.webp"] = out.getvalue()
    return files


def format_files():
    """Small pictures for the picture formats target (fuzz/corpus/formats): the ones of
    picture_files(), more colour types, depths and encodings of each format through
    Pillow, and pictures that declare far more than their bytes hold (a GIF screen of
    65535 x 65535 around one pixel, a PNG of 65535 x 65535 cut short)."""
    files = dict(picture_files())
    files["gif_screen_65535_frame_1x1.gif"] = (
        b"GIF89a" + struct.pack("<HHBBB", 65535, 65535, 0x80, 0, 0) + b"\xFF\0\0\0\0\xFF" +
        b"\x2C" + struct.pack("<HHHHB", 7, 9, 1, 1, 0) + b"\x02\x02\x44\x01\x00\x3B")
    files["png_65535x65535_cut.png"] = png(65535, 65535, 1, 0, [b"\0" + bytes(8192)] * 48)[:1800]
    try:
        from PIL import Image
    except ImportError:
        return files
    gradient = Image.new("RGB", (12, 7))
    gradient.putdata([((x * 21) % 256, (y * 36) % 256, (x * y * 11) % 256) for y in range(7) for x in range(12)])
    alpha = gradient.convert("RGBA")
    alpha.putalpha(Image.linear_gradient("L").resize((12, 7)))

    def save(name, image, fmt, **options):
        out = io.BytesIO()
        image.save(out, format=fmt, **options)
        files[name] = out.getvalue()

    # PNG: every colour type, small depths, 16 bits.
    save("grey8_12x7.png", gradient.convert("L"), "PNG")
    save("grey_alpha_12x7.png", alpha.convert("LA"), "PNG")
    save("palette_12x7.png", gradient.convert("P", palette=Image.ADAPTIVE, colors=6), "PNG")
    save("palette_2bit_12x7.png", gradient.convert("P", palette=Image.ADAPTIVE, colors=4), "PNG", bits=2)
    save("rgba_12x7.png", alpha, "PNG")
    save("grey16_12x7.png", gradient.convert("I").point(lambda v: v * 250), "PNG")
    save("bilevel_12x7.png", gradient.convert("1"), "PNG")
    # JPEG: grey, subsampled, full colour, progressive, restart markers, CMYK (refused).
    save("grey_12x7.jpg", gradient.convert("L"), "JPEG", quality=60)
    save("sub420_12x7.jpg", gradient, "JPEG", quality=60, subsampling=2)
    save("sub444_12x7.jpg", gradient, "JPEG", quality=90, subsampling=0)
    save("progressive_grey_12x7.jpg", gradient.convert("L"), "JPEG", progressive=True)
    save("optimized_12x7.jpg", gradient, "JPEG", optimize=True, quality=40)
    save("cmyk_12x7.jpg", gradient.convert("CMYK"), "JPEG")
    # GIF: interlaced, not, a transparent index, two frames (the first is read).
    save("interlaced_12x7.gif", gradient.convert("P", palette=Image.ADAPTIVE, colors=8), "GIF", interlace=True)
    save("plain_12x7.gif", gradient.convert("P", palette=Image.ADAPTIVE, colors=8), "GIF", interlace=False)
    save("transparent_12x7.gif", gradient.convert("P", palette=Image.ADAPTIVE, colors=8), "GIF", transparency=2)
    frames = [gradient.convert("P", palette=Image.ADAPTIVE, colors=4), gradient.rotate(180).convert("P")]
    out = io.BytesIO()
    frames[0].save(out, format="GIF", save_all=True, append_images=frames[1:], duration=10)
    files["two_frames_12x7.gif"] = out.getvalue()
    # WebP: lossy with alpha, lossless with alpha, an animation (refused).
    save("lossy_alpha_12x7.webp", alpha, "WEBP", quality=30)
    save("lossless_alpha_12x7.webp", alpha, "WEBP", lossless=True)
    out = io.BytesIO()
    gradient.save(out, format="WEBP", save_all=True, append_images=[gradient.rotate(180)], duration=10, lossless=True)
    files["animated_12x7.webp"] = out.getvalue()
    return files


def zrv(width, height, runs, reserved=0, flags=7):
    body = b"".join(struct.pack("<BH", count, value) for count, value in runs)
    return struct.pack("<2sIHHHH", b"MP", len(runs), width, height, reserved, flags) + body


def zrv_files():
    return {
        "red_blue_2x1.zrv": zrv(2, 1, [(1, 0xF800), (1, 0x001F)]),
        "empty_5x3.zrv": zrv(5, 3, [], reserved=1, flags=6),
        "top_down_1x3.zrv": zrv(1, 3, [(1, 0xF800), (1, 0x07E0), (1, 0x001F)], flags=6),
        "count0_surplus_2x2.zrv": zrv(2, 2, [(0, 0x1234), (3, 0xF800), (1, 0x001F), (9, 0xFFFF)]),
        "long_runs_300x2.zrv": zrv(300, 2, [(255, 0x07E0), (45, 0x07E0), (255, 0xFFFF), (45, 0)]),
        "odd_widths_3x5.zrv": zrv(3, 5, [(2, 0x1111), (4, 0x2222), (6, 0x3333), (3, 0x4444)]),
    }


def small_runs(count, seed, pick):
    """`count` runs whose counts `pick` chooses from a number in 0..99, with values of
    a fixed sequence of its own (no library's random numbers: the same bytes on every
    Python)."""
    runs, state = [], seed
    for _ in range(count):
        state = (state * 1103515245 + 12345) % (1 << 31)
        runs.append((pick(state % 100), (state >> 8) & 0xFFFF))
    return runs


def decode_files():
    """Seeds for the ZRV decoder (fuzz/corpus/decode): runs of counts 1 to 4, which
    random bytes almost never give 8 of in a row, so that the fuzzer reaches the
    kernels that take 4 or 8 such runs at once and the row ends they stop at."""
    plasma = lambda n: 1 if n < 85 else 2 + n % 3                  # mostly 1s, some 2 to 4
    long_halves = lambda n: 3 + n % 2 if n < 80 else 1 + n % 4     # 3s and 4s: 4 runs past 10 pixels
    return {
        "small_runs_37x30.zrv": zrv(37, 30, small_runs(900, 7, plasma)),
        "threes_fours_top_down_45x20.zrv": zrv(45, 20, small_runs(300, 11, long_halves), flags=6),
    }


def pixbuf_files():
    """ZRV files for the picture loader, each followed by the three bytes that the
    fuzzer reads from the end of its input: piece size, and the width and height to
    ask for (0: full size). Bytes behind the runs are ignored by the loader itself."""
    files = {}
    for (name, data), control in zip(sorted(zrv_files().items()),
                                     [(0, 0, 0), (7, 1, 1), (1, 2, 1), (3, 100, 1), (64, 2, 2), (5, 0, 0)]):
        files[name] = data + bytes(control)
    files["huge_65535x65535_at_16x16.zrv"] = zrv(65535, 65535, [(255, 0xF800), (255, 0x001F)], flags=6) + bytes((9, 16, 16))
    return files


def write_all(folder, files):
    path = os.path.join(HERE, folder)
    os.makedirs(path, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(path, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    pictures = os.path.join("..", "tests", "pictures")
    write_all(pictures, bmp_files())
    write_all(pictures, picture_files())
    write_all(pictures, zrv_files())
    write_all("corpus/decode", decode_files())
    write_all("corpus/pixbuf", pixbuf_files())
    write_all("corpus/rle", rle_files())
    write_all("corpus/formats", format_files())
