#!/usr/bin/env bash
# Printing into a file (QVZ_PRINTER=file:PATH): while the file cannot be opened the printer is not
# ready; once its folder exists, the next key prints the rules page into it as UTF-8 text, and
# the options menu comes back.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh" "$1"
# shellcheck source=tests/e2e/printing.sh
source "$(dirname "$0")/printing.sh"

page=$E2E_TMP/paper/rules.txt
export QVZ_PRINTER=file:$page
# No server: the test must not reach a printing system of the machine it runs on.
export CUPS_SERVER=$E2E_TMP/no-cups.sock

e2e_start_x
e2e_start_game
printing_open_rules
printing_p_not_ready
[ ! -e "$page" ] || e2e_fail "something was printed while the printer was not ready"

mkdir "$(dirname "$page")"
e2e_key space
e2e_retry 10 test -s "$page" || e2e_fail "nothing printed within 10 s of the folder appearing"
printing_expect_menu_again
printing_expect_page "$page"
e2e_log "pass"
