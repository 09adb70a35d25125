#!/usr/bin/env bash
# The end of a game in the real window: after a pause (F12 costs nothing at 0 points) F1 ends
# the game. With a setup file whose fifth entry has -5 points, even 0 points earn a place; the
# name and comment typed land in QVZSETUP.DAT, the GAME OVER picture follows, and the program
# ends by itself with status 0.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh" "$1"

e2e_start_x
# A delivered file from a first run, its fifth score then lowered to -5 (bytes 1910 + 25).
e2e_start_game
e2e_key 5
sleep 1
e2e_close_window_or_break() { e2e_key ctrl+Pause; }
e2e_close_window_or_break
e2e_wait_exit 5 || e2e_fail "Ctrl+Break did not end the program"
file=$E2E_WORKDIR/QVZSETUP.DAT
[ "$(stat -c %s "$file")" -eq 2453 ] || e2e_fail "no delivered setup file"
printf '\xfb\xff' | dd of="$file" bs=1 seek=1935 conv=notrunc status=none

e2e_start_game
e2e_key 5
sleep 1.5
e2e_key F12
sleep 0.5
e2e_key F1
sleep 1
e2e_type "Tester"
e2e_key Return
e2e_type "e2e"
e2e_key Return
e2e_wait_exit 20 || e2e_fail "the program did not end after the high-score entry"
[ "$E2E_GAME_STATUS" -eq 0 ] || e2e_fail "status $E2E_GAME_STATUS"

# Entry 1..4 keep their scores above 0; the new entry is the fifth: name, comment, score 0.
entry=$(dd if="$file" bs=1 skip=1910 count=27 status=none | od -An -c | tr -d ' \n')
e2e_log "entry 5: $entry"
name=$(dd if="$file" bs=1 skip=1910 count=15 status=none)
comment=$(dd if="$file" bs=1 skip=1925 count=10 status=none)
[ "$name" = "Tester         " ] || e2e_fail "name is '$name'"
[ "$comment" = "e2e       " ] || e2e_fail "comment is '$comment'"
[ "$(stat -c %s "$file")" -eq 2453 ] || e2e_fail "the file changed its length"
e2e_log "pass"
