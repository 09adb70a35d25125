#!/usr/bin/env bash
# The installed program started as its menu entry starts it (the entry's Exec line, in the home
# folder, with a fresh HOME and no XDG variables but those the case sets), under Xvfb:
#   1. a new player: the delivered setup file is written into ~/.local/share/qvz, and a Ctrl+F5
#      screenshot lands in the qvz folder of the pictures folder user-dirs.dirs names, as its one
#      line of output says; nothing lands in the home folder;
#   2. a player of earlier menu starts: ~/QVZSETUP.DAT is copied into $XDG_DATA_HOME/qvz, byte
#      for byte, one line says so, and the old file stays as it was; screenshots go to
#      ~/Pictures/qvz, since user-dirs.dirs names the home folder itself.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh" "$1"
SRC=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(dirname "$QVZ")
PREFIX=$E2E_TMP/prefix
APP=io.github.qvz.qvz

make -s -C "$SRC" -o deps-run BUILD="$BUILD" PREFIX="$PREFIX" install >"$E2E_TMP/install.log" 2>&1 ||
  { cat "$E2E_TMP/install.log" >&2; e2e_fail "make install"; }
exec_line=$(sed -n 's/^Exec=//p' "$PREFIX/share/applications/$APP.desktop")
read -ra command <<<"$exec_line"
[ "${command[0]}" = "$PREFIX/bin/qvz" ] || e2e_fail "the entry starts ${command[0]}"

# Starts the entry's command in the home folder, as a desktop does, with the given environment.
start_from_menu() {
  local home=$1
  shift
  (cd "$home" && exec env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_PICTURES_DIR HOME="$home" \
    QVZ_SCALE=1 SDL_AUDIODRIVER=dummy "$@" "${command[@]}") </dev/null >"$E2E_LOG" 2>&1 &
  E2E_GAME_PID=$!
  E2E_WINDOW=$(timeout 20 xdotool search --sync --onlyvisible --name '^qvz$' | head -n 1) ||
    e2e_fail "no window titled qvz appeared"
  e2e_focus
}

stop_game() {
  e2e_key ctrl+Pause
  e2e_wait_exit 10 || e2e_fail "the game did not end on Ctrl+Break"
  E2E_WINDOW=
}

# Ctrl+F5 on the menu; answers the path the output names, which must be a picture in `folder`.
screenshot_into() {
  local folder=$1 path
  e2e_key ctrl+F5
  e2e_retry 5 grep -q '^qvz: screenshot ' "$E2E_LOG" || e2e_fail "no screenshot line in the output"
  path=$(sed -n 's/^qvz: screenshot //p' "$E2E_LOG")
  [ "$(dirname "$path")" = "$folder" ] || e2e_fail "the screenshot went to $path, not into $folder"
  [ "$(identify -format '%wx%h' "$path")" = 640x480 ] || e2e_fail "$path is no 640 x 480 picture"
}

e2e_start_x

# 1. A new player.
home=$E2E_TMP/new
mkdir -p "$home/.config"
# shellcheck disable=SC2016  # $HOME is for the desktop's tools to expand
echo 'XDG_PICTURES_DIR="$HOME/Bilder"' >"$home/.config/user-dirs.dirs"
start_from_menu "$home"
setup=$home/.local/share/qvz/QVZSETUP.DAT
e2e_retry 10 test -s "$setup" || e2e_fail "no setup file in ~/.local/share/qvz"
[ "$(stat -c %a "$home/.local/share/qvz")" = 700 ] || e2e_fail "the data folder is open to others"
sleep 1
screenshot_into "$home/Bilder/qvz"
stop_game
[ "$(stat -c %s "$setup")" -eq 2453 ] || e2e_fail "the setup file is not the delivered one"
left=$(find "$home" -maxdepth 1 -type f)
[ -z "$left" ] || e2e_fail "files landed in the home folder: $left"

# 2. A player of earlier menu starts, with high scores in ~/QVZSETUP.DAT.
home=$E2E_TMP/old
mkdir -p "$home/.config"
# shellcheck disable=SC2016
echo 'XDG_PICTURES_DIR="$HOME/"' >"$home/.config/user-dirs.dirs"
old=$home/QVZSETUP.DAT
cp "$setup" "$old"
printf 'Old Player     Champion \x39\x30' | dd of="$old" bs=1 seek=1802 conv=notrunc status=none
touch -d '2001-02-03 04:05:06' "$old"
before=$(stat -c '%s %Y %a' "$old")
sum=$(md5sum <"$old")
data=$E2E_TMP/xdg-data
start_from_menu "$home" XDG_DATA_HOME="$data"
copy=$data/qvz/QVZSETUP.DAT
e2e_retry 10 test -s "$copy" || e2e_fail "no setup file in \$XDG_DATA_HOME/qvz"
sleep 1
screenshot_into "$home/Pictures/qvz"
stop_game
[ "$(md5sum <"$copy")" = "$sum" ] || e2e_fail "the copy differs from the old file"
if [ "$(md5sum <"$old")" != "$sum" ] || [ "$(stat -c '%s %Y %a' "$old")" != "$before" ]; then
  e2e_fail "the old file was changed"
fi
said=$(grep -c "^qvz: copied $old to $copy; the old file stays as it was$" "$E2E_LOG" || true)
[ "$said" = 1 ] || e2e_fail "the copy was not said in one line"
e2e_log "pass"
