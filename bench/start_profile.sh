#!/usr/bin/env bash
# The start of qvz step by step, on a bare Xvfb with SDL's dummy sound driver, as a user other
# than root (bench/as_player.sh): each launch runs with bench/start_steps.c preloaded, which notes
# when main is reached (and how many shared libraries are loaded by then), when SDL's subsystems,
# the X connections, the input method, the display's bounds, the window, the map request, the
# first repaints and presents come and go, and when the setup file is first opened. Launches
# STARTS times (default 20), waits for the gamepads to be set up (or 3 s), and prints the medians
# of each step as a table (bench/start_steps.py). With --dosbox, DOSBox is launched in turn with
# qvz and tabled too, up to its window's map request. docs/performance.md ("The start") explains
# the steps.
# Usage: bash bench/start_profile.sh path/to/qvz [STARTS] [--dosbox]
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/../tests/e2e/lib.sh" "$1"
starts=${2:-20}
dosbox=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
shim=$E2E_TMP/start_steps.so
cc -O2 -shared -fPIC -o "$shim" "$here/start_steps.c" -ldl || e2e_fail "start_steps.c does not build"
if [ -n "$dosbox" ] && ! command -v dosbox >/dev/null; then e2e_fail "dosbox is missing"; fi

# Launches a program with the steps noted in `out`, until `last` is noted (or 3 s), then ends it.
launch() {
  local out=$1 last=$2
  shift 2
  # The clock starts in the shell that execs the program, after the change of user.
  (
    cd "$E2E_WORKDIR" || exit
    # shellcheck disable=SC2016  # the launched shell expands them
    exec "${AS_PLAYER[@]}" env START_STEPS_OUT="$out" START_STEPS_SHIM="$shim" bash -c \
      'export LD_PRELOAD=$START_STEPS_SHIM; START_STEPS_T0=$EPOCHREALTIME exec "$@"' launch "$@"
  ) </dev/null >/dev/null 2>&1 &
  local pid=$!
  e2e_retry 3 grep -q "^$last " "$out" || true
  kill "$pid" 2>/dev/null || true
  sleep 0.2
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

e2e_start_x
export SDL_AUDIODRIVER=dummy HOME=$E2E_TMP/home QVZ_SCALE=1
mkdir -p "$HOME"
# shellcheck source=bench/as_player.sh
source "$here/as_player.sh"
steps=$E2E_TMP/steps
mkdir -p "$steps"
[ ${#AS_PLAYER[@]} -eq 0 ] || chown 65534:65534 "$steps"
for i in $(seq "$starts"); do
  launch "$steps/qvz.$i.txt" sdl_gamecontroller_end "$QVZ"
  [ -z "$dosbox" ] || launch "$steps/dosbox.$i.txt" x_map dosbox
done
args=(qvz "$steps"/qvz.*.txt)
[ -z "$dosbox" ] || args+=(-- dosbox "$steps"/dosbox.*.txt)
python3 "$here/start_steps.py" "${args[@]}"
