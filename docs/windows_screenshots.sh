#!/usr/bin/env bash
# Takes the screenshots of Vorlix.exe under Wine in docs/: the main dialog, a result
# message, an error with its reason and the about box. Wine draws the Windows frames
# and title bars itself in a virtual desktop (explorer /desktop), which is captured
# whole; keys sent to it reach the active window inside.
#
# Usage: docs/windows_screenshots.sh [Vorlix.exe [window_text.exe]]
#        (default build-windows/win32/Vorlix.exe and build-windows/tests/window_text.exe)
# Needs: wine, Xvfb, xdotool, ImageMagick's import. Uses its own Wine prefix.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
vorlix=$(realpath "${1:-$here/../build-windows/win32/Vorlix.exe}")
window_text=$(realpath "${2:-$here/../build-windows/tests/window_text.exe}")
for tool in wine Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "windows_screenshots: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  wineserver -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
wineboot -i >/dev/null 2>&1

# The pictures on drive C:, so that the messages show short Windows paths.
mkdir -p "$WINEPREFIX/drive_c/Bilder" "$work/bin"
ln -s "$WINEPREFIX/drive_c/Bilder" "$work/Bilder"
cp "$vorlix" "$work/bin/Vorlix.exe"
cp "$window_text" "$work/bin/window_text.exe"
printf '%b' \
  '\x42\x4d\x3a\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00\x00\x00' \
  '\x01\x00\x00\x00\x01\x00\x00\x00\x01\x00\x18\x00\x00\x00\x00\x00\x04\x00\x00\x00' \
  '\x13\x0b\x00\x00\x13\x0b\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xff\x00\x00\x00' \
  >"$work/Bilder/photo.bmp"
printf 'BM\x46\x00\x00\x00' >"$work/Bilder/cut.bmp"  # a BMP that ends in its header

# Each picture from a fresh start in a small virtual desktop: the dialog, then the
# message of a file named on the command line. Keys and clicks from X don't reach the
# windows inside a virtual desktop under a bare Xvfb, so nothing is typed: the about
# box is opened by posting the window menu's command (window_text.exe, started in the
# same desktop, which is where it finds the dialog).
shoot() {  # shoot FILE ARGUMENTS...: starts Vorlix.exe with them, captures the desktop
  local file=$1 desktop
  shift
  wine explorer /desktop=Vorlix,560x300 "$(winepath -w "$work/bin/Vorlix.exe")" "$@" >/dev/null 2>&1 &
  desktop=$(timeout 30 xdotool search --sync --onlyvisible --name "^Vorlix - Wine desktop\$" | head -n 1)
  sleep 8
  if [ -n "${before_shot:-}" ]; then
    $before_shot
    sleep 4
  fi
  import -window "$desktop" "$here/$file"
  echo "windows_screenshots: $here/$file"
  wineserver -k
  wineserver -w
}
shoot windows-main-dialog.png
shoot windows-result-message.png "C:\\Bilder\\photo.bmp"
shoot windows-error-message.png "C:\\Bilder\\cut.bmp"
open_about() {  # the window menu's "&Info über Vorlix..." (IDM_ABOUTBOX)
  wine explorer /desktop=Vorlix,560x300 "$(winepath -w "$work/bin/window_text.exe")" --syscommand 16 \
    "Convert BMP to ZRV" >/dev/null 2>&1
}
before_shot=open_about shoot windows-about-box.png
