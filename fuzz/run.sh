#!/usr/bin/env bash
# Runs every fuzz target for a while: run.sh BUILD_DIR SECONDS [--scratch]
#
# Each target starts from its corpus in fuzz/corpus/<target>/, which it only reads. What it finds
# new goes to BUILD_DIR/fuzz-corpus/<target>/, kept from run to run, or with --scratch to a
# temporary folder removed afterwards (as `make check` does). A crash, a leak, a sanitizer report,
# a broken invariant or an input that takes over 10 s stops the run with a failure and leaves the
# input in BUILD_DIR/fuzz-artifacts/.
set -euo pipefail

build=$1
seconds=$2
scratch=${3:-}
root=$(cd "$(dirname "$0")/.." && pwd)
artifacts=$build/fuzz-artifacts
mkdir -p "$artifacts"
tmp=
if [ "$scratch" = "--scratch" ]; then
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/qvz-fuzz.XXXXXX")
  trap 'rm -rf "$tmp"' EXIT
fi

declare -A max_len=([setup_file]=4096 [replay]=65536 [music]=2048 [input_line]=600 [menus]=600 [format]=300)
# Key streams say little until they are long enough to get somewhere: no slow growth for those.
declare -A extra=([menus]=-len_control=0)

for dir in "$root"/fuzz/corpus/*/; do
  target=$(basename "$dir")
  work=${tmp:-$build/fuzz-corpus}/$target
  mkdir -p "$work"
  echo "fuzz_$target: ${seconds} s"
  log=$artifacts/$target.log
  if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len="${max_len[$target]:-1024}" ${extra[$target]:-} -print_final_stats=1 \
      -artifact_prefix="$artifacts/$target-" "$work" "$dir" >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    echo "fuzz_$target FAILED (log: $log)" >&2
    exit 1
  fi
  grep -E '^stat::(number_of_executed_units|peak_rss_mb)|DONE' "$log" | sed 's/^/  /'
done
