#!/usr/bin/env bash
# Changing colour 6, the field's colour, in the real window: options 3, colours 1, colour 6, red
# moved by five with the keypad's Right arrow (Left when it is near the top), Enter, "y". The sample box takes the new colour at
# once, the setup file holds it afterwards with no other byte changed, and after leaving the menu
# (16, then 3 and 3 again) and choosing play, the field is drawn in it.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh" "$1"

shot=$E2E_TMP/screen.png
setup=$E2E_WORKDIR/QVZSETUP.DAT

# Colour predicates take the colour first: e2e_wait_screen puts the file last.
sample_is() { [ "$(e2e_pixel "$2" 450 150)" = "$1" ]; }
field_is() { e2e_expect_area "$2" "$1" 530 27 1 436 2>/dev/null; }

saved_colour_6() {
  od -An -t d4 -j $((1939 + 4 * 6)) -N 4 "$setup" | tr -d ' '
}

# The window's colour for components 0..63, as the SDL back end spreads them over 0..255.
rgb() {
  local c out="#"
  for c in "$@"; do out+=$(printf '%02X' $(((c << 2) | (c >> 4)))); done
  echo "$out"
}

keep_shot() {
  if [ -n "${E2E_KEEP:-}" ]; then cp "$shot" "$E2E_KEEP/$1.png"; fi
}

e2e_start_x
e2e_start_game
e2e_wait_screen 10 "$shot" e2e_options_menu || e2e_fail "no options menu"
[ -f "$setup" ] || e2e_fail "no setup file was written at start"
cp "$setup" "$E2E_TMP/before.dat"
old_value=$(saved_colour_6)
red=$((old_value & 255)) green=$(((old_value >> 8) & 255)) blue=$((old_value >> 16))
if [ "$red" -gt 63 ] || [ "$green" -gt 63 ] || [ "$blue" -gt 63 ]; then
  e2e_fail "the delivered colour 6 is no proper colour: $old_value"
fi
arrow=6 new_red=$((red + 5))
if [ "$new_red" -gt 63 ]; then arrow=4 new_red=$((red - 5)); fi
old_colour=$(rgb "$red" "$green" "$blue")
new_colour=$(rgb "$new_red" "$green" "$blue")
new_value=$((65536 * blue + 256 * green + new_red))
e2e_log "colour 6: $old_colour, to become $new_colour"

e2e_key 3
e2e_wait_screen 5 "$shot" e2e_colour_menu || e2e_fail "no colour and drawing menu"
e2e_key 1
e2e_wait_screen 5 "$shot" e2e_colour_prompt || e2e_fail "no colour prompt"
e2e_type 6
e2e_key Return
e2e_wait_screen 5 "$shot" sample_is "$old_colour" || e2e_fail "no sample box of colour 6"
keep_shot colour-mode
# A key ends the five-second wait early; the menu throws it away.
e2e_key space
sleep 0.3
e2e_keypad "$arrow" "$arrow" "$arrow" "$arrow" "$arrow"
e2e_wait_screen 5 "$shot" sample_is "$new_colour" || e2e_fail "the sample box did not change"
keep_shot colour-changed
[ "$(saved_colour_6)" -eq "$old_value" ] || e2e_fail "saved before the answer"
e2e_key Return
e2e_wait_screen 5 "$shot" e2e_save_prompt || e2e_fail "no save question"
e2e_type y
e2e_wait_screen 5 "$shot" e2e_colour_prompt || e2e_fail "colour mode did not come again"
[ "$(saved_colour_6)" -eq "$new_value" ] || e2e_fail "colour 6 saved as $(saved_colour_6)"
# Of the file, only the red byte of colour 6 changed (cmp counts bytes from 1).
changed=$({ cmp -l "$E2E_TMP/before.dat" "$setup" || true; } | awk '{print $1 - 1}' | tr '\n' ' ')
[ "$changed" = "1963 " ] || e2e_fail "bytes changed at offsets: $changed"

e2e_type 16
e2e_key Return
e2e_wait_screen 5 "$shot" e2e_options_menu || e2e_fail "16 did not lead back to the options menu"
e2e_key 3
e2e_wait_screen 5 "$shot" e2e_colour_menu || e2e_fail "no colour and drawing menu the second time"
e2e_key 3
e2e_wait_screen 5 "$shot" e2e_options_menu || e2e_fail "3 did not lead back to the options menu"
e2e_key 5
e2e_wait_screen 10 "$shot" field_is "$new_colour" ||
  e2e_fail "the field is not drawn in the new colour: $(e2e_pixel "$shot" 530 300)"
keep_shot field
e2e_log "pass"
