#!/usr/bin/env bash
# make test-device: the device decoder (device/zrv_device.h) where it is meant to run.
#   1. Built for a Cortex-M0 with Debian's arm-none-eabi-gcc: its code size, at most
#      1 KiB, and no symbol it needs from elsewhere (no libc, no division helper).
#   2. Test pictures: every picture of the fuzz corpus that zrv converts (PNG, JPEG,
#      GIF, WebP; BMPs the test program encodes itself) and a few made by ImageMagick.
#   3. The test program on this machine, the decoder compiled as C and as C++.
#   4. The same, cross-built statically for 32-bit ARM and for s390x (big-endian) and
#      run under qemu-user: byte order proven, not assumed.
# Argument: the native build folder, with zrv and the device test programs built.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
out=build-device
mkdir -p "$out"

echo "== Cortex-M0"
m0_flags=(-std=c99 -Wall -Wextra -Wpedantic -Werror -mcpu=cortex-m0 -mthumb -Os -ffreestanding -I.)
arm-none-eabi-gcc "${m0_flags[@]}" -c tests/device/device_impl.c -o "$out/zrv_device_m0.o"
arm-none-eabi-size "$out/zrv_device_m0.o"
undefined=$(arm-none-eabi-nm -u "$out/zrv_device_m0.o")
if [ -n "$undefined" ]; then
  echo "the decoder needs symbols from elsewhere on the device:" >&2
  echo "$undefined" >&2
  exit 1
fi
code=$(arm-none-eabi-size "$out/zrv_device_m0.o" | awk 'NR == 2 { print $1 + $2 }')
echo "Cortex-M0 code and data: $code bytes (limit 1024)"
if [ "$code" -gt 1024 ]; then
  echo "the device decoder outgrew 1 KiB on a Cortex-M0" >&2
  exit 1
fi

echo "== test pictures"
pictures=$out/pictures
rm -rf "$pictures"
mkdir -p "$pictures"
for source in fuzz/corpus/encode/* tests/pictures/*; do
  [ "$(head -c 2 "$source" | tr -d '\0')" = BM ] && continue
  "$build/cli/zrv" encode -q -o "$pictures/$(basename "$source").zrv" "$source" 2>/dev/null || true
done
magick=$out/magick
rm -rf "$magick"
mkdir -p "$magick"
convert logo: "$magick/logo.png"
convert rose: "BMP3:$magick/rose.bmp"
convert -size 320x200 gradient:navy-orange "$magick/gradient.png"
convert -seed 7 -size 199x101 plasma:fractal "$magick/plasma.png"
convert -size 257x3 xc:white -fill red -draw 'point 256,1' "$magick/wide.gif"
for source in "$magick"/*; do
  "$build/cli/zrv" encode -q -o "$pictures/$(basename "$source").zrv" "$source"
done
echo "$(ls "$pictures" | wc -l) pictures converted to ZRV"
inputs=(fuzz/corpus/decode fuzz/corpus/pixbuf fuzz/corpus/encode tests/pictures tests/data/crashers tests/data/writers
        "$magick/rose.bmp" "$pictures")

echo "== $(uname -m)"
for flavour in c cxx; do
  "$build/tests/device/device_test_$flavour" "${inputs[@]}"
done

for target in arm-linux-gnueabihf s390x-linux-gnu; do
  echo "== $target under qemu-user"
  cross=$out/$target
  cmake -S . -B "$cross" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR="${target%%-*}" \
    -DCMAKE_C_COMPILER="$target-gcc" -DCMAKE_CXX_COMPILER="$target-g++" -DCMAKE_EXE_LINKER_FLAGS=-static \
    -DVORLIX_TESTS=OFF -DVORLIX_DEVICE_TESTS=ON -DVORLIX_CLI=OFF -DVORLIX_APP=OFF \
    -DVORLIX_PICTURE_FORMATS=OFF -DVORLIX_PIXBUF_MODULE=OFF >"$cross.configure.log"
  cmake --build "$cross" --target device_test_c device_test_cxx -j 2 >"$cross.build.log" || {
    tail -n 40 "$cross.build.log"
    exit 1
  }
  case $target in
    arm-*) qemu=qemu-arm ;;
    s390x-*) qemu=qemu-s390x ;;
  esac
  for flavour in c cxx; do
    "$qemu" "$cross/tests/device/device_test_$flavour" "${inputs[@]}"
  done
done
