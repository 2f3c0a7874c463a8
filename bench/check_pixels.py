#!/usr/bin/env python3
"""Checks zrv's whole-process results against the source picture, read here on its
own: the ZRV file that `zrv encode` wrote holds the source's pixels cut to 5/6/5 bits,
and the BMP that `zrv decode` wrote holds those pixels with the low bits 0. A fault
that both directions share (a row flipped on the way in and out, a channel swapped
both ways) passes a round trip but not this.

    check_pixels.py SOURCE.bmp ENCODED.zrv DECODED.bmp

Reads uncompressed 24-bit BMPs (rows bottom-up or top-down) a row at a time, so any
size goes in little memory. Exit status 0 when all agree, 1 with the first
difference otherwise.
"""
import re
import struct
import sys

CUT5 = bytes(b & 0xF8 for b in range(256))
CUT6 = bytes(b & 0xFC for b in range(256))
# A pixel value's bytes, low then high, to its channels (low bits 0): blue from the low
# byte, red from the high one, green from both.
BLUE_OF_LOW = bytes((b & 0x1F) << 3 for b in range(256))
GREEN_OF_LOW = bytes((b >> 5) << 2 for b in range(256))
GREEN_OF_HIGH = bytes((b & 7) << 5 for b in range(256))


class Mismatch(Exception):
    pass


def expand(runs):
    """Runs (count, value low byte, value high byte) to B, G, R bytes. Each run's pixel
    is made a channel at a time for all runs at once; runs of other than one pixel are
    then repeated one by one."""
    n = len(runs) // 3
    counts, low, high = runs[0::3], runs[1::3], runs[2::3]
    green = (int.from_bytes(low.translate(GREEN_OF_LOW), "little") |
             int.from_bytes(high.translate(GREEN_OF_HIGH), "little")).to_bytes(n, "little")
    pixels = bytearray(3 * n)
    pixels[0::3] = low.translate(BLUE_OF_LOW)
    pixels[1::3] = green
    pixels[2::3] = high.translate(CUT5)
    out = bytearray()
    start = 0
    for other in re.finditer(rb"[^\x01]", counts):
        i = other.start()
        out += pixels[3 * start:3 * i]
        out += pixels[3 * i:3 * i + 3] * counts[i]
        start = i + 1
    out += pixels[3 * start:]
    return out


def bmp_rows(path):
    """(width, height, rows): the rows of a 24-bit BMP as B, G, R bytes, bottom row first."""
    f = open(path, "rb")
    header = f.read(54)
    if len(header) < 54 or header[:2] != b"BM":
        raise Mismatch(f"{path}: not a BMP file")
    offset, = struct.unpack_from("<I", header, 10)
    width, height, _, bits, compression = struct.unpack_from("<iiHHI", header, 18)
    if bits != 24 or compression != 0 or width < 0:
        raise Mismatch(f"{path}: not an uncompressed 24-bit BMP ({bits} bits, compression {compression})")
    top_down = height < 0
    height = abs(height)
    stride = (width * 3 + 3) // 4 * 4

    def rows():
        with f:
            for y in range(height):
                stored = height - 1 - y if top_down else y
                f.seek(offset + stored * stride)
                row = f.read(width * 3)
                if len(row) != width * 3:
                    raise Mismatch(f"{path}: ends in row {stored}")
                yield row
    return width, height, rows()


def zrv_rows(path):
    """(width, height, rows): the runs of a ZRV file expanded to B, G, R bytes with the
    low bits 0, bottom row first."""
    f = open(path, "rb")
    header = f.read(14)
    if len(header) < 14 or header[:2] != b"MP":
        raise Mismatch(f"{path}: not a ZRV file")
    run_count, width, height, _, flags = struct.unpack_from("<IHHHH", header, 2)

    def rows():
        pending = bytearray()
        left = run_count
        row_bytes = width * 3
        with f:
            while left:
                chunk = f.read(3 * min(left, 1 << 14))
                if len(chunk) % 3 or not chunk:
                    raise Mismatch(f"{path}: runs cut short")
                left -= len(chunk) // 3
                pending += expand(chunk)
                used = 0
                while row_bytes and len(pending) - used >= row_bytes:
                    yield bytes(pending[used:used + row_bytes])
                    used += row_bytes
                del pending[:used]
        if pending:
            raise Mismatch(f"{path}: runs cover more than {width} x {height} pixels")

    if not flags & 1:
        all_rows = list(rows())
        return width, height, iter(reversed(all_rows))
    return width, height, rows()


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    source, encoded, decoded = sys.argv[1:]
    try:
        width, height, want = bmp_rows(source)
        readings = [(encoded, zrv_rows(encoded)), (decoded, bmp_rows(decoded))]
        for path, (w, h, _) in readings:
            if (w, h) != (width, height):
                raise Mismatch(f"{path}: {w} x {h}, the source is {width} x {height}")
        got = [rows for _, (_, _, rows) in readings]
        y = -1
        for y, row in enumerate(want):
            cut = (row[0::3].translate(CUT5), row[1::3].translate(CUT6), row[2::3].translate(CUT5))
            for (path, _), rows in zip(readings, got):
                other = next(rows, None)
                if other is None:
                    raise Mismatch(f"{path}: row {y} from the bottom is missing")
                for channel, name in enumerate(("blue", "green", "red")):
                    if other[channel::3] != cut[channel]:
                        x = next(i for i, (a, b) in enumerate(zip(other[channel::3], cut[channel])) if a != b)
                        raise Mismatch(f"{path}: {name} of pixel ({x}, {y} from the bottom) is "
                                       f"{other[channel::3][x]}, expected {cut[channel][x]}")
        for (path, _), rows in zip(readings, got):
            if next(rows, None) is not None:
                raise Mismatch(f"{path}: more rows than the source's {y + 1}")
    except Mismatch as mismatch:
        print(f"check_pixels: {mismatch}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
