#!/usr/bin/env bash
# The field frame in a window at scale 1: after choosing play in the options menu, the field is a
# solid square of one colour from (95, 27) to (530, 462) on black. Cells inside it show pieces,
# but the frame's right column and bottom row stay in the field's colour. Closing the window
# then ends the program with status 0.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh" "$1"

shot=$E2E_TMP/field.png

# The frame's right and bottom lines in one colour that is not black, and black around them.
frame_drawn() {
  local file=$1 colour
  colour=$(e2e_pixel "$file" 530 300)
  [ "$colour" != "#000000" ] || return 1
  e2e_expect_area "$file" "$colour" 530 27 1 436 &&
    e2e_expect_area "$file" "$colour" 95 462 436 1
}

e2e_start_x --wm
e2e_start_game
e2e_key 5

e2e_wait_screen 10 "$shot" frame_drawn || e2e_fail "no field frame within 10 s"
field=$(e2e_pixel "$shot" 530 300)
e2e_log "field colour $field"

# Black just outside the frame: the column left of it and right of it, the rows above and below.
e2e_expect_area "$shot" "#000000" 94 27 1 436 || e2e_fail "left of the frame is not black"
e2e_expect_area "$shot" "#000000" 531 27 1 436 || e2e_fail "right of the frame is not black"
e2e_expect_area "$shot" "#000000" 95 26 436 1 || e2e_fail "above the frame is not black"
e2e_expect_area "$shot" "#000000" 95 463 436 1 || e2e_fail "below the frame is not black"
[ "$(e2e_pixel "$shot" 80 12)" = "#000000" ] || e2e_fail "(80, 12) is not black"
# The ends of the two lines (the top-left corner belongs to a cell, which may show a piece).
for corner in "530 27" "95 462" "530 462"; do
  # shellcheck disable=SC2086
  [ "$(e2e_pixel "$shot" $corner)" = "$field" ] || e2e_fail "corner ($corner) is not $field"
done

e2e_close_window
e2e_wait_exit 5 || e2e_fail "the program did not end within 5 s of closing its window"
[ "$E2E_GAME_STATUS" -eq 0 ] || e2e_fail "the program ended with status $E2E_GAME_STATUS"
e2e_log "pass"
