#!/usr/bin/env bash
# Makes docs/wrong-byte-order.png: ImageMagick's rose through zrv as raw RGB565, shown
# once as a panel shows it with the byte order it expects, once with the bytes
# swapped (what a panel fed the other order shows).
# Usage: docs/byte_order.sh [path/to/zrv]   (default build/cli/zrv)
set -euo pipefail
cd "$(dirname "$0")/.."
zrv=${1:-build/cli/zrv}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert rose: -resize 200% "$work/rose.png"
"$zrv" encode -q -o "$work/rose.zrv" "$work/rose.png"
"$zrv" decode -q --to rgb565 -o "$work/little.bin" "$work/rose.zrv"
width=$(identify -format %w "$work/rose.png")
height=$(identify -format %h "$work/rose.png")
# Debian's python3, which has python3-pil (a python3 earlier on PATH may lack it).
/usr/bin/python3 - "$work/little.bin" "$width" "$height" docs/wrong-byte-order.png <<'PY'
import struct, sys
from PIL import Image
raw, width, height, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
data = open(raw, "rb").read()
def picture(swapped):
    image = Image.new("RGB", (width, height))
    fmt = ">" if swapped else "<"
    words = struct.unpack(fmt + "%dH" % (width * height), data)
    image.putdata([((v >> 11) << 3, ((v >> 5) & 63) << 2, (v & 31) << 3) for v in words])
    return image
both = Image.new("RGB", (2 * width + 8, height), (255, 255, 255))
both.paste(picture(False), (0, 0))
both.paste(picture(True), (width + 8, 0))
both.save(out, optimize=True)
PY
echo "docs/wrong-byte-order.png"
