#!/usr/bin/env bash
# Xlib's compose cache, for a player (nobody when the tests run as root: Xlib keeps no cache for
# root) with a fresh HOME under Xvfb:
#   1. the first start leaves the parsed compose table in ~/.cache/qvz/compose, made for the
#      player alone, as Xlib takes no other folder;
#   2. the next start reads it and writes none anew (Xlib replaces a cache file it refuses);
#   3. a start whose cache folder cannot be made still comes up and says nothing of it.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh" "$1"

home=$E2E_TMP/home
mkdir -p "$home"
player=()
if [ "$(id -u)" = 0 ]; then
  player=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  chmod o+x "$E2E_TMP"
  chown 65534:65534 "$home" "$E2E_WORKDIR"
fi

# Starts the game as the player, with the given environment, and waits for its window.
start_as_player() {
  (cd "$E2E_WORKDIR" && exec "${player[@]}" env -u XCOMPOSECACHE -u XDG_CACHE_HOME HOME="$home" \
    QVZ_SCALE=1 SDL_AUDIODRIVER=dummy "$@" "$QVZ") </dev/null >"$E2E_LOG" 2>&1 &
  E2E_GAME_PID=$!
  E2E_WINDOW=$(timeout 20 xdotool search --sync --onlyvisible --name '^qvz$' | head -n 1) ||
    e2e_fail "no window titled qvz appeared"
}

stop_game() {
  e2e_stop "$E2E_GAME_PID"
  E2E_GAME_PID=
  E2E_WINDOW=
}

e2e_start_x
cache=$home/.cache/qvz/compose

# 1. The first start.
start_as_player
e2e_retry 10 bash -c "ls -A '$cache' | grep -q ." || e2e_fail "no cache file in $cache"
stop_game
for folder in "$home/.cache" "$home/.cache/qvz" "$cache"; do
  [ "$(stat -c %a "$folder")" = 700 ] || e2e_fail "$folder has mode $(stat -c %a "$folder")"
done
[ "$(find "$cache" -type f | wc -l)" = 1 ] || e2e_fail "more than one file in $cache"
file=$(find "$cache" -type f)
before=$(stat -c '%i %Y %s' "$file")

# 2. The next start.
start_as_player
sleep 1
stop_game
[ "$(stat -c '%i %Y %s' "$file" 2>/dev/null)" = "$before" ] ||
  e2e_fail "the second start did not take the cache file as it was"

# 3. No folder to be had.
touch "$E2E_TMP/file"
chmod o+r "$E2E_TMP/file"
start_as_player XDG_CACHE_HOME="$E2E_TMP/file"
sleep 1
stop_game
[ ! -s "$E2E_LOG" ] || e2e_fail "the start said: $(cat "$E2E_LOG")"
e2e_log "pass"
