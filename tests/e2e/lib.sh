# shellcheck shell=bash disable=SC2034  # the E2E_ variables are read by the tests
# End-to-end test harness: runs the real program in a private X server, types into its window
# and reads its pixels. A test script sources this file with the program's path as $1:
#
#   source "$(dirname "$0")/lib.sh" "$1"
#   e2e_start_x --wm
#   e2e_start_game
#   e2e_key 5
#   e2e_shot "$E2E_TMP/screen.png"
#
# Everything started here (game, window manager, X server) is stopped and the temporary files
# removed on every way out of the script. Needs xvfb, x11-utils, x11-xserver-utils, xdotool,
# wmctrl, openbox and imagemagick.

set -euo pipefail

if [ $# -lt 1 ] || [ ! -x "$1" ]; then
  echo "usage: $0 path/to/qvz" >&2
  exit 2
fi
QVZ=$(readlink -f "$1")
E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/qvz-e2e.XXXXXX")
E2E_WORKDIR=$E2E_TMP/work       # the game's current directory: its setup file goes here
E2E_LOG=$E2E_TMP/game.log       # the game's terminal output
mkdir -p "$E2E_WORKDIR"
E2E_XVFB_PID=
E2E_WM_PID=
E2E_GAME_PID=
E2E_WINDOW=
E2E_GAME_STATUS=
export DISPLAY=

e2e_log() { echo "[e2e $(date +%T.%N | cut -c1-12)] $*" >&2; }

e2e_fail() {
  e2e_log "FAIL: $*"
  if [ -s "$E2E_LOG" ]; then
    e2e_log "game output:"
    sed 's/^/    /' "$E2E_LOG" >&2
  fi
  if [ -n "${E2E_KEEP:-}" ] && [ -n "$E2E_WINDOW" ]; then
    e2e_shot "$E2E_KEEP/failure.png" 2>/dev/null && e2e_log "screenshot: $E2E_KEEP/failure.png"
  fi
  exit 1
}

e2e_stop() {
  local pid=$1
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

e2e_cleanup() {
  local status=$?
  set +e
  e2e_stop "$E2E_GAME_PID"
  e2e_stop "$E2E_WM_PID"
  e2e_stop "$E2E_XVFB_PID"
  rm -rf "$E2E_TMP"
  exit "$status"
}
trap e2e_cleanup EXIT
trap 'exit 130' INT TERM

# Runs a command until it succeeds or `seconds` have passed.
e2e_retry() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# Starts Xvfb on a free display (the server picks the number itself and reports it once it takes
# connections), 1280 x 1024 unless E2E_SCREEN says otherwise; with --wm also openbox, which the
# window-close tests need.
e2e_start_x() {
  local fifo=$E2E_TMP/displayfd
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "${E2E_SCREEN:-1280x1024}x24" -nolisten tcp -noreset 3>"$fifo" \
    >"$E2E_TMP/xvfb.log" 2>&1 &
  E2E_XVFB_PID=$!
  local number
  if ! read -r -t 20 number <"$fifo"; then
    cat "$E2E_TMP/xvfb.log" >&2
    e2e_fail "Xvfb did not start"
  fi
  export DISPLAY=:$number
  e2e_retry 20 xdpyinfo || e2e_fail "Xvfb on $DISPLAY takes no connections"
  e2e_log "Xvfb on $DISPLAY"
  # Held keys must not repeat: every press is sent on purpose.
  xset r off
  if [ "${1:-}" = "--wm" ]; then e2e_start_wm; fi
}

# Starts openbox on the X server already running.
e2e_start_wm() {
  XDG_CONFIG_HOME=$E2E_TMP/config XDG_CACHE_HOME=$E2E_TMP/cache \
    openbox --sm-disable >"$E2E_TMP/openbox.log" 2>&1 &
  E2E_WM_PID=$!
  e2e_retry 20 wmctrl -m || e2e_fail "openbox did not start"
}

# Starts the game in its own empty directory, waits for its window and gives it the focus.
# Extra arguments go to the game's command line. The scale is 1 unless E2E_SCALE says otherwise,
# the sound goes nowhere unless E2E_AUDIODRIVER names another SDL driver.
e2e_start_game() {
  (cd "$E2E_WORKDIR" &&
    exec env QVZ_SCALE="${E2E_SCALE:-1}" SDL_AUDIODRIVER="${E2E_AUDIODRIVER:-dummy}" "$QVZ" "$@") \
    </dev/null >"$E2E_LOG" 2>&1 &
  E2E_GAME_PID=$!
  E2E_WINDOW=$(timeout 20 xdotool search --sync --onlyvisible --name '^qvz$' | head -n 1) ||
    e2e_fail "no window titled qvz appeared"
  [ -n "$E2E_WINDOW" ] || e2e_fail "no window titled qvz appeared"
  e2e_focus
  e2e_log "game $E2E_GAME_PID, window $E2E_WINDOW"
}

e2e_focus() {
  timeout 10 xdotool windowfocus --sync "$E2E_WINDOW" || e2e_fail "cannot focus the window"
}

# Types keys (xdotool key names: 5, Return, F1, Up, ctrl+Pause; numbers of two or more digits
# are X keycodes) into the game window.
e2e_key() {
  e2e_focus
  xdotool key --delay 50 "$@"
}

# Presses keypad digits, as the arrows of the keypad with Num Lock off. They go by keycode:
# sent by name (KP_8), xdotool may switch Num Lock around them.
e2e_keypad() {
  local codes=() k
  for k in "$@"; do
    case $k in
      7) codes+=(79) ;; 8) codes+=(80) ;; 9) codes+=(81) ;;
      4) codes+=(83) ;; 5) codes+=(84) ;; 6) codes+=(85) ;;
      1) codes+=(87) ;; 2) codes+=(88) ;; 3) codes+=(89) ;;
      0) codes+=(90) ;;
      *) e2e_fail "no keypad key $k" ;;
    esac
  done
  e2e_key "${codes[@]}"
}

