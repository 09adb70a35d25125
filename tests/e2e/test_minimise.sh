#!/usr/bin/env bash
# A minimised window suspends the machine, as a PC whose power is suspended: during play with the
# level's tunes sounding, minimising the window (under openbox) stops the clock (the trace's
# suspend and resume stand at the same time of the game's clock), nothing moves and nothing is
# drawn, and the sound device is let go of; restored, the game goes on where it was, its tune
# sounding again.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh" "$1"

trace=$E2E_TMP/trace.txt

# How many lines of a kind the trace holds, and whether it holds at least `n` of them.
count() { grep -c "^$1 " "$trace" || true; }
holds() { [ "$(count "$1")" -ge "$2" ]; }

# Whether the game has an audio device open: SDL's audio thread is there only then.
sounding() { grep -qs '^SDLAudio' /proc/"$E2E_GAME_PID"/task/*/comm; }
silent() { ! sounding; }

e2e_start_x --wm
e2e_start_game --trace "$trace"
sleep 1
# Sound on, then play: the level's set-up music sounds for about 26 s.
e2e_key 4
sleep 0.3
e2e_key 5
e2e_retry 10 holds turn 2 || e2e_fail "no cats' turns within 10 s of play"
e2e_retry 5 sounding || e2e_fail "no audio device open while the level's music plays"

xdotool windowminimize "$E2E_WINDOW"
e2e_retry 10 holds suspend 1 || e2e_fail "minimising did not suspend the machine"
e2e_retry 5 silent || e2e_fail "the audio device stayed open while suspended"
turns=$(count turn)
presents=$(count present)
sleep 3
[ "$(count turn)" -eq "$turns" ] || e2e_fail "cats' turns went on while minimised"
[ "$(count present)" -eq "$presents" ] || e2e_fail "frames were drawn while minimised"
kill -0 "$E2E_GAME_PID" 2>/dev/null || e2e_fail "the game ended while minimised"

xdotool windowactivate "$E2E_WINDOW" 2>/dev/null || xdotool windowmap "$E2E_WINDOW"
e2e_retry 10 holds resume 1 || e2e_fail "restoring did not resume the machine"
# The game's clock stood still: it resumed where it stopped.
stood=$(awk '/^suspend / { s = $2 } /^resume / { r = $2 } END { printf "%.3f", r - s }' "$trace")
[ "$stood" = 0.000 ] || e2e_fail "the game's clock moved $stood s while suspended"
e2e_retry 10 holds turn $((turns + 2)) || e2e_fail "the cats did not go on"
e2e_retry 5 sounding || e2e_fail "the level's music did not go on"
e2e_key ctrl+Pause
e2e_wait_exit 10 || e2e_fail "Ctrl+Break did not end the game"
e2e_log "pass"
