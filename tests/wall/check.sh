#!/usr/bin/env bash
# The wall between the parts of src/, proven by the compiler (cmake/wall.cmake):
#
#     bash tests/wall/check.sh BUILD_FOLDER
#
# builds each probe of BUILD_FOLDER/wall/probes.txt alone. A probe that must compile has to; one
# that must not has to stop because its header is not found, at the probe's include, while the
# header does exist in src/: then only the part's include roots kept it out.
set -uo pipefail
build=$1
src=$(cd "$(dirname "$0")/../../src" && pwd)
list=$build/wall/probes.txt
if [ ! -f "$list" ]; then
  echo "wall: no $list; configure $build first" >&2
  exit 1
fi
passed=0 failed=0
while read -r target outcome header; do
  output=$(cmake --build "$build" --target "$target" 2>&1)
  status=$?
  problem=
  if [ ! -f "$src/$header" ]; then
    problem="src/$header does not exist, so the probe proves nothing"
  elif [ "$outcome" = compiles ] && [ $status -ne 0 ]; then
    problem="does not compile"
  elif [ "$outcome" = not-found ]; then
    # GCC: "T.cpp:1:10: fatal error: H: No such file or directory";
    # clang and emscripten: "T.cpp:1:10: fatal error: 'H' file not found".
    if [ $status -eq 0 ]; then
      problem="compiles: the part reaches $header"
    elif ! grep "$target.cpp:1:.*fatal error" <<< "$output" |
        grep -qF -e "$header: No such file or directory" -e "'$header' file not found"; then
      problem="fails for another reason than $header not found"
    fi
  fi
  if [ -n "$problem" ]; then
    echo "FAIL $target ($header, must be $outcome): $problem"
    sed 's/^/    /' <<< "$output" | tail -20
    failed=$((failed + 1))
  else
    echo "ok   $target ($header: $outcome)"
    passed=$((passed + 1))
  fi
done < "$list"
echo "wall: $passed passed, $failed failed"
[ $failed -eq 0 ]
