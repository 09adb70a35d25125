#!/usr/bin/env bash
# Print Screen and Ctrl+F5 in the real window, on the rules page (a still screen that any key the
# game sees would leave): the two presses save qvz-YYYYMMDD-HHMMSS.png and a second file under the
# next free name in the game's folder, each pixel for pixel what the window shows, each named by
# its whole path in one line of the game's output, and the rules page stays.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh" "$1"

same_picture() {
  local differing
  differing=$(compare -metric AE "$1" "$2" null: 2>&1) || true
  [ "$differing" = "0" ] || { e2e_log "$1 and $2 differ in $differing pixels"; return 1; }
}

rules_shown() { [ "$(e2e_pixels "$1" 0 0 640 480 | sort -u | wc -l)" -ge 2 ]; }

e2e_start_x
e2e_start_game
sleep 1
e2e_key 1
sleep 1
e2e_shot "$E2E_TMP/rules.png"
e2e_key Print ctrl+F5
shots() { find "$E2E_WORKDIR" -maxdepth 1 -name 'qvz-*.png' | sort; }
e2e_retry 5 test "$(shots | wc -l)" -ge 2 || e2e_fail "no two screenshots in the game's folder"
mapfile -t files < <(shots)
e2e_log "screenshots: ${files[*]##*/}"
[ "${#files[@]}" -eq 2 ] || e2e_fail "${#files[@]} screenshots for two presses"
for f in "${files[@]}"; do
  [[ ${f##*/} =~ ^qvz-[0-9]{8}-[0-9]{6}(-[0-9]+)?\.png$ ]] || e2e_fail "named ${f##*/}"
  [ "$(identify -format '%wx%h' "$f")" = 640x480 ] || e2e_fail "${f##*/} is not 640 x 480"
  same_picture "$f" "$E2E_TMP/rules.png" || e2e_fail "${f##*/} is not the window's picture"
done
# One line of output per screenshot, with its whole path.
mapfile -t said < <(sed -n 's/^qvz: screenshot //p' "$E2E_LOG" | sort)
[ "${said[*]}" = "${files[*]}" ] || e2e_fail "the output names '${said[*]}', not '${files[*]}'"
# Two presses in the same second: the second one takes the name with -2.
stamps=$(printf '%s\n' "${files[@]##*/}" | cut -c1-19 | sort -u)
if [ "$(echo "$stamps" | wc -l)" -eq 1 ]; then
  [ -f "$E2E_WORKDIR/$stamps.png" ] && [ -f "$E2E_WORKDIR/$stamps-2.png" ] ||
    e2e_fail "two screenshots of one second are not $stamps.png and $stamps-2.png"
fi

# The game did not see the key: the rules page is still there; any other key leaves it.
sleep 1
e2e_shot "$E2E_TMP/after.png"
same_picture "$E2E_TMP/after.png" "$E2E_TMP/rules.png" || e2e_fail "the rules page was left"
e2e_key x
sleep 1
e2e_shot "$E2E_TMP/menu.png"
! same_picture "$E2E_TMP/menu.png" "$E2E_TMP/rules.png" 2>/dev/null ||
  e2e_fail "the rules page does not react to keys: the test proves nothing"
rules_shown "$E2E_TMP/rules.png" || e2e_fail "the rules page was blank"
e2e_log "pass"
