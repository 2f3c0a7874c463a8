#!/usr/bin/env bash
# The Windows build's checks, under Wine: the cross-built test programs (ctest), then
# zrv.exe against the native zrv on the same files, byte for byte.
#
#   run_under_wine.sh NATIVE_ZRV WINDOWS_BUILD_DIR
#
# One Wine prefix inside the build folder, made once and kept; one persistent
# wineserver for the whole run, so that each Windows process starts in a fraction of
# a second. Vorlix.exe's end-to-end test at the end needs DISPLAY.
set -euo pipefail

native_zrv=$(realpath "$1")
build=$(realpath "$2")
source_dir=$(realpath "$(dirname "$0")/../..")
windows_zrv=$build/cli/zrv.exe

export WINEPREFIX=$build/wine-prefix
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko: nothing here uses .NET or HTML, and Wine would offer to download them.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Arguments pass from here to Windows programs in the locale's character set: UTF-8.
export LC_ALL=C.UTF-8
wine=$(command -v wine || command -v wine64)

# The Wine session: its services are started here with their output going nowhere,
# not by the first test program (they would hold ctest's output pipe open).
started=$(date +%s)
mkdir -p "$WINEPREFIX"  # wineserver needs the folder; wineboot -i fills it
wineserver -k 2>/dev/null && wineserver -w  # one left by an interrupted run
wineserver -p
# A small volume for the tests that fill a disk to make writes fail part-way (root
# only: elsewhere those tests report that they were skipped).
small_volume=$build/small-volume
mountpoint -q "$small_volume" 2>/dev/null && umount "$small_volume"
if [ "$(id -u)" -eq 0 ] && mkdir -p "$small_volume" && mount -t tmpfs -o size=4m tmpfs "$small_volume" 2>/dev/null; then
  export VORLIX_TEST_SMALL_VOLUME="Z:$small_volume"
else
  echo "windows: no small volume (needs root and tmpfs): full-disk writes are not checked"
fi
trap 'wineserver -k 2>/dev/null || true; mountpoint -q "$small_volume" 2>/dev/null && umount "$small_volume" || true' EXIT
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i </dev/null >"$build/wineboot.log" 2>&1
else
  "$wine" cmd /c exit </dev/null >/dev/null 2>&1
fi
echo "windows: Wine session ready in $(( $(date +%s) - started )) s"

ctest --test-dir "$build" --output-on-failure -j "${JOBS:-2}"