# Types text as characters.
e2e_type() {
  e2e_focus
  xdotool type --delay 50 "$1"
}

# Saves the window's drawing area (640 x 480 at QVZ_SCALE=1) as PNG.
e2e_shot() {
  import -window "$E2E_WINDOW" "png:$1"
}

# Prints the colours of a rectangle of a screenshot as #RRGGBB, one line per pixel, row by row.
e2e_pixels() {
  local file=$1 x=$2 y=$3 w=${4:-1} h=${5:-1}
  convert "$file" -crop "${w}x${h}+${x}+${y}" +repage -depth 8 txt:- |
    awk 'NR > 1 { print $3 }'
}

e2e_pixel() { e2e_pixels "$1" "$2" "$3" 1 1; }

# Answers whether every pixel of the rectangle has the colour `want` (#RRGGBB); otherwise says
# which colours it found.
e2e_expect_area() {
  local file=$1 want=$2 x=$3 y=$4 w=$5 h=$6 found
  found=$(e2e_pixels "$file" "$x" "$y" "$w" "$h" | sort | uniq -c | sort -rn)
  if [ "$(echo "$found" | wc -l)" -ne 1 ] || [ "$(echo "$found" | awk '{print $2}')" != "$want" ]; then
    e2e_log "area ${w}x${h}+${x}+${y}: expected all $want, found:"
    echo "$found" | head -n 5 | sed 's/^/    /' >&2
    return 1
  fi
}

# Whether any pixel of the rectangle of a screenshot is not black.
e2e_ink() {
  e2e_pixels "$1" "$2" "$3" "$4" "$5" | awk '$0 != "#000000" { n++ } END { exit n == 0 }'
}

# Screens of the game in a screenshot, told apart by where they have text: text row r covers
# y = 16 (r - 1) to 16 r - 1, column c covers x = 8 (c - 1) to 8 c - 1.
e2e_options_menu() { e2e_ink "$1" 72 144 56 16 && ! e2e_ink "$1" 0 0 640 16; } # "OPTIONS", row 1 empty
e2e_colour_menu() { e2e_ink "$1" 0 0 32 16; }                                # "This option..."
e2e_colour_prompt() { e2e_ink "$1" 32 320 400 16 && ! e2e_ink "$1" 0 336 640 16; } # row 21, not 22
e2e_save_prompt() { e2e_ink "$1" 0 336 400 16; }                             # row 22

# Takes screenshots into `file` until `predicate file` succeeds or `seconds` have passed.
e2e_wait_screen() {
  local seconds=$1 file=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  while :; do
    e2e_shot "$file" && "$@" "$file" && return 0
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}

# Closes the window as the window manager's close button does (WM_DELETE_WINDOW). Needs --wm.
e2e_close_window() {
  wmctrl -i -c "$E2E_WINDOW"
}

# Waits up to `seconds` for the game to end; its exit status lands in E2E_GAME_STATUS.
e2e_wait_exit() {
  local seconds=$1
  local deadline=$((SECONDS + seconds))
  while kill -0 "$E2E_GAME_PID" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
  E2E_GAME_STATUS=0
  wait "$E2E_GAME_PID" || E2E_GAME_STATUS=$?
  E2E_GAME_PID=
}
