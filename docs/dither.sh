#!/usr/bin/env bash
# Makes docs/dither.png: a dark gradient (ImageMagick's gradient:) through zrv without
# and with --dither, decoded back to PNG and scaled up 3 times (each pixel a 3 x 3
# block) so that the bands of the plain cut to 5/6/5 bits are plain to see; prints the
# size of each ZRV file.
# Usage: docs/dither.sh [path/to/zrv]   (default build/cli/zrv)
set -euo pipefail
cd "$(dirname "$0")/.."
zrv=${1:-build/cli/zrv}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert -size 40x240 gradient:'#1c2a48-#3a5a8a' -rotate -90 -type TrueColor "$work/gradient.png"
for kind in plain dither; do
    option=()
    [ "$kind" = dither ] && option=(--dither)
    "$zrv" encode -q "${option[@]}" -o "$work/$kind.zrv" "$work/gradient.png"
    "$zrv" decode -q --to png -o "$work/$kind.png" "$work/$kind.zrv"
    echo "$kind: $(stat -c %s "$work/$kind.zrv") bytes"
done
convert "$work/plain.png" "$work/dither.png" -scale 300% -background white -splice 0x8 -append \
    -chop 0x8 -strip docs/dither.png
echo "docs/dither.png"