# zrv.exe and the native zrv on the same files: fixtures, the sample pictures, larger
# generated pictures at every depth, and names outside ASCII. Each runs in a copy of
# its own; outputs, stdout, stderr and exit status must be equal.
work=$build/compare
rm -rf "$work"
mkdir -p "$work/files"
cp "$source_dir"/tests/pictures/*.bmp "$source_dir"/tests/pictures/*.zrv \
   "$source_dir"/tests/data/crashers/* "$work/files/"
python3 "$source_dir/tests/windows/make_pictures.py" "$work/files"
cp "$work/files/flat_24.bmp" "$work/files/Grüße 猫.bmp"
printf 'not a picture\n' >"$work/files/text.bmp"
cp "$work/files/text.bmp" "$work/files/text.zrv"

run() {  # run NAME PROGRAM... : in $work/NAME, every step's output into log.txt
  local name=$1
  shift
  cp -r "$work/files" "$work/$name"
  (
    cd "$work/$name"
    step() {
      local status=0
      "$@" >>log.txt 2>>err.txt </dev/null || status=$?
      echo "exit $status" >>log.txt
    }
    # The ZRVs of the BMPs beside them, then each ZRV back to BMP under another name.
    step "$@" encode *.bmp
    for zrv in *.zrv; do step "$@" decode -o "${zrv%.zrv}.back.bmp" "$zrv"; done
    step "$@" info *.zrv
    step "$@" decode -o "sub/none.bmp" photo_24.zrv
  )
}
run native "$native_zrv"
run windows "$wine" "$windows_zrv"

if diff -r "$work/native" "$work/windows"; then
  echo "windows: zrv.exe and zrv agree on $(ls "$work/native" | wc -l) files (outputs, messages, exit status)"
else
  echo "windows: zrv.exe and zrv differ (above)" >&2
  exit 1
fi

# Pictures through the Windows Imaging Component: the same PNGs and GIFs give the
# same ZRV files as libpng and giflib on Linux; a TIFF gives those of a BMP with its
# pixels; a JPEG converts (its decoders round differently, so its bytes may differ).
pictures=$build/compare-pictures
rm -rf "$pictures"
# Debian's python3, which has python3-pil (a python3 earlier on PATH may lack it).
system_python=/usr/bin/python3
[ -x "$system_python" ] || system_python=python3
"$system_python" "$source_dir/tests/windows/make_wic_pictures.py" "$pictures/files"
cp -r "$pictures/files" "$pictures/native"
cp -r "$pictures/files" "$pictures/windows"
(cd "$pictures/native" && "$native_zrv" encode -q same_*.png same_*.gif photo.jpg &&
  "$native_zrv" encode -q -o tiff_rgb.zrv tiff_rgb.bmp)
(cd "$pictures/windows" && "$wine" "$windows_zrv" encode -q same_*.png same_*.gif photo.jpg tiff_rgb.tiff </dev/null)
for zrv in "$pictures"/native/*.zrv; do
  name=$(basename "$zrv")
  [ "$name" = photo.zrv ] && continue
  cmp "$zrv" "$pictures/windows/$name" || { echo "windows: $name differs from the Linux zrv's" >&2; exit 1; }
done
[ -s "$pictures/windows/photo.zrv" ] || { echo "windows: photo.jpg was not converted" >&2; exit 1; }
echo "windows: WIC and the Linux libraries agree on $(ls "$pictures"/native/*.zrv | wc -l) pictures (PNG, GIF, TIFF; JPEG converted)"

# PNG written through the Windows Imaging Component: zrv.exe's PNGs of the ZRVs above
# (sample pictures, crashers, hostile files) and of generated top-down and
# bottom-up ZRVs (short ones black where no run reaches, several bands of rows, the
# widest there can be) have the Linux zrv's pixels, compared after reading both back;
# their bytes differ (another deflate). Messages and exit statuses are the same, and
# what fails leaves no file.
png_out=$build/compare-png
rm -rf "$png_out"
"$system_python" "$source_dir/tests/windows/png_output.py" make "$png_out/files"
cp "$work"/native/*.zrv "$png_out/files/"
for side in native windows; do
  cp -r "$png_out/files" "$png_out/$side"
  if [ $side = native ]; then to_png=("$native_zrv"); else to_png=("$wine" "$windows_zrv"); fi
  status=0
  (cd "$png_out/$side" && "${to_png[@]}" decode --to png *.zrv </dev/null >log.txt 2>err.txt) || status=$?
  echo "exit $status" >>"$png_out/$side/log.txt"
done
diff "$png_out/native/log.txt" "$png_out/windows/log.txt" && diff "$png_out/native/err.txt" "$png_out/windows/err.txt" ||
  { echo "windows: zrv.exe and zrv say different things writing PNG (above)" >&2; exit 1; }
diff <(ls -A "$png_out/native") <(ls -A "$png_out/windows") ||
  { echo "windows: zrv.exe and zrv leave different files writing PNG (above)" >&2; exit 1; }
[ ! -e "$png_out/windows/truncated_top_down.png" ] || { echo "windows: a truncated ZRV left a PNG" >&2; exit 1; }
"$system_python" "$source_dir/tests/windows/png_output.py" compare "$png_out/native" "$png_out/windows" ||
  { echo "windows: zrv.exe's PNGs differ from the Linux zrv's (above)" >&2; exit 1; }

# A ZRV from a pipe that ends early, after bands of rows went into the PNG: the
# existing output stays as it was and nothing else is left, with the Linux message.
mkdir -p "$png_out/cut/native" "$png_out/cut/windows"
for side in native windows; do
  printf 'old' >"$png_out/cut/$side/out.png"
  if [ $side = native ]; then to_png=("$native_zrv"); else to_png=("$wine" "$windows_zrv"); fi
  status=0
  (cd "$png_out/cut/$side" && cat "$png_out/files/truncated_top_down.zrv" |
    "${to_png[@]}" decode -q -o out.png - >/dev/null 2>"$png_out/cut/$side.err") || status=$?
  echo "exit $status" >>"$png_out/cut/$side.err"
done
diff "$png_out/cut/native.err" "$png_out/cut/windows.err" ||
  { echo "windows: a cut ZRV from a pipe fails otherwise than on Linux (above)" >&2; exit 1; }
grep -q '^exit 1$' "$png_out/cut/windows.err" || { echo "windows: a cut ZRV from a pipe did not fail" >&2; exit 1; }
[ "$(ls -A "$png_out/cut/windows")" = out.png ] && [ "$(cat "$png_out/cut/windows/out.png")" = old ] ||
  { echo "windows: a cut ZRV from a pipe left: $(ls -A "$png_out/cut/windows")" >&2; exit 1; }

# A PNG bigger than the disk: the write fails part-way, with the disk's reason.
if [ -n "${VORLIX_TEST_SMALL_VOLUME:-}" ]; then
  status=0
  "$wine" "$windows_zrv" decode -q -o "$VORLIX_TEST_SMALL_VOLUME/full.png" "Z:$png_out/files/big_noise.zrv" \
    </dev/null 2>"$png_out/full.err" || status=$?
  [ $status = 1 ] && grep -q 'cannot write: disk full$' "$png_out/full.err" ||
    { echo "windows: a PNG on a full disk: exit $status, $(cat "$png_out/full.err")" >&2; exit 1; }
  [ -z "$(ls -A "$small_volume")" ] || { echo "windows: a full disk kept: $(ls -A "$small_volume")" >&2; exit 1; }
fi
echo "windows: zrv.exe's PNGs have the Linux zrv's pixels ($(ls "$png_out"/native/*.png | wc -l) PNGs); failures leave nothing"

# A path of more than 260 characters works (the "\\?\" form), and a zrv.exe killed
# mid-write leaves no file behind: the new file is marked for deletion on its handle
# until it is put in place. Its input comes slowly through a pipe, so that the kill
# finds the new file there.
edge=$build/compare-edge
rm -rf "$edge"
deep=$edge/$(printf 'folder-with-a-long-name-%02d/' $(seq 1 12))
mkdir -p "$deep"
cp "$work/files/flat_24.bmp" "$deep/deep.bmp"
[ ${#deep} -gt 300 ] || { echo "windows: the deep folder is too short for the test" >&2; exit 1; }
long_name="Z:${deep//\//\\}deep.bmp"  # winepath stops at 260 characters
"$wine" "$windows_zrv" encode -q "$long_name" </dev/null
"$native_zrv" encode -q -o "$edge/deep.zrv" "$deep/deep.bmp"
cmp "$deep/deep.zrv" "$edge/deep.zrv" || { echo "windows: no or a wrong ZRV beside a source of ${#deep} characters" >&2; exit 1; }

mkdir -p "$edge/killed"
mkfifo "$edge/slow.pipe"
"$wine" "$windows_zrv" encode -q -o "$(winepath -w "$edge/killed/out.zrv" 2>/dev/null)" - <"$edge/slow.pipe" &
killed_pid=$!
exec 7>"$edge/slow.pipe"
head -c 100000 "$work/files/flat_24.bmp" >&7  # the headers and some rows; the rest never comes
for _ in $(seq 100); do
  compgen -G "$edge/killed/.vorlix-*.tmp" >/dev/null && break
  sleep 0.1
done
compgen -G "$edge/killed/.vorlix-*.tmp" >/dev/null || { echo "windows: zrv.exe made no new file to kill it on" >&2; exit 1; }
kill -KILL "$killed_pid"
wait "$killed_pid" 2>/dev/null || true
exec 7>&-
sleep 1
leftovers=$(ls -A "$edge/killed")
[ -z "$leftovers" ] || { echo "windows: a killed zrv.exe left: $leftovers" >&2; exit 1; }
echo "windows: a source path of ${#deep} characters converts; a killed zrv.exe leaves nothing"

# Vorlix.exe on the display, driven like a user (tests/windows/e2e_win32.sh).
[ -n "${DISPLAY:-}" ] || { echo "windows: Vorlix.exe needs a display (make test-windows provides one)" >&2; exit 1; }
e2e_started=$(date +%s)
bash "$source_dir/tests/windows/e2e_win32.sh" "$build/win32/Vorlix.exe" "$build/tests/window_text.exe" \
  "$native_zrv" "$build/e2e-win32"
echo "windows: Vorlix.exe end to end in $(( $(date +%s) - e2e_started )) s"

# The installer, silently, and the zip (make windows-dist made them).
bash "$source_dir/tests/windows/installer_test.sh" "$build"
