#!/usr/bin/env bash
# Installs the build into a scratch prefix with `cmake --install` and checks the
# desktop program's part of it: the executable, its help page where the program looks
# for it, the menu entry, the icons and the ZRV file type; and, where the GdkPixbuf
# module is built, the module, its entry in a refreshed loaders.cache, the thumbnailer
# entry and the file type's icon.
# Usage: app_install.sh <build folder>
set -euo pipefail

build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

fail() {
  echo "app_install: FAIL: $*" >&2
  exit 1
}

# GdkPixbuf's cache is refreshed where GDK_PIXBUF_MODULE_FILE points, never the system's.
export GDK_PIXBUF_MODULE_FILE="$prefix/loaders.cache"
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

metainfo="$prefix/share/metainfo/vorlix.metainfo.xml"
[ -f "$metainfo" ] || fail "no $metainfo"
grep -qF '<launchable type="desktop-id">vorlix.desktop</launchable>' "$metainfo" ||
  fail "$metainfo does not name the menu entry"
# Manual pages where scdoc wrote them in the build, and zrv's completion.
for page in cli/zrv.1 app/vorlix.1; do
  if [ -f "$build/$page" ]; then
    [ -f "$prefix/share/man/man1/${page#*/}" ] || fail "no manual page share/man/man1/${page#*/}"
  fi
done
if [ -x "$build/cli/zrv" ]; then
  [ -f "$prefix/share/bash-completion/completions/zrv" ] || fail "no bash completion for zrv"
  [ -f "$prefix/share/zsh/site-functions/_zrv" ] || fail "no zsh completion for zrv"
  [ -f "$prefix/share/fish/vendor_completions.d/zrv.fish" ] || fail "no fish completion for zrv"
fi

if [ -f "$build/pixbuf/libpixbufloader-zrv.so" ]; then
  pixbuf_prefix=$(pkg-config --variable=prefix gdk-pixbuf-2.0)
  module_dir=$(pkg-config --variable=gdk_pixbuf_moduledir gdk-pixbuf-2.0)
  module="$prefix/${module_dir#"$pixbuf_prefix"/}/libpixbufloader-zrv.so"
  [ -f "$module" ] || fail "no GdkPixbuf module at $module"
  cache=$GDK_PIXBUF_MODULE_FILE
  [ -f "$cache" ] || fail "loaders.cache not refreshed"
  grep -qxF "\"$module\"" "$cache" || fail "$cache does not list $module"
  grep -q '"image/x-zrv"' "$cache" || fail "$cache does not give image/x-zrv"
  for own in "$module_dir"/*.so; do
    grep -qF "\"$own\"" "$cache" || fail "$cache lost GdkPixbuf's own $own"
  done

  thumbnailer="$prefix/share/thumbnailers/vorlix.thumbnailer"
  [ -f "$thumbnailer" ] || fail "no $thumbnailer"
  grep -qx 'MimeType=image/x-zrv;' "$thumbnailer" || fail "$thumbnailer is not for image/x-zrv"
  grep -q '^Exec=gdk-pixbuf-thumbnailer -s %s %u %o$' "$thumbnailer" || fail "$thumbnailer runs no gdk-pixbuf-thumbnailer"
  [ -f "$prefix/share/icons/hicolor/scalable/mimetypes/image-x-zrv.svg" ] || fail "no image-x-zrv.svg icon"
  [ -f "$prefix/share/icons/hicolor/48x48/mimetypes/image-x-zrv.png" ] || fail "no 48x48 image-x-zrv.png icon"
  grep -q '<match type="string" value="MP" offset="0"/>' "$mime" || fail "$mime has no magic rule"

  # The installed pieces together: the thumbnailer entry's command on a 2 x 1 ZRV, red
  # and blue, named without .zrv so that the type comes from the magic rule.
  printf 'MP\002\000\000\000\002\000\001\000\000\000\007\000\001\000\370\001\037\000' >"$prefix/red-blue"
  XDG_DATA_DIRS="$prefix/share" gdk-pixbuf-thumbnailer -s 128 "$prefix/red-blue" "$prefix/thumb.png" \
    || fail "gdk-pixbuf-thumbnailer cannot read a ZRV file with the installed module"
  [ "$(head -c 8 "$prefix/thumb.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "the thumbnail is no PNG"

  # A staged install (DESTDIR) leaves every loaders.cache alone.
  stage="$prefix/stage"
  GDK_PIXBUF_MODULE_FILE="$prefix/staged.cache" DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null \
    || fail "staged cmake --install failed"
  [ -f "$stage/${module_dir#/}/libpixbufloader-zrv.so" ] || fail "the staged install has no module"
  [ ! -e "$prefix/staged.cache" ] || fail "a staged install wrote a loaders.cache"
fi

echo "app_install: passed"
