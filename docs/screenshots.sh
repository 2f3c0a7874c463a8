#!/usr/bin/env bash
# Takes the screenshots of the desktop program in docs/: the main dialog, the about
# box, a result message, the question before an existing file is replaced, an error
# with its reason, and the message for many files, each with its window frame. Runs the program on a private
# virtual display with the xfwm4 window manager, so that the frames and title bars are
# drawn (without a window manager X draws none).
#
# Also the question for one of several files, the message for a damaged ZRV file and
# the help window.
#
# Usage: docs/screenshots.sh [path of the Vorlix executable, default build/app/Vorlix]
# Needs: Xvfb, xfwm4, dbus-run-session (package dbus), xdotool, xclip, ImageMagick's
# import.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
vorlix=${1:-$here/../build/app/Vorlix}
for tool in Xvfb xfwm4 dbus-run-session xdotool xclip import; do
  command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing" >&2; exit 1; }
done
[ -x "$vorlix" ] || { echo "screenshots: no program at $vorlix (build first)" >&2; exit 1; }
vorlix=$(realpath "$vorlix")

# shellcheck source=docs/virtual_desktop.sh
source "$here/virtual_desktop.sh"
start_desktop "${SCREENSHOT_DISPLAY:-:93}"  # another display with SCREENSHOT_DISPLAY=:N

# The window of that title. xdotool gives up with BadWindow when a window goes while
# it searches (a chooser closing): then it searches again.
window() {
  local id
  for _ in 1 2 3 4 5; do
    id=$(timeout 10 xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1) || true
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.3
  done
  echo "screenshots: no window \"$1\"" >&2
  return 1
}
shoot() {
  xdotool mousemove 0 0
  sleep 0.5
  import -frame -window "$1" "$here/$2"
  echo "screenshots: $here/$2"
}

# A picture to convert, for the result message.
mkdir -p "$work/Pictures"
printf '%b' \
  '\x42\x4d\x3a\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00\x00\x00' \
  '\x01\x00\x00\x00\x01\x00\x00\x00\x01\x00\x18\x00\x00\x00\x00\x00\x04\x00\x00\x00' \
  '\x13\x0b\x00\x00\x13\x0b\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xff\x00\x00\x00' \
  >"$work/Pictures/photo.bmp"

(cd "$work" && HOME="$work" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 exec "$vorlix") &
pids+=($!)

main=$(window "Convert BMP to ZRV")
xdotool windowactivate --sync "$main"
shoot "$main" main-dialog.png

xdotool key shift+F10
sleep 0.5
xdotool key i
about=$(window "Info .+ber Vorlix")
shoot "$about" about-box.png
xdotool key Escape
sleep 0.5

# Presses a button's key in the main dialog, types the path into the chooser that
# opens (through the clipboard, as a user pastes it) and waits for the message box,
# whose window it leaves in `message`.
convert_with() {  # key, chooser title, path
  printf '%s' "$3" | xclip -selection clipboard -i -quiet >/dev/null 2>&1 &
  pids+=($!)
  xdotool windowactivate --sync "$main" key "$1"
  local chooser
  chooser=$(window "$2")
  xdotool windowactivate --sync "$chooser" key ctrl+l
  sleep 0.3
  xdotool key ctrl+v
  sleep 1
  xdotool key Return
  message=$(window "Vorlix")
}

convert_with alt+b "Source BMP To ZRV:" "$work/Pictures/photo.bmp"
shoot "$message" result-message.png
xdotool key Return
sleep 0.5

# The same conversion again: photo.zrv exists now, so the question comes first.
convert_with alt+b "Source BMP To ZRV:" "$work/Pictures/photo.bmp"
shoot "$message" replace-question.png
xdotool key Escape
sleep 0.5

# A text file named like a ZRV file: the error names the output and the reason.
echo "Shopping list: milk, bread" >"$work/Pictures/notes.zrv"
convert_with alt+v "Source ZRV To BMP:" "$work/Pictures/notes.zrv"
shoot "$message" error-message.png
xdotool key Return
sleep 0.5

# A ZRV file whose runs cover 1 of its 4 pixels: converted, with a second line.
printf '%b' '\x4d\x50\x01\x00\x00\x00\x02\x00\x02\x00\x00\x00\x07\x00\x01\x00\xf8' >"$work/Pictures/damaged.zrv"
convert_with alt+v "Source ZRV To BMP:" "$work/Pictures/damaged.zrv"
shoot "$message" damaged-zrv-message.png
xdotool key Return
sleep 0.5

# F1: the help page in the program's own window.
xdotool windowactivate --sync "$main" key F1
help=$(window "Vorlix Help")
shoot "$help" help-window.png
xdotool key Escape
sleep 0.5
xdotool windowactivate --sync "$main" key Escape
sleep 0.5

# Many files at once, from the command line as from a file manager.
mkdir -p "$work/Pictures/Holiday"
for i in $(seq 1 40); do cp "$work/Pictures/photo.bmp" "$work/Pictures/Holiday/beach $i.bmp"; done
cp "$work/Pictures/notes.zrv" "$work/Pictures/Holiday/notes.zrv"
(cd "$work" && HOME="$work" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 exec "$vorlix" "$work"/Pictures/Holiday/*) &
pids+=($!)
message=$(window "Vorlix")
shoot "$message" many-files-message.png
xdotool key Return
sleep 1

# Two of them again: each existing output is asked about, with Skip and Apply to all.
(cd "$work" && HOME="$work" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 exec "$vorlix" \
  "$work/Pictures/Holiday/beach 10.bmp" "$work/Pictures/Holiday/beach 2.bmp") &
pids+=($!)
message=$(window "Vorlix")
shoot "$message" replace-several-question.png
xdotool key Escape
