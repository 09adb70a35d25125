#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing qvz need; with `run`, only
# those that building and running the program need (make run); with `scores`, those and what the
# score server needs (make scores).
# Only packages that are missing are fetched; runs as root or through sudo.
set -euo pipefail
packages=(
  build-essential cmake pkg-config
  libsdl2-dev libcups2-dev libpng-dev zlib1g-dev
  console-setup-linux unifont
)
# The score server: HTTP, SQLite, PostgreSQL's client, SHA-256.
scores_packages=(libcpp-httplib-dev libsqlite3-dev libssl-dev libpqxx-dev)
if [ "${1:-}" = scores ]; then
  packages+=("${scores_packages[@]}")
elif [ "${1:-}" != run ]; then
  packages+=(
    "${scores_packages[@]}" curl
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb x11-utils xdotool imagemagick x11-xserver-utils openbox wmctrl
    cups cups-bsd python3 sox clang clang-format clang-tidy libclang-rt-14-dev
    desktop-file-utils appstream
    postgresql-15 postgresql-client-15
  )
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -o DPkg::Lock::Timeout=300
"${sudo_cmd[@]}" apt-get install -y -o DPkg::Lock::Timeout=300 "${missing[@]}"
