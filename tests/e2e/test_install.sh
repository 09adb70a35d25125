#!/usr/bin/env bash
# make install and make uninstall, staged under DESTDIR for the prefix /usr as a distribution
# package would: exactly the listed files go in place, the menu entry names the installed program
# by its path and passes desktop-file-validate, the AppStream description passes appstreamcli,
# the icons are the delivered mouse scaled by whole factors, and uninstall takes it all away.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh" "$1"
SRC=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(dirname "$QVZ")
STAGE=$E2E_TMP/stage
APP=io.github.qvz.qvz

# The build the test was given, its packages taken as there (-o deps-run).
make_here() { make -s -C "$SRC" -o deps-run BUILD="$BUILD" PREFIX=/usr DESTDIR="$STAGE" "$@"; }
installed() { (cd "$STAGE/usr" && find . -type f -o -type l | sed 's|^\./||' | sort); }

make_here install >"$E2E_TMP/install.log" 2>&1 || { cat "$E2E_TMP/install.log" >&2; e2e_fail "make install"; }
diff <(installed) <(sort "$BUILD/installed-files.txt") >&2 ||
  e2e_fail "the files installed are not the ones installed-files.txt lists"

entry=$STAGE/usr/share/applications/$APP.desktop
grep -qx 'Exec=/usr/bin/qvz --desktop' "$entry" || e2e_fail "Exec is not the installed path: $(grep Exec= "$entry")"
grep -qx 'TryExec=/usr/bin/qvz' "$entry" || e2e_fail "TryExec is not the installed path"
desktop-file-validate "$entry" >&2 || e2e_fail "desktop-file-validate refuses $entry"
meta=$STAGE/usr/share/metainfo/$APP.metainfo.xml
appstreamcli validate --no-net "$meta" >&2 || e2e_fail "appstreamcli refuses $meta"
grep -q "<launchable type=\"desktop-id\">$APP.desktop</launchable>" "$meta" ||
  e2e_fail "the AppStream description does not launch the menu entry"

# Every icon holds the 16-pixel one's 15 x 15 picture scaled by size / 15, centred, with a
# transparent rest; the picture has the mouse's colours and a transparent background.
icon() { echo "$STAGE/usr/share/icons/hicolor/$1x$1/apps/$APP.png"; }
small=$E2E_TMP/mouse.png
convert "$(icon 16)" -crop 15x15+0+0 +repage "$small"
[ "$(convert "$small" -alpha extract -format '%[fx:mean]' info:)" != 1 ] ||
  e2e_fail "the mouse picture has no transparent background"
[ "$(convert "$small" -format '%k' info:)" -ge 5 ] || e2e_fail "the mouse picture looks flat"
for size in 16 32 48 64 128 256; do
  f=$(icon "$size")
  [ "$(identify -format '%wx%h' "$f")" = "${size}x$size" ] || e2e_fail "$f is not $size x $size"
  k=$((size / 15)) margin=$(((size - size / 15 * 15) / 2))
  convert "$small" -scale $((100 * k))% "$E2E_TMP/want.png"
  convert "$f" -crop $((15 * k))x$((15 * k))+$margin+$margin +repage "$E2E_TMP/got.png"
  differing=$(compare -metric AE "$E2E_TMP/want.png" "$E2E_TMP/got.png" null: 2>&1) || true
  [ "$differing" = 0 ] || e2e_fail "the $size-pixel icon is not the mouse scaled by $k ($differing pixels differ)"
  # Outside the picture: transparent.
  last=$((margin + 15 * k - 1))
  opaque=$(convert "$f" -alpha extract -fill black -draw "rectangle $margin,$margin $last,$last" \
    -format '%[fx:maxima]' info:)
  [ "$opaque" = 0 ] || e2e_fail "the $size-pixel icon is not transparent around the picture"
done

make_here uninstall >"$E2E_TMP/uninstall.log" 2>&1 || e2e_fail "make uninstall"
left=$(installed)
[ -z "$left" ] || e2e_fail "make uninstall left $left"
e2e_log "pass"
