# shellcheck shell=bash disable=SC2034  # AS_PLAYER is read by the scripts that source this one
# Sourced by the start-up benchmarks once tests/e2e/lib.sh is sourced and HOME is set: programs
# start as a player starts them, as a user other than root. Xlib keeps no compose cache for a
# program run by root, so as root the launches run as nobody, who owns HOME and the working
# folder. AS_PLAYER holds the words to put before a launch (none when the user is not root).
AS_PLAYER=()
if [ "$(id -u)" = 0 ]; then
  AS_PLAYER=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  chmod o+x "$E2E_TMP"
  chown 65534:65534 "$HOME" "$E2E_WORKDIR"
fi
