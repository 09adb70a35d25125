#!/usr/bin/env bash
# The real program's command line and environment: each case gives the exit status and the first
# line of output (standard output and error together) that it must bring; a refusal (status 2) is
# that one line and nothing more, whatever the value refused holds. No display is needed:
# everything refused is refused before the game looks for one, and the one case that runs the
# game replays a recording without a window.
source "$(dirname "$0")/lib.sh" "$1"

root=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n 's/^project(qvz VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
recording=$root/tests/replays/menus.qvzrec
see="; see qvz --help"
failures=0

# check STATUS 'FIRST LINE' [VARIABLE=VALUE ...] -- [ARGUMENT ...]
check() {
  local want_status=$1 want_line=$2
  shift 2
  local variables=()
  while [ "$1" != -- ]; do
    variables+=("$1")
    shift
  done
  shift
  local out status=0
  out=$(cd "$E2E_WORKDIR" && env -u DISPLAY -u WAYLAND_DISPLAY "${variables[@]}" \
    timeout 60 "$QVZ" "$@" 2>&1) || status=$?
  local first=${out%%$'\n'*}
  if [ "$status" != "$want_status" ] || [ "$first" != "$want_line" ] ||
    { [ "$status" = 2 ] && [ "$out" != "$first" ]; }; then
    e2e_log "FAIL: ${variables[*]} qvz $*"
    e2e_log "  expected status $want_status, first line: $want_line"
    e2e_log "  got      status $status, first line: $first"
    failures=$((failures + 1))
  fi
}

check 0 "Usage: qvz [OPTION]..." -- --help
check 0 "qvz $version" -- --version
check 0 "Usage: qvz [OPTION]..." QVZ_SCALE=0 -- --scale 0 --nonsense --help
check 2 "qvz: unknown option --nonsense$see" -- --nonsense
check 2 "qvz: --help takes no value$see" -- --help=1
check 2 "qvz: --scale needs a value: scale must be 1 to 16, or auto$see" -- --scale
check 2 "qvz: --record needs a value: record must be a file that can be written, in an existing \
folder$see" -- --record --volume 5
check 2 "qvz: --scale 0: scale must be 1 to 16, or auto$see" -- --scale 0
check 2 "qvz: --scale abc: scale must be 1 to 16, or auto$see" -- --scale abc
check 2 "qvz: --scale=17: scale must be 1 to 16, or auto$see" -- --scale=17
check 2 "qvz: --volume 101: volume must be 0 (silent) to 100$see" -- --volume 101
check 2 "qvz: --fullscreen=2: fullscreen must be 0 or 1$see" -- --fullscreen=2
check 2 "qvz: --replay-fast=yes: replay-fast must be 0 or 1$see" -- --replay-fast=yes
printer="printer must be a printer NAME or NAME/INSTANCE (without blanks, '#' or control \
characters), or file:PATH"
check 2 "qvz: --printer file:: $printer$see" -- --printer file:
check 2 "qvz: --printer \" \": $printer$see" -- --printer " "
check 2 "qvz: QVZ_PRINTER=\"a\\nb\": $printer$see" QVZ_PRINTER=$'a\nb' --
check 2 "qvz: --printer a/b/c: $printer$see" -- --printer a/b/c
# What a refusal echoes stays on its line, and short.
check 2 "qvz: --scale=\"3\\n4\": scale must be 1 to 16, or auto$see" -- --scale=$'3\n4'
check 2 "qvz: --scale \"$(printf 'x%.0s' $(seq 60))\"... (100000 bytes): scale must be 1 to 16, or \
auto$see" -- --scale "$(head -c 100000 /dev/zero | tr '\0' x)"
# Files the run would write late or never are refused now; nothing is made in their place.
check 2 "qvz: --trace /: trace cannot be written (it is a folder)$see" -- --trace /
check 2 "qvz: QVZ_RECORD=/nonexistent/r.qvzrec: record cannot be written (No such file or \
directory)$see" QVZ_RECORD=/nonexistent/r.qvzrec --
long=$(printf 'n%.0s' $(seq 240))
check 2 "qvz: --record \"${long:0:60}\"... (240 bytes): record cannot be written (File name too \
long)$see" -- --record "$long"
check 2 "qvz: --data-dir \"\": data-dir must be an existing folder$see" -- --data-dir ""
check 2 "qvz: --data-dir /nonexistent/qvz: data-dir must be an existing folder$see" \
  -- --data-dir /nonexistent/qvz
check 2 "qvz: QVZ_SCALE=0: scale must be 1 to 16, or auto$see" QVZ_SCALE=0 --
check 2 "qvz: QVZ_SCALE=abc: scale must be 1 to 16, or auto$see" QVZ_SCALE=abc --
check 2 "qvz: QVZ_VOLUME=loud: volume must be 0 (silent) to 100$see" QVZ_VOLUME=loud --
check 2 "qvz: QVZ_FULLSCREEN=yes: fullscreen must be 0 or 1$see" QVZ_FULLSCREEN=yes --
check 2 "qvz: record and replay exclude each other: give one of --record (QVZ_RECORD) and \
--replay (QVZ_REPLAY)$see" QVZ_REPLAY=x.qvzrec -- --record y.qvzrec
# Options win over variables: a good variable does not save a bad option, and a bad variable
# does not matter beside a good option.
check 2 "qvz: --scale 0: scale must be 1 to 16, or auto$see" QVZ_SCALE=2 -- --scale 0
check 0 "qvz: the replay of $recording ended as recorded (score 0)" \
  QVZ_SCALE=abc QVZ_VOLUME=loud QVZ_REPLAY_FAST=maybe QVZ_REPLAY=/nonexistent -- \
  --scale 2 --volume 50 --replay-fast --replay "$recording"

[ "$failures" -eq 0 ] || e2e_fail "$failures command lines did not answer as expected"
[ -z "$(ls -A "$E2E_WORKDIR")" ] || e2e_fail "the refused runs left files: $(ls -A "$E2E_WORKDIR")"
e2e_log "PASS"
