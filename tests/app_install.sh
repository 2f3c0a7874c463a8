#!/usr/bin/env bash
# Installs the build into a scratch prefix with `cmake --install` and checks the
# desktop program's part of it: the executable, its help page where the program looks
# for it, the menu entry, the icons and the ZRV file type.
# Usage: app_install.sh <build folder>
set -euo pipefail

build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

fail() {
  echo "app_install: FAIL: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"

[ -x "$prefix/bin/Vorlix" ] || fail "no executable bin/Vorlix"
# The program looks for its page at ../share/doc/vorlix/<its name>.html from bin/.
page="$prefix/bin/../share/doc/vorlix/Vorlix.html"
[ -f "$page" ] || fail "no help page at $page"
grep -q 'id="main-dialog"' "$page" || fail "the help page lacks the main dialog's section"

desktop="$prefix/share/applications/vorlix.desktop"
[ -f "$desktop" ] || fail "no $desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
command -v desktop-file-validate >/dev/null || fail "desktop-file-validate is not installed (desktop-file-utils)"
grep -qx 'Exec=Vorlix %F' "$desktop" || fail "the menu entry does not start Vorlix with the chosen files"
grep -qx 'MimeType=image/bmp;image/x-ms-bmp;image/x-zrv;' "$desktop" ||
  fail "the menu entry does not offer to open BMP and ZRV files"
grep -qx 'Icon=vorlix' "$desktop" || fail "the menu entry names no vorlix icon"

for size in 16 32 48; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/vorlix.png"
  [ -f "$icon" ] || fail "no $icon"
  # PNG signature, then the IHDR width and height.
  [ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$icon is no PNG"
  dims=$(od -An -tu1 -j16 -N8 "$icon" | tr -s ' ' | sed 's/^ //')
  [ "$dims" = "0 0 0 $size 0 0 0 $size" ] || fail "$icon is not $size by $size ($dims)"
done

mime="$prefix/share/mime/packages/vorlix.xml"
[ -f "$mime" ] || fail "no $mime"
grep -q 'type="image/x-zrv"' "$mime" || fail "$mime declares no image/x-zrv"
grep -q 'pattern="\*.zrv"' "$mime" || fail "$mime has no *.zrv pattern"
if command -v update-mime-database >/dev/null; then
  # Installing ran update-mime-database, which accepted the file and built the type.
  [ -f "$prefix/share/mime/image/x-zrv.xml" ] || fail "the MIME database has no image/x-zrv"
fi

echo "app_install: passed"
