#!/usr/bin/env bash
# Level 1 in the real window: the mouse pushes its row of blocks to the right with the keypad
# arrows and the separate arrow keys until the row meets the field's edge; a further push is
# refused. Row 15 then holds blocks in columns 5..14, nothing in 15..18, the mouse in 19 and
# blocks in 20..29, and the window shows exactly that.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh" "$1"

shot=$E2E_TMP/level1.png

# Pixel corner of cell (i, j).
cell_x() { echo $((80 + 15 * $1)); }
cell_y() { echo $((12 + 15 * $1)); }
crop() { convert "$1" -crop "15x15+$(cell_x "$2")+$(cell_y "$3")" +repage -depth 8 txt:- | awk 'NR > 1 { print $3 }'; }

field_drawn() {
  local colour
  colour=$(e2e_pixel "$1" 530 300)
  [ "$colour" != "#000000" ] && [ "$(crop "$1" 10 10 | sort -u | wc -l)" -gt 1 ]
}

e2e_start_x
e2e_start_game
e2e_key 5
e2e_wait_screen 10 "$shot" field_drawn || e2e_fail "level 1 did not appear"

# The delivered pieces: a block has several colours; the mouse differs from a block.
block=$(crop "$shot" 10 10)
mouse=$(crop "$shot" 15 15)
[ "$(echo "$block" | sort -u | wc -l)" -ge 3 ] || e2e_fail "the block sprite looks flat"
[ "$mouse" != "$block" ] || e2e_fail "the mouse looks like a block"

e2e_keypad 6 6 6
e2e_key Right Right Right
sleep 1
e2e_shot "$shot"
field=$(e2e_pixel "$shot" 530 300)
empty=$(for _ in $(seq 225); do echo "$field"; done)

for i in $(seq 5 29); do
  got=$(crop "$shot" "$i" 15)
  if [ "$i" -le 14 ] || [ "$i" -ge 20 ]; then
    [ "$got" = "$block" ] || e2e_fail "cell ($i, 15) is not a block"
  elif [ "$i" -le 18 ]; then
    [ "$got" = "$empty" ] || e2e_fail "cell ($i, 15) is not empty"
  else
    [ "$got" = "$mouse" ] || e2e_fail "cell ($i, 15) is not the mouse"
  fi
done
e2e_log "pass"
