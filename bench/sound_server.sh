#!/usr/bin/env bash
# The real program with a real sound server: pulseaudio with a null sink, private to this run,
# under Xvfb. pulseaudio is installed with apt-get when it is missing (root only). Prints "name
# value" lines: CPU in percent of one core per thread of the game and of the server
# (bench/thread_cpu.py), each over SECONDS (default 30):
#   pulse_alone_server the server by itself, before the game starts
#   pulse_menu_*       waiting in the options menu
#   pulse_play_on_*    play at speed 1 with sound on: the level's tunes, then cats without a sound
#   pulse_play_off_*   the same with sound off
# and, from the game's timing trace, the onset of sound: from the moment a tone is queued while
# the speaker is silent to the moment its first sample is handed to the device (opening the
# device first where it is closed). The sound-on play gives two: the level's first tune, and the
# end of the game's tunes after F1 once the level's tunes have long ended; BM_ToneOnset of
# qvz_bench (bench/onset_bench.cpp), where it was built beside the program, sixteen more.
#   onset_ms_median, onset_ms_max, onsets
# Usage: bash bench/sound_server.sh path/to/qvz [SECONDS]
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/../tests/e2e/lib.sh" "$1"
seconds=${2:-30}
here=$(cd "$(dirname "$0")" && pwd)

if ! command -v pulseaudio >/dev/null; then
  [ "$(id -u)" = 0 ] || e2e_fail "pulseaudio is missing: apt-get install pulseaudio"
  e2e_log "installing pulseaudio"
  { apt-get install -y --no-install-recommends pulseaudio ||
    { apt-get update && apt-get install -y --no-install-recommends pulseaudio; }; } >&2 ||
    e2e_fail "pulseaudio could not be installed"
fi

pulse=$E2E_TMP/pulse
mkdir -p "$pulse"
PULSE_PID=
# The server goes first, then lib.sh's clean-up, which answers the script's status.
trap 'status=$?; e2e_stop "$PULSE_PID"; (exit $status); e2e_cleanup' EXIT
HOME=$pulse XDG_RUNTIME_DIR=$pulse XDG_CONFIG_HOME=$pulse pulseaudio -n --daemonize=no \
  --exit-idle-time=-1 --log-target=stderr \
  --load="module-null-sink sink_name=bench" \
  --load="module-native-protocol-unix auth-anonymous=1 socket=$pulse/native" \
  2>"$E2E_TMP/pulse.log" &
PULSE_PID=$!
export PULSE_SERVER=unix:$pulse/native
e2e_retry 20 pactl info || { cat "$E2E_TMP/pulse.log" >&2; e2e_fail "pulseaudio did not start"; }
export E2E_AUDIODRIVER=pulseaudio
trace=$E2E_TMP/trace.txt
export QVZ_TRACE=$trace

measure() { python3 "$here/thread_cpu.py" "$1" "$E2E_GAME_PID" "$PULSE_PID" "$seconds"; }

# Speed 1 typed into the options menu, sound on or off, then play; the set-up's drawing passes.
play() {
  [ "$1" = on ] && { e2e_key 4; sleep 0.3; }
  e2e_key 2
  sleep 0.3
  e2e_type 1
  e2e_key Return
  sleep 0.3
  e2e_key 5
  sleep 3
}

# The server by itself, before the game connects: what the game's figures compare with.
sleep 1
python3 "$here/thread_cpu.py" pulse_alone "$PULSE_PID" 0 "$seconds" | grep '^pulse_alone_game' |
  sed 's/^pulse_alone_game/pulse_alone_server/'

e2e_start_x
e2e_start_game
sleep 1
measure pulse_menu
play on
measure pulse_play_on
e2e_key F1
sleep 3
e2e_stop "$E2E_GAME_PID"
E2E_GAME_PID=
unset QVZ_TRACE

e2e_start_game
sleep 1
play off
measure pulse_play_off
e2e_stop "$E2E_GAME_PID"
E2E_GAME_PID=

# More onsets from qvz_bench beside the program, where it was built: a tone after more than a
# second of silence (the device opens first) and one a moment after the last, eight times each.
bench=$(dirname "$QVZ")/qvz_bench
traces=("$trace")
if [ -x "$bench" ]; then
  QVZ_TRACE=$E2E_TMP/onsets.txt SDL_AUDIODRIVER=pulseaudio "$bench" --benchmark_filter=BM_ToneOnset \
    >&2 || e2e_fail "BM_ToneOnset failed"
  traces+=("$E2E_TMP/onsets.txt")
fi
python3 "$here/trace_summary.py" --onsets "${traces[@]}"
