#!/usr/bin/env bash
# Starts a service as its systemd unit would, where systemd is not the init (a container, CI):
#
#     bash tests/packaging/run_unit.sh UNIT_FILE [ARG]...
#
# reads ExecStart, User, Group, WorkingDirectory, UMask, StateDirectory and StateDirectoryMode
# from the unit, makes the state folder as systemd does (owned by the user, with its mode), and
# runs ExecStart with the ARGs after it as that user and group, with no capabilities, no new
# privileges, the unit's umask, in its working folder and with the environment systemd gives a
# service (PATH, HOME, USER, LOGNAME, SHELL, STATE_DIRECTORY). The program replaces the script:
# its process id is the script's. The sandboxing options (ProtectSystem= and the like) need
# systemd; `systemd-analyze security` rates them.
set -euo pipefail
unit=$1
shift
setting() { sed -n "s/^$1=//p" "$unit" | tail -n 1; }
exec_start=$(setting ExecStart)
user=$(setting User)
group=$(setting Group)
group=${group:-$user}
workdir=$(setting WorkingDirectory)
umask_value=$(setting UMask)
state=$(setting StateDirectory)
state_mode=$(setting StateDirectoryMode)
[ -n "$exec_start" ] && [ -n "$user" ] || { echo "run_unit: $unit has no ExecStart or User" >&2; exit 1; }
env_state=()
if [ -n "$state" ]; then
  install -d -o "$user" -g "$group" -m "${state_mode:-0755}" "/var/lib/$state"
  env_state=(STATE_DIRECTORY="/var/lib/$state")
fi
home=$(getent passwd "$user" | cut -d: -f6)
shell=$(getent passwd "$user" | cut -d: -f7)
cd "${workdir:-/}"
umask "${umask_value:-0022}"
read -r -a command <<< "$exec_start"
exec setpriv --reuid="$user" --regid="$group" --init-groups --no-new-privs \
  --inh-caps=-all --bounding-set=-all -- \
  env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME="$home" \
  USER="$user" LOGNAME="$user" SHELL="$shell" "${env_state[@]}" "${command[@]}" "$@"
