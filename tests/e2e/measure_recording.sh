#!/usr/bin/env bash
# Measures how large a recording (QVZ_RECORD) of a game played in the real window grows: a game of
# up to SECONDS seconds (default 120) with an arrow key every 0.3 s, ended by F1 unless the cats
# ended it first, then replayed headless (QVZ_REPLAY_FAST=1) to check that it ends as recorded.
# Prints the game's length, the file's size and the time the headless replay took.
# Usage: bash tests/e2e/measure_recording.sh build/qvz [SECONDS]
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh" "$1"
seconds=${2:-120}
recording=$E2E_TMP/game.qvzrec
export QVZ_RECORD=$recording

e2e_start_x
e2e_start_game
e2e_key 5
sleep 1
keys=(Up Down Left Right)
started=$SECONDS
while [ $((SECONDS - started)) -lt "$seconds" ] && kill -0 "$E2E_GAME_PID" 2>/dev/null; do
  xdotool key --window "$E2E_WINDOW" "${keys[RANDOM % 4]}" 2>/dev/null || true
  sleep 0.3
done
played=$((SECONDS - started))
if kill -0 "$E2E_GAME_PID" 2>/dev/null; then
  e2e_key F1
  sleep 2
  xdotool type "Size" 2>/dev/null || true
  xdotool key Return Return 2>/dev/null || true
fi
if ! e2e_wait_exit 30; then
  xdotool key ctrl+Pause 2>/dev/null || true
  e2e_wait_exit 10 || e2e_fail "the game did not end"
fi
unset QVZ_RECORD
start=$(date +%s.%N)
verdict=$(QVZ_REPLAY=$recording QVZ_REPLAY_FAST=1 "$QVZ" 2>&1) || true
took=$(echo "$(date +%s.%N) - $start" | bc)
unpacked=$(od -An -tu4 -j8 -N4 "$recording" | tr -d ' ')
echo "recording of a game of about ${played} s in the window: $(stat -c %s "$recording") bytes" \
  "($unpacked unpacked)"
echo "headless replay: ${took} s: $verdict"
