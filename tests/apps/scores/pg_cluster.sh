#!/usr/bin/env bash
# A PostgreSQL 15 cluster of its own for the score server's tests and benchmarks: made with
# initdb in a folder, reachable only through a Unix socket in that folder (no TCP port), and
# stopped after. initdb refuses to run as root, so as root (CI) the cluster runs as the
# `postgres` user; otherwise as the calling user.
#   pg_cluster.sh start DIR          makes and starts a cluster in DIR (made if missing), prints
#                                    its URL
#   pg_cluster.sh stop DIR           stops it (DIR stays)
#   pg_cluster.sh run COMMAND ...    a cluster in a temporary folder for one command, which finds
#                                    its URL in QVZ_POSTGRES_URL; stopped and removed after,
#                                    whatever the command did; exits with the command's status
set -euo pipefail
bin=${QVZ_POSTGRES_BIN:-/usr/lib/postgresql/15/bin}

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

url_of() { echo "postgresql:///postgres?host=$1&user=postgres"; }

start() {
  local dir=$1
  [ -x "$bin/initdb" ] || { echo "pg_cluster: no $bin/initdb (postgresql-15)" >&2; exit 1; }
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  # The socket's path has to fit in 107 bytes.
  if [ ${#dir} -gt 90 ]; then
    echo "pg_cluster: $dir is too long a path for the socket" >&2
    exit 1
  fi
  if [ "$(id -u)" -eq 0 ]; then
    chown postgres: "$dir"
  fi
  as_owner "$bin/initdb" -D "$dir/data" -U postgres -A trust -E UTF8 --locale=C --no-sync \
    >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
  # Durability is not what these clusters are for: fsync off keeps the tests quick.
  as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-k $dir -c listen_addresses='' -c fsync=off -c max_connections=200" start \
    >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
  url_of "$dir"
}

stop() {
  local dir=$1
  [ -f "$dir/data/postmaster.pid" ] || return 0
  as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w -t 60 stop >/dev/null
}

case "${1:-}" in
  start) start "${2:?pg_cluster.sh start DIR}" ;;
  stop) stop "${2:?pg_cluster.sh stop DIR}" ;;
  run)
    shift
    [ $# -gt 0 ] || { echo "pg_cluster.sh run COMMAND ..." >&2; exit 2; }
    dir=$(mktemp -d "${TMPDIR:-/tmp}/qvz-pg.XXXXXX")
    # The server user has to reach the folder: mktemp makes it for the caller alone.
    chmod 755 "$dir"
    trap 'stop "$dir" || true; rm -rf "$dir"' EXIT
    trap 'exit 130' INT TERM
    QVZ_POSTGRES_URL=$(start "$dir")
    export QVZ_POSTGRES_URL
    status=0
    "$@" || status=$?
    exit "$status"
    ;;
  *)
    echo "usage: pg_cluster.sh start DIR | stop DIR | run COMMAND ..." >&2
    exit 2
    ;;
esac
