# shellcheck shell=bash
# What the printing tests share: opening the rules page, counting the printer-not-ready messages
# on the screen and comparing a printed page with the one expected. Sourced after lib.sh.

PRINTED_RULES=$(dirname "${BASH_SOURCE[0]}")/printed_rules.txt

# The pixels of one text row (1 to 30) of a screenshot, as one checksum.
printing_row() {
  e2e_pixels "$1" 0 $((($2 - 1) * 16)) 640 16 | md5sum | cut -d' ' -f1
}

PRINTING_BLANK_ROW=$(for _ in $(seq $((640 * 16))); do echo "#000000"; done | md5sum | cut -d' ' -f1)

printing_row_blank() { [ "$(printing_row "$1" "$2")" = "$PRINTING_BLANK_ROW" ]; }

# The options menu: nothing in the top row, its row of blocks on row 7.
printing_menu_shown() { printing_row_blank "$1" 1 && ! printing_row_blank "$1" 7; }

# The rules page: its frame from row 1, the prompt on row 28, nothing yet below.
printing_rules_shown() {
  ! printing_row_blank "$1" 1 && ! printing_row_blank "$1" 28 && printing_row_blank "$1" 29 &&
    printing_row_blank "$1" 30
}

# Shows the rules page from the options menu.
printing_open_rules() {
  local shot=$E2E_TMP/screen.png
  e2e_wait_screen 10 "$shot" printing_menu_shown || e2e_fail "no options menu within 10 s"
  e2e_key 1
  e2e_wait_screen 10 "$shot" printing_rules_shown || e2e_fail "no rules page within 10 s"
}

PRINTING_MESSAGE=

# How many printer-not-ready messages stand on the screen: each new one goes on the row below
# the last, and once the bottom row is used the screen scrolls, so they fill the rows from row
# 29 upwards with row 30 left blank.
printing_messages_shown() {
  local row=29 count=0
  while [ $row -ge 1 ] && [ "$(printing_row "$1" $row)" = "$PRINTING_MESSAGE" ]; do
    count=$((count + 1))
    row=$((row - 1))
  done
  echo $count
}

printing_first_message() { ! printing_row_blank "$1" 29; }

# Presses P on the rules page while the printer is not ready: the message appears on row 29.
printing_p_not_ready() {
  local shot=$E2E_TMP/screen.png
  e2e_key p
  e2e_wait_screen 10 "$shot" printing_first_message ||
    e2e_fail "no printer-not-ready message on row 29 within 10 s"
  PRINTING_MESSAGE=$(printing_row "$shot" 29)
  printing_row_blank "$shot" 30 || e2e_fail "row 30 is not blank under the first message"
  [ "$(printing_row "$shot" 28)" != "$PRINTING_MESSAGE" ] || e2e_fail "row 28 shows the message"
}

printing_want_messages=0
printing_has_messages() {
  [ "$(printing_messages_shown "$1")" -eq "$printing_want_messages" ] && printing_row_blank "$1" 30
}

# Presses a key while the printer is still not ready: message number `n` appears.
printing_key_not_ready() {
  local shot=$E2E_TMP/screen.png
  printing_want_messages=$1
  e2e_key space
  e2e_wait_screen 10 "$shot" printing_has_messages ||
    e2e_fail "expected $1 printer-not-ready messages, found $(printing_messages_shown "$shot")"
}

# After printing, the options menu is drawn again.
printing_expect_menu_again() {
  e2e_wait_screen 10 "$E2E_TMP/screen.png" printing_menu_shown ||
    e2e_fail "the options menu did not come back after printing"
}

# Compares a printed page with the rules page as it should come out on paper.
printing_expect_page() {
  if ! cmp -s "$PRINTED_RULES" "$1"; then
    e2e_log "printed page differs from the expected one:"
    diff "$PRINTED_RULES" "$1" | head -n 20 >&2 || true
    e2e_fail "wrong printed page"
  fi
}
