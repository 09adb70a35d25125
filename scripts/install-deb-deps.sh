#!/usr/bin/env bash
# Installs what building and checking the Debian packages needs (make deb, make deb-check): the
# packaging tools, lintian, the tools the check runs (desktop-file-validate, systemd-analyze and the
# man it calls for a unit's Documentation=), and the Build-Depends of debian/control that are
# missing (apt-get build-dep on the source folder).
# Only what is missing is fetched; runs as root or through sudo.
set -euo pipefail
cd "$(dirname "$0")/.."
packages=(debhelper dpkg-dev lintian desktop-file-utils systemd man-db python3)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
updated=
update() {
  [ -n "$updated" ] || "${sudo_cmd[@]}" apt-get update -o DPkg::Lock::Timeout=300
  updated=1
}
if [ ${#missing[@]} -gt 0 ]; then
  update
  "${sudo_cmd[@]}" apt-get install -y -o DPkg::Lock::Timeout=300 "${missing[@]}"
fi
if ! dpkg-checkbuilddeps > /dev/null 2>&1; then
  update
  "${sudo_cmd[@]}" apt-get build-dep -y -o DPkg::Lock::Timeout=300 ./
fi
