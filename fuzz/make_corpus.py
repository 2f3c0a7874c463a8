#!/usr/bin/env python3
"""Writes the fuzzers' starting corpus: small valid BMP files of every accepted depth
(fuzz/corpus/encode) and small ZRV files (fuzz/corpus/decode, and for the picture loader
fuzz/corpus/pixbuf).

Standard library only. Run it again after changing it and commit the files:
    python3 fuzz/make_corpus.py
"""
import os
import struct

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
    path = os.path.join(HERE, "corpus", folder)
    os.makedirs(path, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(path, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    write_all("encode", bmp_files())
    write_all("decode", zrv_files())
    write_all("pixbuf", pixbuf_files())
