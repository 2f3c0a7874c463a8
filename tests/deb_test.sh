#!/usr/bin/env bash
# The Debian packages as Debian's tools and a user see them. Needs root: it installs
# them on this machine with apt-get, and purges them again.
#   deb_test.sh DIST BUILD
# DIST holds the .deb files and BUILD the build folder of scripts/build-deb.sh (its
# log, build.log, beside them). The packages are checked (lintian, hardening-check,
# desktop-file-validate, appstreamcli, man), built a second time elsewhere and
# compared byte for byte, installed, used (zrv, the thumbnailer with the system's
# loader cache and MIME database, man, bash completion), purged, and then nothing
# they installed may remain, nor the loader in GdkPixbuf's cache.
set -euo pipefail
cd "$(dirname "$0")/.."

dist=$(realpath "$1")
build=$(realpath "$2")
packages=(vorlix zrv zrv-pixbuf-loader)
version=$(dpkg-parsechangelog -S Version)
arch=$(dpkg --print-architecture)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "deb_test: FAIL: $*" >&2
  exit 1
}
step() {
  echo "deb_test: $* ($SECONDS s)"
}
debs=()
for package in "${packages[@]}"; do
  deb="$dist/${package}_${version}_$arch.deb"
  [ -f "$deb" ] || fail "no $deb (make deb)"
  debs+=("$deb")
done
[ "$(id -u)" -eq 0 ] || fail "installing the packages needs root"

step "lintian"
# Any error or warning fails. (Run as root, lintian also warns about that: a line
# about the run, not about the packages, which --fail-on does not count.)
lintian --fail-on error,warning "${debs[@]}" >"$scratch/lintian" 2>&1 ||
  { grep -v 'root privileges' "$scratch/lintian"; fail "lintian reports the above"; }

step "the packages' files"
unpacked="$scratch/unpacked"
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$unpacked"; done
module_dir=$(pkg-config --variable=gdk_pixbuf_moduledir gdk-pixbuf-2.0)
module="$module_dir/libpixbufloader-zrv.so"
# Control flow protection: a program has the IBT and SHSTK property only when every
# object linked into it has, and Debian 12's C start files (Scrt1.o, crti.o) have not,
# so no program of Debian 12 has it (/usr/bin/ls neither). Checked on the objects
# compiled for the packages instead.
for program in usr/bin/zrv usr/bin/Vorlix; do
  hardening-check --nocfprotection "$unpacked/$program" || fail "hardening-check on $program"
done
# The module calls fread and memset only where the compiler proves the sizes safe,
# so no call needs a checked variant and hardening-check finds none to count: it
# says "no" although the module was compiled with fortify. Checked at the compile.
hardening-check --nocfprotection --nofortify "$unpacked$module" || fail "hardening-check on $module"
grep -E 'pixbuf/io_zrv\.cpp' "$build/build.log" | grep -q -- '-D_FORTIFY_SOURCE=[23]' ||
  fail "the loader module was compiled without _FORTIFY_SOURCE"
if [ "$(dpkg --print-architecture)" = amd64 ]; then
  objects=$(find "$build" -name '*.o' -path '*/obj-*')
  [ -n "$objects" ] || fail "no objects of the package build in $build"
  for object in $objects; do
    readelf -n "$object" | grep -q 'x86 feature: IBT, SHSTK' || fail "$object has no control flow protection"
  done
fi
desktop-file-validate "$unpacked/usr/share/applications/vorlix.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$unpacked/usr/share/metainfo/vorlix.metainfo.xml" >"$scratch/appstream" ||
  { cat "$scratch/appstream"; fail "appstreamcli validate"; }
for page in zrv.1.gz vorlix.1.gz; do
  path="$unpacked/usr/share/man/man1/$page"
  [ "$(head -c 2 "$path" | od -An -tx1 | tr -d ' ')" = 1f8b ] || fail "$page is not compressed"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$path" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man --warnings on $page: $warnings"
done

step "a second build, elsewhere"
# The same tree built at another path and at another time gives the same bytes.
DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS:-} bash scripts/build-deb.sh "$scratch/again" "$scratch/again-dist" \
  >"$scratch/again.log" 2>&1 || { tail -30 "$scratch/again.log"; fail "the second build failed"; }
for deb in "${debs[@]}"; do
  again="$scratch/again-dist/$(basename "$deb")"
  cmp -s "$deb" "$again" && continue
  # Which files differ, to start looking; the second build stays beside the first.
  for side in first second; do
    mkdir -p "$scratch/$side/control"
    [ $side = first ] && unpack=$deb || unpack=$again
    dpkg-deb -x "$unpack" "$scratch/$side"
    dpkg-deb -e "$unpack" "$scratch/$side/control"
  done
  diff -rq "$scratch/first" "$scratch/second" >&2 || true
  cp "$again" "$build/again-$(basename "$deb")"
  fail "$(basename "$deb") differs between two builds (the second is $build/again-$(basename "$deb"))"
done

step "apt-get install"
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [ -z "$status" ] || [ "$status" = not-installed ] || fail "$package is installed already: purge it first"
done
cache=$(pkg-config --variable=gdk_pixbuf_cache_file gdk-pixbuf-2.0)
cp /usr/share/applications/mimeinfo.cache "$scratch/mimeinfo.before" 2>/dev/null || : >"$scratch/mimeinfo.before"
DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${debs[@]}" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log"; fail "apt-get install"; }
purge() {
  DEBIAN_FRONTEND=noninteractive apt-get purge -y "${packages[@]}" >"$scratch/purge.log" 2>&1
}
trap 'purge || true; rm -rf "$scratch"' EXIT
for package in "${packages[@]}"; do dpkg -L "$package"; done | grep -vx "/\." | sort -u >"$scratch/installed"

