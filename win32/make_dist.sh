#!/usr/bin/env bash
# The Windows distribution, from a finished Windows build: the installer (NSIS) and a
# zip of the two programs with the help page, for those who don't install.
#
#   make_dist.sh WINDOWS_BUILD_DIR     (make windows-dist)
#
# Writes WINDOWS_BUILD_DIR/dist/Vorlix-VERSION-setup.exe and Vorlix-VERSION-windows-x64.zip.
set -euo pipefail

build=$(realpath "$1")
source_dir=$(realpath "$(dirname "$0")/..")
version=1.0.0.1
dist=$build/dist
for file in win32/Vorlix.exe cli/zrv.exe; do
  [ -f "$build/$file" ] || { echo "make_dist: no $build/$file (make windows first)" >&2; exit 1; }
done
rm -rf "$dist"
mkdir -p "$dist/Vorlix-$version"

makensis -V2 -DBUILD="$build" -DSOURCE="$source_dir" -DOUTFILE="$dist/Vorlix-$version-setup.exe" \
  "$source_dir/win32/installer.nsi"

cp "$build/win32/Vorlix.exe" "$build/cli/zrv.exe" "$source_dir/app/help/Vorlix.html" "$dist/Vorlix-$version/"
(cd "$dist" && zip -q -X -r "Vorlix-$version-windows-x64.zip" "Vorlix-$version")
rm -rf "${dist:?}/Vorlix-$version"
ls -l "$dist"
