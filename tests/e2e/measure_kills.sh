#!/usr/bin/env bash
# Kills the real game with SIGKILL while it writes its own files, and counts what the kills left:
#   screenshots  a burst of Print Screen presses, the game killed at a random moment within it;
#                every qvz-*.png left must be a whole picture; the temporary files left beside
#                them must be gone after the next screenshot of a new game in the folder
#   recordings   a recorded game ended by Ctrl+Break, killed as soon as the temporary file of
#                its recording appears (or some 50 ms after the key when none does); the
#                recording must be whole or absent, and the temporary files left must be gone
#                once a later --record into the same file has started
# Prints one line of counts for each. Not part of the tests: it takes a minute or two.
# Usage: bash tests/e2e/measure_kills.sh build/qvz [SHOT_ROUNDS] [RECORD_ROUNDS]
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh" "$1"
shot_rounds=${2:-20}
record_rounds=${3:-12}

# Whether the file is a whole PNG: every chunk's checksum right, ending with IEND.
whole_png() {
  python3 - "$1" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
if not data.startswith(b"\x89PNG\r\n\x1a\n"):
    sys.exit(1)
at = 8
while at + 12 <= len(data):
    length, kind = struct.unpack(">I4s", data[at:at + 8])
    body = data[at + 8:at + 8 + length]
    if len(body) != length or at + 12 + length > len(data):
        sys.exit(1)
    (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
    if zlib.crc32(kind + body) != crc:
        sys.exit(1)
    if kind == b"IEND":
        sys.exit(0)
    at += 12 + length
sys.exit(1)
PY
}

kill_game() {
  kill -9 "$E2E_GAME_PID" 2>/dev/null || true
  wait "$E2E_GAME_PID" 2>/dev/null || true
  E2E_GAME_PID=
}

e2e_start_x

# --- Screenshots -----------------------------------------------------------------------------
shots=$E2E_TMP/shots
mkdir -p "$shots"
pictures=0 broken=0 broken_rounds=0 left=0 left_after=0
for round in $(seq "$shot_rounds"); do
  e2e_start_game --screenshot-dir "$shots"
  e2e_key 1
  sleep 0.5
  # shellcheck disable=SC2046  # forty separate key names
  xdotool key --window "$E2E_WINDOW" --delay 30 $(printf 'Print %.0s' $(seq 40)) 2>/dev/null &
  burst=$!
  sleep "0.$((RANDOM % 10))$((RANDOM % 10))"
  kill_game
  kill "$burst" 2>/dev/null || true
  wait "$burst" 2>/dev/null || true
  bad=0
  for f in "$shots"/qvz-*.png; do
    [ -e "$f" ] || continue
    pictures=$((pictures + 1))
    if ! whole_png "$f"; then
      bad=$((bad + 1))
      e2e_log "round $round: ${f##*/}: $(stat -c %s "$f") bytes, not a whole picture"
    fi
    # Looked at once: out of the way of later rounds.
    rm -f "$f"
  done
  broken=$((broken + bad))
  [ "$bad" -eq 0 ] || broken_rounds=$((broken_rounds + 1))
  n=$(find "$shots" -maxdepth 1 -name '.*.tmp' | wc -l)
  left=$((left + n))
done
# The next game's first screenshot in the folder.
e2e_start_game --screenshot-dir "$shots"
e2e_key 1
sleep 0.5
e2e_key Print
sleep 1
left_after=$(find "$shots" -maxdepth 1 -name '.*.tmp' | wc -l)
kill_game
echo "screenshots: $shot_rounds rounds, $pictures pictures, $broken not whole" \
  "(in $broken_rounds rounds), $left temporary files seen after kills," \
  "$left_after left after the next game's screenshot"

# --- Recordings ------------------------------------------------------------------------------
records=$E2E_TMP/records
mkdir -p "$records"
recording=$records/game.qvzrec
whole=0 absent=0 torn=0 left_rounds=0 before=0
for round in $(seq "$record_rounds"); do
  rm -f "$recording"
  e2e_start_game --record "$recording"
  e2e_key 5
  sleep 1
  e2e_key Left Up Right
  # Counted once the game has started (which may have removed earlier ones).
  before=$(find "$records" -maxdepth 1 -name '.*.tmp' | wc -l)
  # The recording is written once the game has ended, in a few milliseconds: a watcher kills
  # the game the moment a file is made in the folder.
  rm -f "$E2E_TMP/watching"
  python3 - "$records" "$E2E_GAME_PID" "$E2E_TMP/watching" <<'PY' &
import ctypes, os, select, signal, sys
folder, pid = sys.argv[1].encode(), int(sys.argv[2])
libc = ctypes.CDLL(None, use_errno=True)
fd = libc.inotify_init()
libc.inotify_add_watch(fd, folder, 0x100)  # IN_CREATE
open(sys.argv[3], "w").close()
ready, _, _ = select.select([fd], [], [], 5)
try:
    os.kill(pid, signal.SIGKILL)
except ProcessLookupError:
    pass
PY
  watcher=$!
  e2e_retry 10 test -e "$E2E_TMP/watching"
  e2e_key ctrl+Pause
  wait "$watcher" || true
  kill_game
  if [ ! -e "$recording" ]; then
    absent=$((absent + 1))
  elif QVZ_REPLAY_FAST=1 "$QVZ" --replay "$recording" >/dev/null 2>&1; then
    whole=$((whole + 1))
  else
    torn=$((torn + 1))
  fi
  [ "$(find "$records" -maxdepth 1 -name '.*.tmp' | wc -l)" -le "$before" ] ||
    left_rounds=$((left_rounds + 1))
done
seen=$(find "$records" -maxdepth 1 -name '.*.tmp' | wc -l)
e2e_start_game --record "$recording"
sleep 0.5
after=$(find "$records" -maxdepth 1 -name '.*.tmp' | wc -l)
kill_game
echo "recordings: $record_rounds rounds, $whole whole, $absent absent, $torn torn;" \
  "a new temporary file left in $left_rounds rounds ($seen there in the end), $after left once a later" \
  "--record has started"
