#!/usr/bin/env bash
# CPU use and memory of the real program under Xvfb, read from /proc while it runs:
#   cpu_menu        percent of one core while the options menu waits for a key (with --menu)
#   cpu_play        percent of one core during play at SPEED, sound on, cats moving, no keys
#   peak_rss_mb     the process's peak resident size (VmHWM) at the end of that play
# Each over SECONDS seconds (default 30). Figures are printed as "name value" lines. The window is
# 640 x 480 on a 1280 x 1024 screen unless E2E_SCALE and E2E_SCREEN (tests/e2e/lib.sh) say
# otherwise; QVZ_FULLSCREEN=1 starts it fullscreen.
# Usage: bash bench/cpu_memory.sh path/to/qvz SPEED [SECONDS] [--menu]
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/../tests/e2e/lib.sh" "$1"
speed=${2:?speed 1..10}
seconds=${3:-30}
menu=${4:-}

# CPU seconds (user and system, all threads) the game has used so far.
cpu_seconds() {
  awk -v hz="$(getconf CLK_TCK)" '{ printf "%.3f\n", ($14 + $15) / hz }' "/proc/$E2E_GAME_PID/stat"
}

# Percent of one core the game uses over `seconds`.
cpu_percent() {
  local c0 c1 t0 t1
  c0=$(cpu_seconds)
  t0=$EPOCHREALTIME
  sleep "$seconds"
  c1=$(cpu_seconds)
  t1=$EPOCHREALTIME
  awk -v c="$c1" -v d="$c0" -v t="$t1" -v s="$t0" 'BEGIN { printf "%.3f\n", 100 * (c - d) / (t - s) }'
}

status_kb() { awk -v k="$1:" '$1 == k { print $2 }' "/proc/$E2E_GAME_PID/status"; }

e2e_start_x
e2e_start_game
sleep 1
if [ "$menu" = "--menu" ]; then
  echo "cpu_menu $(cpu_percent)"
fi
# Sound on, the speed typed in, then play.
e2e_key 4
sleep 0.3
e2e_key 2
sleep 0.3
e2e_type "$speed"
e2e_key Return
sleep 0.3
e2e_key 5
# The level's set-up and its tunes.
sleep 3
echo "cpu_play $(cpu_percent)"
awk -v kb="$(status_kb VmHWM)" 'BEGIN { printf "peak_rss_mb %.1f\n", kb / 1024 }'
awk -v kb="$(status_kb VmRSS)" 'BEGIN { printf "rss_mb %.1f\n", kb / 1024 }'
kill -0 "$E2E_GAME_PID" || e2e_fail "the game ended during the measurement"
