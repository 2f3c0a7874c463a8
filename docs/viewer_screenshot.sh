#!/usr/bin/env bash
# Takes docs/viewer-zrv.png: Eye of GNOME (eog), the image viewer of Debian's GNOME
# desktop, showing a .zrv file through the installed GdkPixbuf module. Installs the build into a scratch prefix
# (cmake --install, its loaders.cache there through GDK_PIXBUF_MODULE_FILE, so the
# system's stays as it is) and runs the viewer on a private virtual display with the
# xfwm4 window manager, which draws the window frame.
#
# Usage: docs/viewer_screenshot.sh [build folder, default build]
# Needs: eog, Xvfb, xfwm4, dbus-run-session (package dbus), xdotool, ImageMagick.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build}")
for tool in eog Xvfb xfwm4 dbus-run-session xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "viewer_screenshot: $tool is missing" >&2; exit 1; }
done
[ -x "$build/cli/zrv" ] || { echo "viewer_screenshot: no $build/cli/zrv (build first)" >&2; exit 1; }

# shellcheck source=docs/virtual_desktop.sh
source "$here/virtual_desktop.sh"

export GDK_PIXBUF_MODULE_FILE="$work/prefix/loaders.cache"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
export XDG_DATA_DIRS="$work/prefix/share:/usr/share"

# ImageMagick's built-in 640 x 480 logo as a 24-bit BMP, then as ZRV.
mkdir -p "$work/Pictures"
convert logo: -type TrueColor "BMP3:$work/Pictures/wizard.bmp"
"$build/cli/zrv" encode -q "$work/Pictures/wizard.bmp"
rm "$work/Pictures/wizard.bmp"

start_desktop :94

(cd "$work" && HOME="$work" GSETTINGS_BACKEND=memory exec eog "$work/Pictures/wizard.zrv") >/dev/null 2>&1 &
pids+=($!)
viewer=$(timeout 20 xdotool search --sync --onlyvisible --name 'wizard\.zrv' | head -n 1)
xdotool windowsize --sync "$viewer" 760 620
xdotool windowmove --sync "$viewer" 20 20
xdotool mousemove 0 0
sleep 2
import -frame -window "$viewer" "$here/viewer-zrv.png"
echo "viewer_screenshot: $here/viewer-zrv.png"
