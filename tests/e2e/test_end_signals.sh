#!/usr/bin/env bash
# Every way of ending the program from outside, at the options menu, in play and in the colour
# editor's five-second wait: SIGTERM and SIGINT end it within moments with the usual status of
# that signal (143, 130), Ctrl+Break and a closed window with status 0. Each time the setup file
# is whole and nothing else is left in the folder.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh" "$1"

e2e_start_x --wm

# Brings the game to a place: menu, play or the colour editor's wait.
go_to() {
  case $1 in
    menu) sleep 1 ;;
    play)
      e2e_key 5
      sleep 1.5
      ;;
    editor)
      e2e_key 3
      sleep 0.5
      e2e_key 1
      sleep 0.5
      e2e_type 6
      e2e_key Return
      sleep 0.5
      ;;
  esac
}

end_by() {
  case $1 in
    TERM | INT) kill -s "$1" "$E2E_GAME_PID" ;;
    break) e2e_key ctrl+Pause ;;
    close) e2e_close_window ;;
  esac
}

expect_end() {
  local place=$1 how=$2 want=$3
  local where
  case $place in
    menu) where="at the menu" ;; play) where="in play" ;; editor) where="in the colour editor" ;;
  esac
  e2e_log "$how $where"
  e2e_start_game
  go_to "$place"
  local start=$EPOCHREALTIME
  end_by "$how"
  # The longest wait of these places is five seconds; the end must not wait for it.
  e2e_wait_exit 3 || e2e_fail "$how $where: still running"
  e2e_log "ended after $(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }') s, status $E2E_GAME_STATUS"
  [ "$E2E_GAME_STATUS" -eq "$want" ] ||
    e2e_fail "$how $where: status $E2E_GAME_STATUS, expected $want"
  [ "$(stat -c %s "$E2E_WORKDIR/QVZSETUP.DAT")" -eq 2453 ] ||
    e2e_fail "$how $where: the setup file is not whole"
  local others
  others=$(ls -A "$E2E_WORKDIR" | grep -v '^QVZSETUP.DAT$' || true)
  [ -z "$others" ] || e2e_fail "$how $where: left behind: $others"
}

for place in menu play editor; do
  expect_end "$place" TERM 143
  expect_end "$place" INT 130
done
expect_end menu break 0
expect_end play break 0
expect_end play close 0
expect_end editor close 0
e2e_log "pass"
