#!/usr/bin/env bash
# Runs the micro-benchmarks (qvz_bench) in a private X server, so that the present benchmarks
# have a real window; the results also go to JSON-FILE. The onset of sound (BM_ToneOnset) is left
# to bench/sound_server.sh, which runs it with a real sound server.
# Usage: bash bench/micro.sh path/to/qvz path/to/qvz_bench JSON-FILE [benchmark options]
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/../tests/e2e/lib.sh" "$1"
bench=${2:?path to qvz_bench}
json=${3:?JSON file}
shift 3
e2e_start_x
QVZ_SCALE=1 SDL_AUDIODRIVER=dummy "$bench" --benchmark_out="$json" --benchmark_out_format=json \
  --benchmark_repetitions="${BENCH_REPETITIONS:-3}" --benchmark_report_aggregates_only=true \
  --benchmark_filter=-BM_ToneOnset "$@"
