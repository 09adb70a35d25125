#!/usr/bin/env bash
# Recorded games in the real window. A short game is recorded with QVZ_RECORD: play, a few moves,
# pause, a screenshot of the paused field, Ctrl+Break. Replayed with QVZ_REPLAY in a fresh folder,
# the window comes to show that very picture while the keys pressed meanwhile are ignored; the
# replay ends by the recorded Ctrl+Break, says it ended as recorded and writes no setup file.
# The same recording replays headless (QVZ_REPLAY_FAST=1); a damaged, cut or foreign file is
# refused with a sentence; Ctrl+Break stops a replay.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh" "$1"

recording=$E2E_TMP/game.qvzrec

# The screen below the status line (which blinks while paused).
below_status() { convert "$1" -crop 640x464+0+16 +repage "$2"; }
same_field() {
  below_status "$1" "$E2E_TMP/a.png"
  below_status "$2" "$E2E_TMP/b.png"
  [ "$(compare -metric AE "$E2E_TMP/a.png" "$E2E_TMP/b.png" null: 2>&1)" = 0 ]
}
field_drawn() { [ "$(e2e_pixel "$1" 530 300)" != "#000000" ]; }

e2e_start_x

# --- Recording -------------------------------------------------------------------------------
export QVZ_RECORD=$recording
e2e_start_game
e2e_key 5
e2e_wait_screen 10 "$E2E_TMP/field.png" field_drawn || e2e_fail "level 1 did not appear"
e2e_keypad 6 6 8
e2e_key Left Down
sleep 1
e2e_key F12
sleep 1
e2e_key Print
e2e_retry 5 compgen -G "$E2E_WORKDIR/qvz-*.png" || e2e_fail "no screenshot of the paused game"
paused=$(compgen -G "$E2E_WORKDIR/qvz-*.png" | head -n 1)
sleep 1
e2e_key ctrl+Pause
e2e_wait_exit 10 || e2e_fail "Ctrl+Break did not end the recorded game"
unset QVZ_RECORD
[ "$E2E_GAME_STATUS" -eq 0 ] || e2e_fail "the recorded game ended with status $E2E_GAME_STATUS"
[ -s "$recording" ] || e2e_fail "no recording written"
e2e_log "recording: $(stat -c %s "$recording") bytes"

# --- Replay in the window ---------------------------------------------------------------------
E2E_WORKDIR=$E2E_TMP/replay
mkdir -p "$E2E_WORKDIR"
export QVZ_REPLAY=$recording
e2e_start_game
sleep 1
e2e_key 1 Right Right F1 F12
e2e_wait_screen 20 "$E2E_TMP/replayed.png" same_field "$paused" ||
  e2e_fail "the replay never showed the recorded pause (last picture: $E2E_TMP/replayed.png)"
e2e_wait_exit 20 || e2e_fail "the replay did not end by the recorded Ctrl+Break"
[ "$E2E_GAME_STATUS" -eq 0 ] || e2e_fail "the replay ended with status $E2E_GAME_STATUS"
grep -q "ended as recorded" "$E2E_LOG" || e2e_fail "the replay did not say it ended as recorded"
[ -z "$(ls "$E2E_WORKDIR")" ] || e2e_fail "the replay wrote into its folder: $(ls "$E2E_WORKDIR")"

# --- Replay headless, as fast as it goes ------------------------------------------------------
out=$(QVZ_REPLAY_FAST=1 "$QVZ" 2>&1) || e2e_fail "headless replay failed: $out"
e2e_log "headless: $out"
[[ $out == *"ended as recorded"* ]] || e2e_fail "headless replay: $out"

# --- Files that are no recording of this program ----------------------------------------------
refused() {
  local file=$1 says=$2 out status=0
  out=$(QVZ_REPLAY=$file timeout 10 "$QVZ" 2>&1) || status=$?
  e2e_log "$(basename "$file"): status $status: $out"
  [ "$status" -eq 2 ] && [[ $out == *"$says"* ]] && [[ $out != *$'\n'* ]] ||
    e2e_fail "$(basename "$file") was not refused cleanly"
}
size=$(stat -c %s "$recording")
cp "$recording" "$E2E_TMP/flipped.qvzrec"
printf '\x55' | dd of="$E2E_TMP/flipped.qvzrec" bs=1 seek=$((size / 2)) conv=notrunc status=none
head -c $((size - 5)) "$recording" >"$E2E_TMP/cut.qvzrec"
refused "$E2E_TMP/flipped.qvzrec" "damaged"
refused "$E2E_TMP/cut.qvzrec" "damaged or cut short"
refused "$paused" "is not a qvz recording"
refused "$E2E_TMP/missing.qvzrec" "cannot be read"

# --- The player stops a replay ----------------------------------------------------------------
E2E_WORKDIR=$E2E_TMP/stopped
mkdir -p "$E2E_WORKDIR"
e2e_start_game
sleep 1
e2e_key ctrl+Pause
e2e_wait_exit 5 || e2e_fail "Ctrl+Break did not stop the replay"
grep -q "was stopped" "$E2E_LOG" || e2e_fail "the stopped replay did not say so"
e2e_log "pass"
