#!/usr/bin/env bash
# Installs what the browser build needs, and with `test` also what its test and benchmark need.
#   install-web-deps.sh        Debian's emscripten (with binaryen) for the build, and brotli for
#                              the site's compressed copies (make web)
#   install-web-deps.sh test   that, and Chromium, Node.js and npm to drive it, and the node
#                              packages of web/ as its lock file lists them (make web-check)
# Only what is missing is fetched; runs as root or through sudo. What building the native host
# tools needs (the font, the icon, the key table) comes from install-deps.sh run.
set -euo pipefail
cd "$(dirname "$0")/.."
packages=(emscripten binaryen brotli gzip python3)
if [ "${1:-}" = test ]; then
  packages+=(chromium)
  # The machine's Node.js may come from elsewhere with npm inside it; Debian's npm only when no
  # npm.
  command -v node > /dev/null || packages+=(nodejs)
  command -v npm > /dev/null || packages+=(npm)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -o DPkg::Lock::Timeout=300
  "${sudo_cmd[@]}" apt-get install -y -o DPkg::Lock::Timeout=300 "${missing[@]}"
fi
[ "${1:-}" = test ] || exit 0
# The node packages, exactly as locked; again only when the lock file changed since the last run.
stamp=web/node_modules/.qvz-lock
if ! cmp -s web/package-lock.json "$stamp" 2>/dev/null; then
  (cd web && npm ci --no-audit --no-fund --loglevel=error)
  cp web/package-lock.json "$stamp"
fi
