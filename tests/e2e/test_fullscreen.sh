#!/usr/bin/env bash
# The game filling a 1280 x 800 screen, with and without a window manager:
#   1. no window manager (a kiosk, a bare X server): --fullscreen makes the window the whole
#      screen at its corner, and the picture fills its height at 4:3 (1066 x 800, centred, black
#      at the sides); Alt+Enter gives back the 640 x 480 window in the middle of the screen with
#      the same picture; Alt+Enter again fills the screen;
#   2. under openbox: the window opens at the largest 4:3 size that fits the desktop, the picture
#      fills it, and Alt+Enter goes to the whole screen and back.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh" "$1"

# The window's size and place as WxH+X+Y.
geometry() {
  xwininfo -id "$E2E_WINDOW" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ \
    { y = $4 } /Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h "+" x "+" y }'
}

# The window's size alone.
size() { geometry | cut -d+ -f1; }

is() { [ "$($1)" = "$2" ]; }

expect() { e2e_retry 10 is "$1" "$2" || e2e_fail "the window is $(geometry), expected $2"; }

# What of a screenshot is not black, as WxH+X+Y.
drawn() { convert "$1" -format '%@' info:; }

# A screenshot of the whole screen (`root`) or of the window.
shot() {
  if [ "$1" = root ]; then import -window root "png:$2"; else e2e_shot "$2"; fi
}

# Waits for the options menu in a screenshot of the whole screen or the window, and answers what
# of it is drawn.
menu_drawn() {
  local file=$E2E_TMP/shot.png box=
  for _ in $(seq 50); do
    shot "$1" "$file"
    box=$(drawn "$file")
    # The menu reaches from its row of blocks at the top to the one at the bottom.
    local height=${box#*x}
    [ "${height%%+*}" -gt 250 ] && break
    sleep 0.2
  done
  echo "$box"
}

# Whether box $1 is box $2 scaled by $3/$4 and moved by ($5, $6), to a pixel or two.
scaled_box() {
  awk -v a="$1" -v b="$2" -v n="$3" -v d="$4" -v dx="$5" -v dy="$6" 'BEGIN {
    split(a, p, /[x+]/); split(b, q, /[x+]/)
    want[1] = q[1] * n / d; want[2] = q[2] * n / d
    want[3] = q[3] * n / d + dx; want[4] = q[4] * n / d + dy
    for (i = 1; i <= 4; ++i) if (p[i] - want[i] > 2 || want[i] - p[i] > 2) exit 1
  }'
}

# Waits until what the screen (`root`) or the window shows is box $2 scaled by $3/$4 and moved by
# ($5, $6).
expect_drawn() {
  local file=$E2E_TMP/shot.png box=
  for _ in $(seq 50); do
    shot "$1" "$file"
    box=$(drawn "$file")
    scaled_box "$box" "${@:2}" && return 0
    sleep 0.2
  done
  e2e_fail "drawn in the $1: $box, expected $2 scaled by $3/$4 and moved by ($5, $6)"
}

E2E_SCREEN=1280x800 e2e_start_x

# 1. No window manager.
E2E_SCALE=1 e2e_start_game --fullscreen
expect geometry 1280x800+0+0
full=$(menu_drawn root)
e2e_log "fullscreen, no window manager: drawn $full"
e2e_key alt+Return
expect geometry 640x480+320+160
# 800 / 480 = 5 / 3; the 1066 columns of the picture start at (1280 - 1066) / 2 = 107.
expect_drawn window "$full" 3 5 -64 0
window=$(drawn "$E2E_TMP/shot.png")
e2e_log "window, no window manager: drawn $window"
e2e_key alt+Return
expect geometry 1280x800+0+0
expect_drawn root "$window" 5 3 107 0
e2e_key ctrl+Pause
e2e_wait_exit 10 || e2e_fail "Ctrl+Break did not end the game"

# 2. Under a window manager: a desktop of 1280 x 800 less room for the title bar gives a window
# of 1002 x 752, whose picture is 1002 x 751.
e2e_start_wm
E2E_SCALE=auto e2e_start_game
expect size 1002x752
window=$(menu_drawn window)
e2e_log "window under openbox: drawn $window"
e2e_key alt+Return
expect geometry 1280x800+0+0
expect_drawn root "$window" 1066 1002 107 0
e2e_log "fullscreen under openbox: drawn $(drawn "$E2E_TMP/shot.png")"
e2e_key alt+Return
expect size 1002x752
expect_drawn window "$window" 1 1 0 0
e2e_key ctrl+Pause
e2e_wait_exit 10 || e2e_fail "Ctrl+Break did not end the game"
e2e_log "pass"