step "the installed programs"
[ "$(command -v zrv)" = /usr/bin/zrv ] || fail "zrv is not /usr/bin/zrv"
[ "$(zrv --version)" = "zrv $version" ] || fail "zrv --version says $(zrv --version)"
# A 2 x 1 ZRV, red then blue, named without .zrv so that its type comes from the
# MIME database's magic rule; decoded and encoded again it is the same file.
cd "$scratch"
printf 'MP\002\000\000\000\002\000\001\000\000\000\007\000\001\000\370\001\037\000' >red-blue
zrv decode -q -o red-blue.bmp red-blue || fail "zrv decode"
zrv encode -q red-blue.bmp || fail "zrv encode"
cmp red-blue red-blue.zrv || fail "zrv decode and encode do not give the file back"
# The same through PNG: libpng, opened when the PNG comes, is one of the packages'
# named dependencies (dpkg-shlibdeps can't see a library that is not linked).
zrv decode -q --to png -o red-blue.png red-blue || fail "zrv decode --to png"
zrv encode -q -o back.zrv red-blue.png || fail "zrv encode of a PNG"
cmp red-blue back.zrv || fail "zrv decode to PNG and encode do not give the file back"
for package in vorlix zrv; do
  depends=$(dpkg-query -W -f='${Depends}' "$package")
  for library in libpng16-16 libjpeg62-turbo libgif7 libwebp7; do
    [[ ", $depends," == *", $library,"* ]] || fail "$package does not depend on $library: $depends"
  done
done
[ "$(gio info -a standard::content-type red-blue | sed -n 's/^ *standard::content-type: //p')" = image/x-zrv ] ||
  fail "the MIME database does not know image/x-zrv by content"
grep -qF "\"$module\"" "$cache" || fail "$cache does not list $module"
# The thumbnailer entry's command, through the system's loader cache and MIME database.
exec_line=$(sed -n 's/^Exec=//p' /usr/share/thumbnailers/vorlix.thumbnailer)
[ "$exec_line" = 'gdk-pixbuf-thumbnailer -s %s %u %o' ] || fail "unexpected thumbnailer command: $exec_line"
env -u GDK_PIXBUF_MODULE_FILE -u XDG_DATA_DIRS gdk-pixbuf-thumbnailer -s 128 "file://$scratch/red-blue" thumb.png ||
  fail "gdk-pixbuf-thumbnailer cannot read a ZRV file"
/usr/bin/python3 - <<'EOF' || fail "the thumbnail does not show the picture"  # Debian's, which has python3-gi
import gi
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf
# Scaled to the size asked for: the left half red, the right half blue.
p = GdkPixbuf.Pixbuf.new_from_file("thumb.png")
pixels = p.get_pixels()
last = (p.get_width() - 1) * p.get_n_channels()
got = (p.get_width(), p.get_height(), tuple(pixels[0:3]), tuple(pixels[last:last + 3]))
assert got == (128, 64, (248, 0, 0), (0, 0, 248)), got
EOF
cd - >/dev/null
[ "$(man -w zrv)" = /usr/share/man/man1/zrv.1.gz ] || fail "man -w zrv finds $(man -w zrv 2>&1)"
man -w Vorlix >/dev/null || fail "man -w Vorlix finds nothing"
bash -c 'source /usr/share/bash-completion/bash_completion && __load_completion zrv && complete -p zrv' |
  grep -q -- '-F _zrv zrv' || fail "bash-completion does not load the completion of zrv"
grep -q '^image/x-zrv=.*vorlix\.desktop' /usr/share/applications/mimeinfo.cache ||
  fail "the desktop database does not offer Vorlix for image/x-zrv"
if [ -f /usr/share/icons/hicolor/icon-theme.cache ]; then
  grep -aq image-x-zrv /usr/share/icons/hicolor/icon-theme.cache || fail "the icon cache lacks image-x-zrv"
fi

step "apt-get purge"
purge || { cat "$scratch/purge.log"; fail "apt-get purge"; }
trap 'rm -rf "$scratch"' EXIT
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [ -z "$status" ] || [ "$status" = not-installed ] || fail "$package is still $status"
done
while read -r path; do
  if [ -d "$path" ] && [ ! -L "$path" ]; then
    # A folder may stay where another package has files in it.
    dpkg-query -S "$path" >/dev/null 2>&1 || fail "the folder $path remains"
  else
    [ ! -e "$path" ] && [ ! -L "$path" ] || fail "$path remains"
  fi
done <"$scratch/installed"
! grep -q zrv "$cache" || fail "$cache still lists the loader"
[ ! -e /usr/share/mime/image/x-zrv.xml ] || fail "the MIME database still has image/x-zrv"
! grep -q 'vorlix\.desktop' /usr/share/applications/mimeinfo.cache || fail "the desktop database still lists vorlix.desktop"
if [ -f /usr/share/icons/hicolor/icon-theme.cache ]; then
  ! grep -aq image-x-zrv /usr/share/icons/hicolor/icon-theme.cache || fail "the icon cache still has image-x-zrv"
fi

step "passed"
