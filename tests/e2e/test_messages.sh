#!/usr/bin/env bash
# What the real program says when the desktop lacks something: no display (DISPLAY unset, or a
# display nobody serves), no sound device, a scale too large for the desktop. Each time the game's
# own words stay, one line says the cause, and nothing of the libraries below reaches the terminal.
source "$(dirname "$0")/lib.sh" "$1"

out=$E2E_TMP/stdout
err=$E2E_TMP/stderr

# expect_lines FILE LINE...: the file holds exactly these lines.
expect_lines() {
  local file=$1
  shift
  local want
  want=$(printf '%s\n' "$@")
  if [ "$(cat "$file")" != "$want" ]; then
    e2e_log "$(basename "$file"): expected"
    printf '%s\n' "$@" | sed 's/^/    /' >&2
    e2e_log "found"
    sed 's/^/    /' "$file" >&2
    return 1
  fi
}

# runs the game without a display, its argument reported by the game first
no_display() {
  local status=0
  (cd "$E2E_WORKDIR" && env -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER "$@" \
    timeout 60 "$QVZ" hello) </dev/null >"$out" 2>"$err" || status=$?
  [ "$status" -eq 1 ] || e2e_fail "no display: exit status $status, expected 1"
  expect_lines "$out" "incorrect command line argument: HELLO" "" \
    "SorRy%, VGA required for this program." || e2e_fail "no display: not the game's words"
}

e2e_log "DISPLAY unset"
no_display -u DISPLAY
expect_lines "$err" "qvz: no display: DISPLAY is not set; start qvz from a desktop session, or set \
DISPLAY to a running X server (for example DISPLAY=:0)" || e2e_fail "DISPLAY unset: not one line"

# A display number that no server answers.
free=90
while [ -e "/tmp/.X11-unix/X$free" ] || [ -e "/tmp/.X$free-lock" ]; do free=$((free + 1)); done
e2e_log "DISPLAY=:$free, which no server answers"
no_display DISPLAY=:$free
expect_lines "$err" "qvz: no display: cannot connect to DISPLAY=:$free; check that the desktop is \
running and that this user may use it (for X: XAUTHORITY, xhost)" ||
  e2e_fail "unreachable display: not one line"

# No sound device: ALSA asked for a device it does not know. The device is looked for when the
# first sound comes: sound on, then play, whose level set-up starts a tune. A scale of 3 on a
# 1280 x 1024 desktop is lowered to 2.
e2e_start_x
export AUDIODEV=qvz-no-such-device XDG_RUNTIME_DIR=
E2E_AUDIODRIVER=alsa E2E_SCALE=3 e2e_start_game
geometry=$(xdotool getwindowgeometry "$E2E_WINDOW" | awk '/Geometry/ { print $2 }')
[ "$geometry" = 1280x960 ] || e2e_fail "the window is $geometry, expected 1280x960 (scale 2)"
e2e_key 4
sleep 0.3
e2e_key 5
e2e_retry 10 grep -q "no sound device" "$E2E_LOG" || e2e_fail "no sound device: nothing said"
e2e_key ctrl+Pause
e2e_wait_exit 10 || e2e_fail "Ctrl+Break did not end the game"
[ "$E2E_GAME_STATUS" -eq 0 ] || e2e_fail "exit status $E2E_GAME_STATUS after Ctrl+Break"
expect_lines "$E2E_LOG" \
  "qvz: scale 3 (a 1920x1440 window) does not fit the desktop (1280x1024); using scale 2" \
  "qvz: no sound device: playing silently" || e2e_fail "not one line for each"
e2e_log "PASS"
