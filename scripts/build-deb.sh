#!/usr/bin/env bash
# Builds the Debian packages from this tree and puts the .deb files into one folder.
#   build-deb.sh [WORK_FOLDER [OUTPUT_FOLDER]]     (defaults: build-deb, dist)
# The tree's files (tracked and new ones, as git lists them; the whole tree outside
# a git checkout, without build folders) are copied to WORK_FOLDER/vorlix-VERSION
# and built there with dpkg-buildpackage, so the source tree gets no build debris and
# every build happens at the same path. dpkg-buildpackage writes its files beside
# that copy, and its output to WORK_FOLDER/build.log; the .deb files are then copied
# to OUTPUT_FOLDER.
set -euo pipefail
cd "$(dirname "$0")/.."

work=${1:-build-deb}
out=${2:-dist}
version=$(dpkg-parsechangelog -S Version)
source=$(dpkg-parsechangelog -S Source)
copy="$work/$source-$version"

rm -rf "$work"
mkdir -p "$copy"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard |
    tar --null --files-from=- --ignore-failed-read -cf - | tar -xf - -C "$copy"
else
  tar --exclude='./build*' --exclude="./$out" --exclude=./.git -cf - . | tar -xf - -C "$copy"
fi

# ccache's CCACHE_BASEDIR turns source paths into relative ones, which the debug
# information, and with it each program's build ID, would keep: a build under it
# would differ from one elsewhere. The paths stay as given; -ffile-prefix-map does the rest.
unset CCACHE_BASEDIR

# All cores unless DEB_BUILD_OPTIONS says otherwise.
options=${DEB_BUILD_OPTIONS:-}
[[ $options == *parallel=* ]] || options="$options parallel=$(nproc)"
(cd "$copy" && DEB_BUILD_OPTIONS="${options# }" dpkg-buildpackage -b -us -uc) 2>&1 | tee "$work/build.log"

mkdir -p "$out"
packages=$(sed -n 's/^Package: //p' debian/control)
for package in $packages; do
  rm -f "$out/${package}_"*.deb
  cp "$work/${package}_${version}_"*.deb "$out/"
done
ls -l "$out"/*.deb
