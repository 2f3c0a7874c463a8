#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing, benchmarking and running
# Vorlix need. Idempotent: when everything is installed already it does nothing.
#   install-deps.sh           the native build, its tests, benchmarks and fuzzing
#   install-deps.sh windows   also the Windows cross build and Wine to test it
#   install-deps.sh device    also the device decoder's builds: Cortex-M0, and 32-bit
#                             ARM and s390x run under qemu-user
#   install-deps.sh deb       also building the Debian packages and checking them
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config
  # codec and command-line converter
  libgtest-dev libgmock-dev libcli11-dev
  # reading PNG, JPEG, GIF and WebP, writing PNG (the input layer)
  libpng-dev libjpeg62-turbo-dev libgif-dev libwebp-dev zlib1g-dev
  # desktop program
  libwxgtk3.2-dev libgtk-3-dev wx-common xdg-utils libglib2.0-bin desktop-file-utils shared-mime-info
  # GdkPixbuf loader module and its tests (GdkPixbuf from Python, the thumbnailer)
  libgdk-pixbuf-2.0-dev python3-gi gir1.2-gdkpixbuf-2.0 libgdk-pixbuf2.0-bin
  # GUI tests under a virtual display
  xvfb xauth x11-utils xdotool xclip fonts-dejavu-core
  # interoperability tests with other BMP readers and writers (GdkPixbuf: above)
  imagemagick python3-pil
  # manual pages and their checks, shell completion and its tests
  scdoc man-db bash-completion zsh fish
  # benchmarks and fuzzing
  libbenchmark-dev libqoi-dev hyperfine time clang-14 libclang-rt-14-dev
)
if [ "${1:-}" = windows ]; then
  packages+=(
    # Windows cross build: MinGW-w64 with posix threads; GoogleTest built from the
    # sources of googletest; CLI11 is header-only
    g++-mingw-w64-x86-64-posix googletest
    # its tests, run under Wine (64-bit only)
    wine wine64
    # the installer and the zip (make windows-dist), and the zip's check
    nsis zip unzip
  )
fi
if [ "${1:-}" = device ]; then
  packages+=(
    # the microcontroller build and its size
    gcc-arm-none-eabi libnewlib-arm-none-eabi binutils-arm-none-eabi
    # static test programs for a 32-bit ARM and a big-endian CPU, and qemu to run them
    gcc-arm-linux-gnueabihf g++-arm-linux-gnueabihf libc6-dev-armhf-cross
    gcc-s390x-linux-gnu g++-s390x-linux-gnu libc6-dev-s390x-cross qemu-user
  )
fi

if [ "${1:-}" = deb ]; then
  packages+=(
    # building the packages (the build itself needs the packages above)
    debhelper dpkg-dev
    # checking them: lintian, hardening-check (devscripts), the AppStream entry
    lintian devscripts appstream
  )
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
