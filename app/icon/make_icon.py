#!/usr/bin/python3
"""Draws the Vorlix icon: a ring in rainbow colours over a grey shadow.

Writes, into the folder given (default: this script's folder):
  vorlix.ico      nine images, 48/32/16 px at 4, 8 and 24 bits per pixel, in that
                  order, each an uncompressed bitmap of double height followed by its
                  one-bit transparency mask, as icon resources are stored;
  vorlix-16.png, vorlix-32.png, vorlix-48.png
                  the same picture with a smooth alpha channel, for the window icons,
                  the about box and the desktop's icon theme;
  vorlix-64.png   the about box's 32 px picture on a screen scaled by 2 (GDK_SCALE=2).

Needs Pillow (Debian: python3-pil). The output is deterministic: running the script
again reproduces the committed files byte for byte.
"""

import colorsys
import io
import math
import os
import struct
import sys

from PIL import Image

SIZES = (48, 32, 16)
LARGE_SIZES = (64,)  # PNG only: not in the icon file
SUBSAMPLES = 8  # per axis: 64 samples per pixel smooth the ring's edges

# Geometry as fractions of the icon's side.
RING_CENTRE = 0.46      # the ring sits up and left, leaving room for its shadow
RING_OUTER = 0.40
RING_INNER = 0.22
SHADOW_OFFSET = 0.07    # the shadow falls down and to the right
SHADOW_GREY = (128, 128, 128)
HUE_START = 0.0         # red at the top, then clockwise through yellow, green, blue

# The standard 16-colour palette of 4-bit icons.
VGA_PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]


def ring_colour(dx, dy):
    """Rainbow colour at a point of the ring, by its angle around the centre."""
    angle = math.atan2(dx, -dy)  # 0 at the top, growing clockwise
    hue = (HUE_START + angle / (2 * math.pi)) % 1.0
    r, g, b = colorsys.hsv_to_rgb(hue, 1.0, 1.0)
    return (r * 255, g * 255, b * 255)


def in_ring(dx, dy, size):
    d = math.hypot(dx, dy)
    return RING_INNER * size <= d <= RING_OUTER * size


def render(size):
    """RGBA picture at `size` pixels, smoothed by supersampling."""
    image = Image.new("RGBA", (size, size))
    centre = RING_CENTRE * size
    shadow = centre + SHADOW_OFFSET * size
    step = 1.0 / SUBSAMPLES
    for y in range(size):
        for x in range(size):
            acc = [0.0, 0.0, 0.0]
            covered = 0
            for sy in range(SUBSAMPLES):
                py = y + (sy + 0.5) * step
                for sx in range(SUBSAMPLES):
                    px = x + (sx + 0.5) * step
                    if in_ring(px - centre, py - centre, size):
                        colour = ring_colour(px - centre, py - centre)
                    elif in_ring(px - shadow, py - shadow, size):
                        colour = SHADOW_GREY
                    else:
                        continue
                    covered += 1
                    for i in range(3):
                        acc[i] += colour[i]
            if covered:
                rgb = tuple(int(round(c / covered)) for c in acc)
                alpha = int(round(255 * covered / (SUBSAMPLES * SUBSAMPLES)))
                image.putpixel((x, y), rgb + (alpha,))
    return image


def opaque_mask(image):
    """True where an icon pixel is drawn, False where it is transparent."""
    return [[image.getpixel((x, y))[3] >= 128 for x in range(image.width)]
            for y in range(image.height)]


def nearest(palette, rgb):
    return min(range(len(palette)),
               key=lambda i: sum((palette[i][c] - rgb[c]) ** 2 for c in range(3)))


def adaptive_palette(image, mask, colours):
    """Up to `colours` colours chosen for the opaque pixels, black first."""
    opaque = Image.new("RGB", image.size, (0, 0, 0))
    for y in range(image.height):
        for x in range(image.width):
            if mask[y][x]:
                opaque.putpixel((x, y), image.getpixel((x, y))[:3])
    quantized = opaque.quantize(colors=colours - 1, method=Image.Quantize.MEDIANCUT,
                                dither=Image.Dither.NONE)
    flat = quantized.getpalette()[:3 * (colours - 1)]
    palette = [(0, 0, 0)] + [tuple(flat[i:i + 3]) for i in range(0, len(flat), 3)]
    return palette + [(0, 0, 0)] * (colours - len(palette))


def row_stride(width, bits):
    return (width * bits + 31) // 32 * 4


def icon_image(image, bits):
    """One icon image: BITMAPINFOHEADER, palette, colour rows, mask rows (bottom up)."""
    size = image.width
    mask = opaque_mask(image)
    palette = []
    if bits == 4:
        palette = VGA_PALETTE
    elif bits == 8:
        palette = adaptive_palette(image, mask, 256)

    colour_rows = []
    for y in reversed(range(size)):
        row = bytearray()
        indices = []
        for x in range(size):
            rgb = image.getpixel((x, y))[:3] if mask[y][x] else (0, 0, 0)
            if bits == 24:
                row += bytes((rgb[2], rgb[1], rgb[0]))
            else:
                indices.append(nearest(palette, rgb) if mask[y][x] else 0)
        if bits == 4:
            for i in range(0, size, 2):
                row.append(indices[i] << 4 | indices[i + 1])
        elif bits == 8:
            row += bytes(indices)
        row += bytes(row_stride(size, bits) - len(row))
        colour_rows.append(bytes(row))

    mask_rows = []
    for y in reversed(range(size)):
        row = bytearray(row_stride(size, 1))
        for x in range(size):
            if not mask[y][x]:
                row[x // 8] |= 0x80 >> (x % 8)
        mask_rows.append(bytes(row))

    colour_bytes = b"".join(colour_rows)
    mask_bytes = b"".join(mask_rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, bits, 0,
                         len(colour_bytes) + len(mask_bytes), 0, 0, len(palette), 0)
    palette_bytes = b"".join(bytes((b, g, r, 0)) for (r, g, b) in palette)
    return header + palette_bytes + colour_bytes + mask_bytes


def ico_file(pictures):
    """The .ico container: directory of nine entries, then the images."""
    entries = [(size, bits, icon_image(pictures[size], bits))
               for bits in (4, 8, 24) for size in SIZES]
    out = bytearray(struct.pack("<HHH", 0, 1, len(entries)))
    offset = 6 + 16 * len(entries)
    for size, bits, data in entries:
        colour_count = 16 if bits == 4 else 0
        out += struct.pack("<BBBBHHII", size, size, colour_count, 0, 1, bits,
                           len(data), offset)
        offset += len(data)
    for _, _, data in entries:
        out += data
    return bytes(out)


def png_bytes(image):
    buffer = io.BytesIO()
    image.save(buffer, format="PNG", optimize=True)
    return buffer.getvalue()


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(folder, exist_ok=True)
    pictures = {size: render(size) for size in SIZES}
    with open(os.path.join(folder, "vorlix.ico"), "wb") as f:
        f.write(ico_file(pictures))
    pictures.update({size: render(size) for size in LARGE_SIZES})
    for size in SIZES + LARGE_SIZES:
        with open(os.path.join(folder, "vorlix-%d.png" % size), "wb") as f:
            f.write(png_bytes(pictures[size]))


if __name__ == "__main__":
    main()
