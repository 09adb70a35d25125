#!/usr/bin/env bash
# A printer that never becomes ready (QVZ_PRINTER names a destination no server knows): each key
# brings the printer-not-ready message again, one row lower, scrolling once the bottom row is
# used, and nothing is printed; the terminal says why once; Ctrl+Break is the way out.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh" "$1"
# shellcheck source=tests/e2e/printing.sh
source "$(dirname "$0")/printing.sh"

export QVZ_PRINTER=nosuchprinter
export CUPS_SERVER=$E2E_TMP/no-cups.sock

e2e_start_x
e2e_start_game
printing_open_rules
printing_p_not_ready
for n in 2 3 4; do
  printing_key_not_ready $n
done
kill -0 "$E2E_GAME_PID" 2>/dev/null || e2e_fail "the program ended while waiting for the printer"
! grep -q "not printed" "$E2E_LOG" || e2e_fail "a page was sent to a printer that was not ready"
said=$(grep -c "^qvz: the printer is not ready: there is no printer named nosuchprinter" "$E2E_LOG" || true)
[ "$said" -eq 1 ] || e2e_fail "why the printer is not ready was said $said times, not once"

e2e_key ctrl+Pause
e2e_wait_exit 5 || e2e_fail "Ctrl+Break did not end the program within 5 s"
e2e_log "ended with status $E2E_GAME_STATUS"
e2e_log "pass"
