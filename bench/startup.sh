#!/usr/bin/env bash
# Start-up time of the real program under Xvfb with a window manager: from the launch (the
# moment before exec) to the first present after the options menu was drawn, read from the
# program's timing trace (QVZ_TRACE). Launched STARTS times (default 10) in the same folder, so
# all but the first find their setup file; prints "startup_ms MEDIAN" and "startup_ms_max MAX".
# Usage: bash bench/startup.sh path/to/qvz [STARTS]
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/../tests/e2e/lib.sh" "$1"
starts=${2:-10}
here=$(cd "$(dirname "$0")" && pwd)

# Starts the game with its trace in `trace`; the launch time goes to `stamp`.
launch() {
  local trace=$1 stamp=$2
  (
    cd "$E2E_WORKDIR" || exit
    export QVZ_SCALE=1 SDL_AUDIODRIVER=dummy QVZ_TRACE=$trace
    echo "$EPOCHREALTIME" >"$stamp"
    exec "$QVZ"
  ) </dev/null >"$E2E_LOG" 2>&1 &
  E2E_GAME_PID=$!
}

menu_shown() { awk '$1 == "menu" { m = 1 } $1 == "present" && m { found = 1 } END { exit !found }' "$1"; }

e2e_start_x --wm
results=()
for i in $(seq "$starts"); do
  trace=$E2E_TMP/trace$i.txt
  stamp=$E2E_TMP/stamp$i.txt
  launch "$trace" "$stamp"
  e2e_retry 20 menu_shown "$trace" || e2e_fail "start $i: the options menu was not shown"
  results+=("$(python3 "$here/trace_summary.py" --startup "$(cat "$stamp")" "$trace" | awk '{ print $2 }')")
  e2e_stop "$E2E_GAME_PID"
  E2E_GAME_PID=
  sleep 0.5
done
printf '%s\n' "${results[@]}" | sort -n | awk '
  { v[NR] = $1 }
  END { printf "startup_ms %.1f\nstartup_ms_max %.1f\n", (v[int((NR + 1) / 2)] + v[int(NR / 2) + 1]) / 2, v[NR] }'
