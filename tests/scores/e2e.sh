#!/usr/bin/env bash
# The score server end to end, over HTTP on the loopback address:
# - the recordings of tests/replays are checked with the scores their runs reached;
# - damaged, forged (another score, its checksum made anew) and cut recordings are refused with
#   their reason, and the server stays up; the same recording twice is one game;
# - names, the body limit, the per-address limit and the queue limit answer as they should;
# - kill -9 of the server during a check loses nothing: the check is done after the restart;
# - a checker of its own (--checker-only) checks what a server without checkers took;
# - /healthz, /metrics, the pages and their policy; SIGTERM ends the server with status 0;
# - the leaderboard in headless Chromium (web/tests/scores_test.mjs), where its packages are.
#
#   tests/scores/e2e.sh QVZ_SCORES IDLEGAME
# The store is SQLite in a temporary folder, or the database of QVZ_SCORES_DATABASE (a
# postgresql:// address, emptied first by whoever made it). QVZ_SITE names the built game site
# to serve under /play/ (build-web/site by default, when it is there).
set -euo pipefail
scores=$(realpath "$1")
idlegame=$(realpath "$2")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
replays=$source_dir/tests/replays
work=$(mktemp -d)
server_pid=
checker_pid=
cleanup() {
  [ -n "$server_pid" ] && kill -9 "$server_pid" 2>/dev/null || true
  [ -n "$checker_pid" ] && kill -9 "$checker_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/server.log" ] && tail -n 30 "$work/server.log" >&2
  exit 1
}
store_options=(--data-dir "$work/data")
[ -n "${QVZ_SCORES_DATABASE:-}" ] && store_options=(--database "$QVZ_SCORES_DATABASE")
site=${QVZ_SITE:-$source_dir/build-web/site}
site_options=()
[ -f "$site/index.html" ] && site_options=(--site "$site")

# start_server [OPTION]...: the server on a free port of 127.0.0.1; sets $server_pid and $url.
start_server() {
  : > "$work/server.log"
  "$scores" --listen 127.0.0.1:0 "${store_options[@]}" "${site_options[@]}" "$@" \
    2>> "$work/server.log" &
  server_pid=$!
  for _ in $(seq 100); do
    url=$(sed -n 's|^qvz-scores: serving on \(http://[^/]*\)/$|\1|p' "$work/server.log")
    [ -n "$url" ] && return 0
    kill -0 "$server_pid" 2>/dev/null || fail "the server did not start"
    sleep 0.1
  done
  fail "the server did not say its address"
}
stop_server() {
  kill -TERM "$server_pid"
  local status=0
  wait "$server_pid" || status=$?
  server_pid=
  [ "$status" -eq 0 ] || fail "SIGTERM ended the server with status $status"
}

# recorded_score FILE: the score a recording's run reached, from its footer.
recorded_score() {
  python3 -c 'import struct,sys; print(struct.unpack("<i", open(sys.argv[1], "rb").read()[-12:-8])[0])' "$1"
}

# field JSON NAME: one field of a JSON object.
field() { python3 -c 'import json,sys; print(json.loads(sys.argv[1]).get(sys.argv[2], ""))' "$1" "$2"; }

