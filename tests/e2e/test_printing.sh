#!/usr/bin/env bash
# Printing through CUPS: a private cupsd of the test's own, with one raw queue as the default
# destination whose device is a socket the test listens on, so the job arrives byte for byte.
# The queue starts stopped and refusing jobs: P brings the printer-not-ready message, accepting
# jobs alone is not enough, and once the queue is also enabled the next key prints the rules
# page as one text/plain job of UTF-8 text. The options menu then comes back.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh" "$1"
# shellcheck source=tests/e2e/printing.sh
source "$(dirname "$0")/printing.sh"

cups=$E2E_TMP/cups
received=$E2E_TMP/received.txt
CUPSD_PID=
LISTENER_PID=

printing_cleanup() {
  local status=$?
  set +e
  e2e_stop "$CUPSD_PID"
  e2e_stop "$LISTENER_PID"
  (exit "$status")
  e2e_cleanup
}
trap printing_cleanup EXIT

# cupsd runs its filters and backends as user lp: they must reach the spool below E2E_TMP, and
# its TempDir must be root:lp 1770.
start_cupsd() {
  chmod 711 "$E2E_TMP"
  mkdir -p "$cups"/{spool,cache,state,log,ppd,tmp}
  chmod 755 "$cups"
  chown root:lp "$cups/tmp"
  chmod 1770 "$cups/tmp"
  cat >"$cups/cups-files.conf" <<CONF
ServerRoot $cups
RequestRoot $cups/spool
TempDir $cups/tmp
CacheDir $cups/cache
StateDir $cups/state
AccessLog $cups/log/access_log
ErrorLog $cups/log/error_log
PageLog $cups/log/page_log
SystemGroup root
CONF
  cat >"$cups/cupsd.conf" <<CONF
Listen $cups/cups.sock
LogLevel info
Browsing No
WebInterface No
DefaultAuthType None
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
  cupsd -f -c "$cups/cupsd.conf" -s "$cups/cups-files.conf" >"$cups/log/cupsd.out" 2>&1 &
  CUPSD_PID=$!
  # Every CUPS client of the test, the game included, talks to this server only, and reads no
  # client.conf or lpoptions of the machine's.
  export CUPS_SERVER=$cups/cups.sock CUPS_SERVERROOT=$cups
  unset LPDEST PRINTER
  e2e_retry 20 lpstat -r || {
    cat "$cups/log/cupsd.out" >&2
    e2e_fail "cupsd did not start"
  }
}

# A printer at the end of a socket: everything sent to the port is appended to `received`.
start_listener() {
  python3 -c '
import socket, sys
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen()
print(server.getsockname()[1], flush=True)
while True:
    conn, _ = server.accept()
    with conn, open(sys.argv[1], "ab") as out:
        while data := conn.recv(65536):
            out.write(data)
' "$received" >"$E2E_TMP/port" &
  LISTENER_PID=$!
  e2e_retry 10 test -s "$E2E_TMP/port" || e2e_fail "the listener did not start"
}

start_cupsd
start_listener
# Raw: the page goes to the device as the game sent it (this version of CUPS warns that raw
# queues are deprecated). Without -E the new queue is stopped and refuses jobs.
lpadmin -p rules -v "socket://127.0.0.1:$(cat "$E2E_TMP/port")" -m raw 2>/dev/null ||
  e2e_fail "lpadmin could not add the queue"
lpadmin -d rules

e2e_start_x
e2e_start_game
printing_open_rules
printing_p_not_ready
cupsaccept rules
printing_key_not_ready 2
cupsenable rules
e2e_key space

printing_expect_menu_again
e2e_retry 20 test "$(lpstat -W completed -o rules | wc -l)" -eq 1 ||
  e2e_fail "no completed job within 20 s: $(lpstat -W all -o rules)"
[ "$(lpstat -W not-completed -o rules | wc -l)" -eq 0 ] || e2e_fail "more than one job"
printing_expect_page "$received"
grep -q 'File of type text/plain queued' "$cups/log/error_log" ||
  e2e_fail "the job was not sent as text/plain"
e2e_log "pass"
