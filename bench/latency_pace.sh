#!/usr/bin/env bash
# Plays the real program under Xvfb with its timing trace on (QVZ_TRACE) and summarises the trace
# (bench/trace_summary.py): the time from each arrow key to the frame that shows the mouse moved,
# and the length of the cats' turns against the tick rule.
# The game is set to SPEED with sound on; once play has begun the mouse steps left and right
# inside the first level's square of blocks, where no cat can reach it, one key every 0.1 to
# 0.2 s, until TURNS cats' turns (default 100) have passed.
# Usage: bash bench/latency_pace.sh path/to/qvz SPEED [TURNS] [TRACE-COPY]
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/../tests/e2e/lib.sh" "$1"
speed=${2:?speed 1..10}
turns=${3:-100}
keep=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
trace=$E2E_TMP/trace.txt
export QVZ_TRACE=$trace

turns_seen() { grep -c '^turn ' "$trace" || true; }

e2e_start_x
e2e_start_game
sleep 1
e2e_key 4
sleep 0.3
e2e_key 2
sleep 0.3
e2e_type "$speed"
e2e_key Return
sleep 0.3
e2e_key 5
e2e_retry 20 grep -q '^turn ' "$trace" || e2e_fail "play did not begin"
e2e_focus
# One turn more than asked: the first turn starts at an arbitrary moment of its clock tick.
key=Left
while [ "$(turns_seen)" -le $((turns + 1)) ]; do
  xdotool key "$key"
  [ "$key" = Left ] && key=Right || key=Left
  sleep "0.1$((RANDOM % 10))"
  kill -0 "$E2E_GAME_PID" 2>/dev/null || e2e_fail "the game ended during the measurement"
done
[ -z "$keep" ] || cp "$trace" "$keep"
python3 "$here/trace_summary.py" --speed "$speed" --turns "$turns" "$trace"