# submit FILE [NAME]: POST /api/games; prints the status, then the body, on one line each.
submit() {
  local query=
  [ $# -gt 1 ] && query="?name=$(python3 -c 'import sys,urllib.parse; print(urllib.parse.quote(sys.argv[1]))' "$2")"
  curl -s -o "$work/answer" -w '%{http_code}\n' -D "$work/headers" --data-binary "@$1" \
    -H 'Content-Type: application/octet-stream' "$url/api/games$query"
  cat "$work/answer"
}
# submitted FILE [NAME]: the id of a game submitted and taken (202).
submitted() {
  local answer status
  answer=$(submit "$@")
  status=$(head -n 1 <<< "$answer")
  [ "$status" = 202 ] || fail "submitting $1 answered $status: $answer"
  field "$(tail -n 1 <<< "$answer")" id
}
# checked ID: the game's JSON once it is checked (within 60 s).
checked() {
  local game
  for _ in $(seq 600); do
    game=$(curl -s "$url/api/games/$1")
    [ "$(field "$game" state)" = checked ] && { echo "$game"; return 0; }
    sleep 0.1
  done
  fail "game $1 was not checked: $game"
}
# expect_game ID VERDICT SCORE NAME [REASON]
expect_game() {
  local game
  game=$(checked "$1")
  [ "$(field "$game" verdict)" = "$2" ] || fail "game $1: verdict not $2: $game"
  [ "$(field "$game" score)" = "$3" ] || fail "game $1: score not $3: $game"
  [ "$(field "$game" name)" = "$4" ] || fail "game $1: name not $4: $game"
  [ -z "${5:-}" ] || grep -qF -- "$5" <<< "$(field "$game" reason)" || fail "game $1: $game"
  echo "game $1: $(field "$game" verdict), score $(field "$game" score), $(field "$game" name)"
}

start_server --submits-per-minute 30

# --- The kept recordings, checked with the scores their runs reached -----------------------------
curl -sf "$url/healthz" | grep -qx ok || fail "/healthz"
bot=$(submitted "$replays/bot-game.qvzrec" '<b>x</b>')
high=$(submitted "$replays/high-score.qvzrec")
menus=$(submitted "$replays/menus.qvzrec" menus)
page=$(submitted "$replays/page-game.qvzrec")
expect_game "$bot" accepted 2 '<b>x</b>'
expect_game "$high" accepted 0 Bot  # the name typed into the high-score table
expect_game "$menus" no-game-end 0 menus "before its game did"
# Played in the browser to a catch, ended with F1 and a name in the high-score table.
expect_game "$page" accepted "$(recorded_score "$replays/page-game.qvzrec")" 'Page Player'
game=$(checked "$bot")
[ "$(field "$game" lives_lost)" = 5 ] && [ "$(field "$game" speed)" = 10 ] || fail "$game"
# Every kept recording (the page's too) replays to the score its run reached, in its footer.
for file in "$replays"/*.qvzrec; do
  recorded=$(recorded_score "$file")
  game=$(checked "$(submitted "$file")")
  case "$(field "$game" verdict)" in accepted | no-game-end) ;; *) fail "$file: $game" ;; esac
  [ "$(field "$game" score)" = "$recorded" ] || fail "$file: not the score $recorded: $game"
done
curl -sf "$url/api/games/$bot/recording" | cmp -s - "$replays/bot-game.qvzrec" ||
  fail "the recording comes back other than it was sent"

# --- Refused, with their reason; the server stays up ---------------------------------------------
python3 - "$replays/bot-game.qvzrec" "$work" <<'EOF'
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
forged = bytearray(data)
forged[-12:-8] = struct.pack('<i', 9999)
forged[-4:] = struct.pack('<I', zlib.crc32(bytes(forged[:-4])))
open(sys.argv[2] + '/forged.qvzrec', 'wb').write(forged)
open(sys.argv[2] + '/cut.qvzrec', 'wb').write(data[:len(data) // 2])
damaged = bytearray(data)
damaged[len(data) // 2] ^= 0x55
open(sys.argv[2] + '/damaged.qvzrec', 'wb').write(damaged)
open(sys.argv[2] + '/big.bin', 'wb').write(b'x' * (1024 * 1024 + 1))
EOF
expect_game "$(submitted "$work/forged.qvzrec")" not-as-recorded 2 anonymous "recorded 9999"
expect_game "$(submitted "$work/cut.qvzrec")" damaged 0 anonymous "recording"
expect_game "$(submitted "$work/damaged.qvzrec")" damaged 0 anonymous "recording"
curl -sf "$url/healthz" > /dev/null || fail "the server went down"

# --- One game per recording; names; the body limit ----------------------------------------------
[ "$(submitted "$replays/bot-game.qvzrec" other)" = "$bot" ] || fail "the same recording twice made two games"
[ "$(head -n 1 <<< "$(submit "$replays/bot-game.qvzrec" 'sixteen letters!')")" = 400 ] ||
  fail "a name of 16 characters was taken"
[ "$(head -n 1 <<< "$(submit "$work/big.bin")")" = 413 ] || fail "a body over 1 MiB was taken"

# --- The upload form, and the pages -------------------------------------------------------------
location=$(curl -s -o /dev/null -w '%{http_code} %{redirect_url}' -F "recording=@$replays/menus.qvzrec" \
  -F name=form "$url/games")
[ "$location" = "303 $url/games/$menus" ] || fail "the form answered $location"
curl -s -D "$work/page-headers" "$url/" > "$work/board.html"
grep -q "&lt;b&gt;x&lt;/b&gt;" "$work/board.html" || fail "the name is not on the board, escaped"
grep -q "<b>x" "$work/board.html" && fail "a typed name went into the page as HTML"
grep -qi "^content-security-policy: default-src 'none'" "$work/page-headers" || fail "no policy"
curl -sf "$url/games/$menus" | grep -q "before its game did" || fail "the game page"

# --- The per-address limit ----------------------------------------------------------------------
limited=
for i in $(seq 40); do
  printf 'not a recording %s' "$i" > "$work/junk"
  status=$(head -n 1 <<< "$(submit "$work/junk")")
  if [ "$status" = 429 ]; then limited=yes; break; fi
done
[ -n "$limited" ] || fail "40 submissions at once were all taken"
grep -qi '^retry-after: [1-9]' "$work/headers" || fail "429 without Retry-After"

# --- Metrics ------------------------------------------------------------------------------------
metrics=$(curl -sf "$url/metrics")
grep -q '^qvz_scores_checks_total{verdict="accepted"} [1-9]' <<< "$metrics" || fail "$metrics"
grep -q '^qvz_scores_requests_total{route="POST /api/games",status="429"} [1-9]' <<< "$metrics" ||
  fail "no 429 counted: $metrics"
grep -q '^qvz_scores_queue_depth ' <<< "$metrics" || fail "no queue depth"
grep -q '^qvz_scores_check_seconds_count [1-9]' <<< "$metrics" || fail "no check times"

# --- The leaderboard in Chromium ----------------------------------------------------------------
web=$source_dir/web
if [ -d "$web/node_modules/puppeteer-core" ] && [ -x "${QVZ_CHROMIUM:-/usr/bin/chromium}" ]; then
  (cd "$web" && QVZ_SCORES_URL=$url QVZ_SCORES_SITE=$([ ${#site_options[@]} -gt 0 ] && echo 1) \
    node --test tests/scores_test.mjs) || fail "the leaderboard in Chromium"
else
  echo "SKIP: the leaderboard in Chromium (make web-deps installs its packages)"
fi
stop_server

# --- kill -9 during a check loses nothing --------------------------------------------------------
"$idlegame" "$work/long.qvzrec" 30 2> /dev/null || true
[ -s "$work/long.qvzrec" ] || fail "no long recording made"
start_server --check-seconds 20
long=$(submitted "$work/long.qvzrec" long)
for _ in $(seq 200); do
  [ "$(field "$(curl -s "$url/api/games/$long")" state)" = checking ] && break
  sleep 0.02
done
[ "$(field "$(curl -s "$url/api/games/$long")" state)" = checking ] || fail "never saw the check"
kill -9 "$server_pid"
wait "$server_pid" 2> /dev/null || true
server_pid=
echo "killed during the check of game $long"
start_server --check-seconds 20
game=$(curl -s "$url/api/games/$long")
[ "$(field "$game" state)" != checked ] || fail "a check finished by a killed server: $game"
expect_game "$long" no-game-end 0 long
stop_server

# --- A full queue; a checker of its own ----------------------------------------------------------
start_server --checkers 0 --queue-limit 1
printf 'queued %s' "$(date +%s%N)" > "$work/first"
printf 'turned away %s' "$(date +%s%N)" > "$work/second"
first=$(submitted "$work/first")  # no checker: it waits
answer=$(submit "$work/second")
[ "$(head -n 1 <<< "$answer")" = 503 ] || fail "a full queue answered $answer"
grep -qi '^retry-after: [1-9]' "$work/headers" || fail "503 without Retry-After"
"$scores" --checker-only "${store_options[@]}" 2>> "$work/server.log" &
checker_pid=$!
expect_game "$first" damaged 0 anonymous "recording"
kill -TERM "$checker_pid"
wait "$checker_pid" || fail "SIGTERM ended the checker with status $?"
checker_pid=
stop_server
echo "PASS"
