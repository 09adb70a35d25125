#!/usr/bin/env bash
# No printer named and no printing system running: LPT1 is a file and always ready. P on the
# rules page saves the page, as the file printer writes it, as qvz-rules-DATE-TIME.txt in the
# screenshot folder and says so on standard output, and the options menu comes back; a second
# page is a second file beside the first.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh" "$1"
# shellcheck source=tests/e2e/printing.sh
source "$(dirname "$0")/printing.sh"

unset QVZ_PRINTER LPDEST PRINTER
# No server, and none of the machine's client settings or the user's lpoptions.
export CUPS_SERVER=$E2E_TMP/no-cups.sock CUPS_SERVERROOT=$E2E_TMP/no-cups HOME=$E2E_TMP/home
mkdir -p "$HOME"
shots=$E2E_TMP/shots
mkdir "$shots"

# The pages saved so far, one path a line.
pages() { find "$shots" -maxdepth 1 -name 'qvz-rules-*.txt' | sort; }
saved() { [ "$(pages | wc -l)" -eq "$1" ] && [ "$(grep -c '^qvz: rules page saved as ' "$E2E_LOG")" -eq "$1" ]; }

e2e_start_x
e2e_start_game --screenshot-dir "$shots"
for n in 1 2; do
  printing_open_rules
  e2e_key p
  e2e_retry 10 saved $n || e2e_fail "page $n: $(pages | wc -l) files saved; output: $(cat "$E2E_LOG")"
  printing_expect_menu_again
done

while read -r page; do
  printing_expect_page "$page"
  grep -qx "qvz: rules page saved as $page" "$E2E_LOG" || e2e_fail "the output does not name $page"
  [[ $(basename "$page") =~ ^qvz-rules-[0-9]{8}-[0-9]{6}(-2)?\.txt$ ]] || e2e_fail "named $page"
done < <(pages)
left=$(find "$shots" -mindepth 1 -not -name 'qvz-rules-*.txt')
[ -z "$left" ] || e2e_fail "left in the screenshot folder: $left"
! grep -q "not ready" "$E2E_LOG" || e2e_fail "the printer was said not to be ready"
e2e_log "pass"
