#!/usr/bin/env bash
# Measures the real program in a private X server and prints the figures:
#   - CPU time of presenting a changed full 640 x 480 frame (median over the options menu being
#     drawn anew, which clears the whole screen each time), from QVZ_TRACE's per-present costs;
#   - from a key's arrival to the next present (the first visible answer to it), median;
#   - CPU use while the options menu waits for a key, and while the field is shown with no keys
#     pressed (cats moving), each over SECONDS seconds (default 30), from /proc/PID/stat.
# Usage: bash tests/e2e/measure_window.sh build/qvz [SECONDS] [SCALE]
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh" "$1"
seconds=${2:-30}
scale=${3:-1}
trace=$E2E_TMP/trace.txt
export QVZ_TRACE=$trace

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$E2E_GAME_PID/stat"; }

# Percent of one core the game used over `seconds`.
cpu_percent() {
  local t0 t1
  t0=$(cpu_ticks)
  sleep "$seconds"
  t1=$(cpu_ticks)
  awk -v d=$((t1 - t0)) -v hz="$(getconf CLK_TCK)" -v s="$seconds" \
    'BEGIN { printf "%.2f %% of one core (%d ticks of 1/%d s in %d s)", 100 * d / hz / s, d, hz, s }'
}

median_present() {
  awk '$1 == "present" && $4 == "640x480" { print $3 }' "$trace" | sort -n |
    awk '{ v[NR] = $1 } END { if (NR) printf "%.3f ms median, %.3f ms min, %.3f ms max over %d", v[int((NR + 1) / 2)], v[1], v[NR], NR }'
}

# Time from each key press to the first present after it.
key_to_present() {
  awk '$1 == "key" && !key { key = $2 } $1 == "present" && key { print ($2 - key) * 1000; key = 0 }' \
    "$trace" | sort -n |
    awk '{ v[NR] = $1 } END { if (NR) printf "%.3f ms median, %.3f ms max over %d keys", v[int((NR + 1) / 2)], v[NR], NR }'
}

e2e_start_x --wm
E2E_SCALE=$scale e2e_start_game
sleep 1

# Choice 4 switches the sound and shows the menu anew on a cleared screen.
for _ in $(seq 40); do
  e2e_key 4
  sleep 0.15
done
echo "scale $scale: presenting a changed 640 x 480 frame: $(median_present)"
echo "scale $scale: key to present: $(key_to_present)"
echo "scale $scale: options menu waiting: $(cpu_percent)"
e2e_key 5
sleep 2
echo "scale $scale: field shown, no keys: $(cpu_percent)"
grep VmRSS "/proc/$E2E_GAME_PID/status"
e2e_close_window
e2e_wait_exit 5 || e2e_fail "the program did not end after its window was closed"
