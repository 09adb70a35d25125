#!/usr/bin/env bash
# Builds the Debian packages of debian/ out of the source tree:
#
#     bash scripts/build-deb.sh OUT [JOBS]
#
# copies the tracked and the new, unignored files of the work tree (not the build folders) to
# OUT/qvz-VERSION, builds the binary packages there with dpkg-buildpackage, unsigned, and leaves
# the .deb files, the .changes and the .buildinfo in OUT. QVZ_DEB_CMAKE_FLAGS, when set, adds
# CMake cache settings (debian/rules).
set -euo pipefail
cd "$(dirname "$0")/.."
out=$1
jobs=${2:-$(nproc)}
version=$(dpkg-parsechangelog -S Version)
src=$out/qvz-$version
rm -rf "$src"
rm -f "$out"/*.deb "$out"/*.ddeb "$out"/*.changes "$out"/*.buildinfo
mkdir -p "$src"
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
  tar -c --null -T - -f - | tar -x -C "$src"
(cd "$src" && DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }parallel=$jobs" dpkg-buildpackage -us -uc -b)
ls -l "$out"/*.deb
