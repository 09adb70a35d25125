#!/usr/bin/env bash
# The score server under load (make bench): qvz-scores on the loopback with SQLite, then with
# PostgreSQL (a cluster of its own, tests/apps/scores/pg_cluster.sh), each loaded for
# SCORES_SECONDS (60) by bench/scores/load.cpp: 50 submitters from 50 addresses, 200 readers of
# the leaderboard keeping their connections open; with SQLite once more with readers opening a
# connection for each request. Before that, the CPU a check takes (bench/scores/checks.cpp). The figures go to
# BUILD/bench/scores.txt as "name value" lines; docs/scores.md holds them.
# Usage: bash bench/scores/run.sh BUILD-DIRECTORY
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
seconds=${SCORES_SECONDS:-60}
out=$build/bench/scores
mkdir -p "$out"
figures=$build/bench/scores.txt
: >"$figures"
for program in qvz-scores qvz_scores_load qvz_scores_checks; do
  [ -x "$build/$program" ] || { echo "no $build/$program: build it first" >&2; exit 1; }
done

# Replays of the repo's recordings and the bot's long games, and what a check costs.
echo "== the cost of a check" >&2
"$build/qvz_scores_checks" "$build/qvz-scores" "$out" "$root"/tests/replays/*.qvzrec |
  tee -a "$figures" >&2

# CPU ticks of the server itself, and of the checkers' children it has waited for.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
child_ticks() { awk '{ print $16 + $17 }' "/proc/$1/stat"; }
share() { awk -v t="$1" -v hz="$(getconf CLK_TCK)" -v s="$2" 'BEGIN { printf "%.2f", t / hz / s }'; }

# One server, loaded: `load DATABASE-NAME [--database URL]`.
load() {
  local name=$1
  shift
  local data
  data=$(mktemp -d "${TMPDIR:-/tmp}/qvz-scores-bench.XXXXXX")
  "$build/qvz-scores" --listen 127.0.0.1:0 --data-dir "$data" "$@" 2>"$out/$name-server.log" &
  local pid=$! port=""
  for _ in $(seq 100); do
    port=$(sed -n 's|^qvz-scores: serving on http://127.0.0.1:\([0-9]*\)/$|\1|p' \
      "$out/$name-server.log")
    [ -n "$port" ] && break
    sleep 0.1
  done
  if [ -z "$port" ]; then
    cat "$out/$name-server.log" >&2
    kill "$pid" 2>/dev/null || true
    return 1
  fi
  echo "== $name: $seconds s of load on port $port (load average $(cut -d" " -f1 /proc/loadavg))" >&2
  echo "load_average_at_start $(cut -d" " -f1 /proc/loadavg)" >"$out/$name-load.txt"
  local before children start=$SECONDS
  before=$(cpu_ticks "$pid")
  children=$(child_ticks "$pid")
  # shellcheck disable=SC2086  # the generator's options, word by word
  "$build/qvz_scores_load" --port "$port" --seconds "$seconds" ${LOAD_OPTIONS:-} \
    "$root"/tests/replays/bot-game.qvzrec "$root"/tests/replays/high-score.qvzrec \
    >>"$out/$name-load.txt"
  local took=$((SECONDS - start))
  {
    echo "server_cpu_share $(share $(($(cpu_ticks "$pid") - before)) "$took")"
    echo "checkers_cpu_share $(share $(($(child_ticks "$pid") - children)) "$took")"
  } >>"$out/$name-load.txt"
  curl -s "http://127.0.0.1:$port/metrics" >"$out/$name-metrics.txt" || true
  kill -TERM "$pid"
  wait "$pid" || true
  rm -rf "$data"
  sed "s/^/${name}_/" "$out/$name-load.txt" | tee -a "$figures" >&2
}

load sqlite
LOAD_OPTIONS=--new-connections load sqlite_fresh
# PostgreSQL: the cluster lives as long as the function that loads it.
export -f load cpu_ticks child_ticks share
export build out seconds root figures
bash "$root/tests/apps/scores/pg_cluster.sh" run bash -c 'load postgres --database "$QVZ_POSTGRES_URL"'
echo "== figures in $figures" >&2
