#!/usr/bin/env bash
# make bench: every performance figure of qvz beside its budget. Runs the micro-benchmarks and
# the whole-program measurements (the real program under Xvfb, played with xdotool; once more with
# a real sound server, pulseaudio, which bench/sound_server.sh installs where it is missing), then
# prints the table (bench/report.py). Takes about twenty minutes with the defaults; the figures
# and the raw results stay in BUILD/bench.
#   BENCH_RUNS=3      runs of each CPU and memory measurement (the table shows medians)
#   BENCH_SECONDS=30  length of each CPU measurement
#   BENCH_TURNS=100   cats' turns timed at speeds 1, 5 and 10
#   BENCH_STARTS=10   launches timed for the start-up
#   BENCH_MAPS=20     launches of qvz and of DOSBox timed to their window mapped
#   BENCH_REPETITIONS=3  repetitions of each micro-benchmark (medians shown)
# Usage: bash bench/run.sh BUILD-DIRECTORY
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
runs=${BENCH_RUNS:-3}
seconds=${BENCH_SECONDS:-30}
turns=${BENCH_TURNS:-100}
starts=${BENCH_STARTS:-10}
out=$build/bench
qvz=$build/qvz
mkdir -p "$out"
figures=$out/figures.txt
: >"$figures"

say() { echo "== $*" >&2; }
# A measurement that failed is left out of the table (shown as not measured); the rest go on.
failed() { echo "== FAILED: $*" >&2; }
# Appends a script's "name value" lines to the figures, each name prefixed, and shows them.
keep() { sed "s/^/$1/" | tee -a "$figures" >&2; }

[ -x "$build/qvz_bench" ] || { echo "no $build/qvz_bench: is libbenchmark-dev installed?" >&2; exit 1; }
{
  echo "machine $(nproc) cores, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)"
  echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
} | tee "$out/machine.txt" >&2

say "micro-benchmarks, the headless whole game among them"
bash "$here/micro.sh" "$qvz" "$build/qvz_bench" "$out/micro.json" >&2 || failed "micro-benchmarks"

say "start-up, $starts launches"
bash "$here/startup.sh" "$qvz" "$starts" | keep "" || failed "start-up"

say "the window up, qvz and DOSBox, ${BENCH_MAPS:-20} launches each"
bash "$here/window_map.sh" "$qvz" "${BENCH_MAPS:-20}" | keep "" || failed "window map"

for run in $(seq "$runs"); do
  say "CPU and memory, run $run of $runs"
  bash "$here/cpu_memory.sh" "$qvz" 10 "$seconds" --menu | sed 's/^cpu_play /cpu_play_10 /' |
    keep "" || failed "CPU at speed 10, run $run"
  bash "$here/cpu_memory.sh" "$qvz" 1 "$seconds" | sed 's/^cpu_play /cpu_play_1 /' |
    keep "" || failed "CPU at speed 1, run $run"
  # The same fullscreen on a 1280 x 800 screen with no window manager: the picture sharply
  # scaled to 1066 x 800.
  E2E_SCREEN=1280x800 E2E_SCALE=auto QVZ_FULLSCREEN=1 bash "$here/cpu_memory.sh" "$qvz" 10 \
    "$seconds" --menu | sed 's/^cpu_menu /cpu_menu_full /; s/^cpu_play /cpu_play_10_full /' |
    grep '^cpu_' | keep "" || failed "CPU fullscreen at speed 10, run $run"
done

for run in $(seq "$runs"); do
  say "a real sound server: CPU per thread and of the server, onset of sound, run $run of $runs"
  bash "$here/sound_server.sh" "$qvz" "$seconds" | keep "" || failed "sound server, run $run"
done

rm -f "$out"/trace-speed*.txt
traces=()
for speed in 1 5 10; do
  say "latency and pace at speed $speed ($turns turns)"
  bash "$here/latency_pace.sh" "$qvz" "$speed" "$turns" "$out/trace-speed$speed.txt" |
    grep -E '^(turn|drift)' | keep "speed${speed}_" || failed "pace at speed $speed"
  [ -f "$out/trace-speed$speed.txt" ] && traces+=("$out/trace-speed$speed.txt")
done
if [ ${#traces[@]} -gt 0 ]; then
  python3 "$here/trace_summary.py" "${traces[@]}" | grep -E '^(key|processing)' | keep "" ||
    failed "latency"
fi

echo >&2
python3 "$here/report.py" "$figures" "$out/micro.json" "$out/machine.txt" | tee "$out/report.md"
