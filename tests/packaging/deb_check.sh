#!/usr/bin/env bash
# The Debian packages of make deb, as a Debian admin gets them (the CI stage deb, root only: it
# installs them on this machine and purges them again):
#
#     bash tests/packaging/deb_check.sh BUILD_DEB
#
# lintian finds no error and no warning; apt-get installs both packages; the game answers
# --version with the packages' version and its menu entry is valid; the service's unit passes
# systemd-analyze verify with an exposure of at most 2.0, is enabled, and its user and data folder
# are there; the server, started as its unit would (tests/packaging/run_unit.sh: systemd is not
# the init here), answers /healthz, checks and accepts a recorded game (scores_probe.py) and ends
# cleanly on SIGTERM; purge leaves nothing of either package behind, nor the service's data, user
# or group.
set -euo pipefail
out=$1
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "deb-check: $*" >&2; exit 1; }
step() { echo "deb-check: $* (at $SECONDS s)"; }
[ "$(id -u)" -eq 0 ] || fail "installs packages: run as root"
export DEBIAN_FRONTEND=noninteractive
out=$(cd "$out" && pwd)
cd "$out"
version=$(dpkg-deb -f qvz_*.deb Version)
packages=(qvz qvz-scores)
unit=/lib/systemd/system/qvz-scores.service
entry=/usr/share/applications/io.github.qvz.qvz.desktop
data=/var/lib/qvz-scores

step "lintian"
status=0
lintian --fail-on error,warning --info qvz_*.changes > "$out/lintian.log" 2>&1 || status=$?
grep -v '^running with root privileges' "$out/lintian.log" || true
[ "$status" -eq 0 ] || fail "lintian: errors or warnings (status $status)"

# What an earlier, broken run may have left.
apt-get purge -y -q "${packages[@]}" > /dev/null 2>&1 || true

step "install"
apt-get install -y -q -o DPkg::Lock::Timeout=300 "./qvz_${version}_"*.deb \
  "./qvz-scores_${version}_"*.deb
lists=$(mktemp -d)
trap 'rm -rf "$lists"; [ -z "${server:-}" ] || kill "$server" 2>/dev/null || true' EXIT
for p in "${packages[@]}"; do dpkg -L "$p" > "$lists/$p"; done

step "the game"
[ "$(/usr/games/qvz --version)" = "qvz $version" ] || fail "/usr/games/qvz --version: $(/usr/games/qvz --version)"
desktop-file-validate "$entry" || fail "desktop-file-validate refuses $entry"
grep -qx 'Exec=/usr/games/qvz --desktop' "$entry" || fail "the menu entry does not start /usr/games/qvz"
if command -v appstreamcli > /dev/null; then
  appstreamcli validate --no-net /usr/share/metainfo/io.github.qvz.qvz.metainfo.xml ||
    fail "appstreamcli refuses the AppStream description"
fi

step "the service's unit"
systemd-analyze verify "$unit" || fail "systemd-analyze verify refuses $unit"
exposure=$(systemd-analyze security --offline=true "$unit" 2>&1 |
  sed -n 's/.*Overall exposure level for qvz-scores.service: \([0-9.]*\).*/\1/p')
step "exposure $exposure"
awk -v e="$exposure" 'BEGIN { exit !(e != "" && e <= 2.0) }' || fail "exposure '$exposure' over 2.0"
[ -L /etc/systemd/system/multi-user.target.wants/qvz-scores.service ] ||
  fail "the service is not enabled"
[ "$(getent passwd qvz-scores | cut -d: -f6)" = "$data" ] || fail "no user qvz-scores at home in $data"
[ "$(stat -c '%U:%G %a' "$data")" = "qvz-scores:qvz-scores 750" ] ||
  fail "$data is $(stat -c '%U:%G %a' "$data")"

step "the server, as its unit starts it"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
bash "$here/run_unit.sh" "$unit" --listen "127.0.0.1:$port" 2> "$lists/server.log" &
server=$!
python3 "$here/scores_probe.py" "$port" "$server" "$here/../replays/bot-game.qvzrec" ||
  { cat "$lists/server.log" >&2; fail "the server as its unit runs it"; }
[ "$(ps -o user= -p "$server")" = qvz-scores ] || fail "the server runs as $(ps -o user= -p "$server")"
[ -n "$(find "$data" -mindepth 1 -user qvz-scores -print -quit)" ] || fail "the server keeps nothing in $data"
kill -TERM "$server"
status=0
wait "$server" || status=$?
server=
[ "$status" -eq 0 ] || { cat "$lists/server.log" >&2; fail "SIGTERM ended the server with status $status"; }

step "purge"
apt-get purge -y -q "${packages[@]}"
left=()
for p in "${packages[@]}"; do
  [ -z "$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null | grep -v not-installed)" ] ||
    left+=("package $p")
  while IFS= read -r path; do
    # A folder that another package also owns stays, and so do the system's own (/, the links
    # of a merged /usr).
    if [ -d "$path" ]; then
      [ "$path" = /. ] || [ -L "$path" ] || dpkg-query -S "$path" > /dev/null 2>&1 ||
        left+=("$path")
    elif [ -e "$path" ] || [ -L "$path" ]; then
      left+=("$path")
    fi
  done < "$lists/$p"
done
for path in "$data" /etc/qvz-scores.conf /etc/systemd/system/multi-user.target.wants/qvz-scores.service; do
  [ ! -e "$path" ] && [ ! -L "$path" ] || left+=("$path")
done
getent passwd qvz-scores > /dev/null && left+=("user qvz-scores")
getent group qvz-scores > /dev/null && left+=("group qvz-scores")
[ ${#left[@]} -eq 0 ] || fail "purge left: ${left[*]}"
step "passed: lintian, install, the game, the service, purge"
