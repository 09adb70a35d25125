#!/usr/bin/env bash
# The window up: from the moment before the program is started to its first window mapped on
# the X server (bench/map_wait.c, which watches the root window before it forks), for qvz and,
# in the same run and under the same server, for DOSBox at its prompt. Launches each STARTS
# times (default 20), one after the other in turn, on a bare Xvfb (no window manager), with
# SDL's dummy sound driver, as a user other than root (bench/as_player.sh); all but the first
# start of qvz find their setup file and Xlib's compose cache. DOSBox is
# installed with apt-get when it is missing (root only). Prints "window_map_ms MEDIAN",
# "window_map_ms_max MAX", "dosbox_map_ms MEDIAN" and "dosbox_map_ms_max MAX".
# Usage: bash bench/window_map.sh path/to/qvz [STARTS]
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/../tests/e2e/lib.sh" "$1"
starts=${2:-20}
here=$(cd "$(dirname "$0")" && pwd)

if ! command -v dosbox >/dev/null; then
  [ "$(id -u)" = 0 ] || e2e_fail "dosbox is missing: apt-get install dosbox"
  e2e_log "installing dosbox"
  { apt-get install -y --no-install-recommends dosbox ||
    { apt-get update && apt-get install -y --no-install-recommends dosbox; }; } >&2 ||
    e2e_fail "dosbox could not be installed"
fi
map_wait=$E2E_TMP/map_wait
cc -O2 -o "$map_wait" "$here/map_wait.c" -lX11 || e2e_fail "map_wait does not build (libx11-dev)"

e2e_start_x
export SDL_AUDIODRIVER=dummy HOME=$E2E_TMP/home QVZ_SCALE=1
mkdir -p "$HOME"
# shellcheck source=bench/as_player.sh
source "$here/as_player.sh"
median() {
  sort -n | awk -v name="$1" '{ v[NR] = $1 }
    END { printf "%s %.1f\n%s_max %.1f\n", name, (v[int((NR + 1) / 2)] + v[int(NR / 2) + 1]) / 2, name, v[NR] }'
}
: >"$E2E_TMP/qvz.txt"
: >"$E2E_TMP/dosbox.txt"
for i in $(seq "$starts"); do
  (cd "$E2E_WORKDIR" && "${AS_PLAYER[@]}" "$map_wait" 20 "$QVZ") >>"$E2E_TMP/qvz.txt" \
    2>>"$E2E_LOG" || e2e_fail "start $i of qvz: no window"
  (cd "$E2E_WORKDIR" && "${AS_PLAYER[@]}" "$map_wait" 20 dosbox) >>"$E2E_TMP/dosbox.txt" \
    2>>"$E2E_LOG" || e2e_fail "start $i of dosbox: no window"
done
median window_map_ms <"$E2E_TMP/qvz.txt"
median dosbox_map_ms <"$E2E_TMP/dosbox.txt"
