#!/usr/bin/env bash
# Makes the desktop's setup files the browser test imports, with the desktop program in a private
# X server (the end-to-end tests' harness):
#   delivered.dat  the file a first start writes;
#   desktop.dat    that file after a desktop run: colour 6 changed in the colour menu, then a
#                  game quit at once whose 0 points enter the table (its fifth score lowered to
#                  -5 by hand first) as "Desktop", "made here".
#
#   bash web/tests/setup/make_fixtures.sh build/qvz
# shellcheck source=tests/e2e/lib.sh
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../../tests/e2e/lib.sh" "$1"

setup=$E2E_WORKDIR/QVZSETUP.DAT
shot=$E2E_TMP/screen.png

e2e_start_x
e2e_start_game
e2e_wait_screen 10 "$shot" e2e_options_menu || e2e_fail "no options menu"
e2e_key ctrl+Pause
e2e_wait_exit 5 || e2e_fail "Ctrl+Break did not end the program"
cp "$setup" "$here/delivered.dat"
printf '\xfb\xff' | dd of="$setup" bs=1 seek=1935 conv=notrunc status=none

e2e_start_game
e2e_wait_screen 10 "$shot" e2e_options_menu || e2e_fail "no options menu"
e2e_key 3
e2e_wait_screen 5 "$shot" e2e_colour_menu || e2e_fail "no colour and drawing menu"
e2e_key 1
e2e_wait_screen 5 "$shot" e2e_colour_prompt || e2e_fail "no colour prompt"
e2e_type 6
e2e_key Return
sleep 0.5
e2e_key space
sleep 0.3
e2e_keypad 6 6 6 6 6
sleep 0.5
e2e_key Return
e2e_wait_screen 5 "$shot" e2e_save_prompt || e2e_fail "no save question"
e2e_type y
e2e_wait_screen 5 "$shot" e2e_colour_prompt || e2e_fail "colour mode did not come again"
e2e_type 16
e2e_key Return
e2e_wait_screen 5 "$shot" e2e_options_menu || e2e_fail "no options menu after the colours"
e2e_key 5
sleep 1.5
e2e_key F1
sleep 1
e2e_type "Desktop"
e2e_key Return
e2e_type "made here"
e2e_key Return
e2e_wait_exit 20 || e2e_fail "the program did not end after the high-score entry"
cp "$setup" "$here/desktop.dat"
e2e_log "made $here/delivered.dat and $here/desktop.dat"
