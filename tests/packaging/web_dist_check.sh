#!/usr/bin/env bash
# make web-dist's tarball, as a server admin gets it: named by the project's version, it unpacks to
# one folder qvz-web-VERSION that holds the built site file for file, with the README on serving
# it, and each compressed copy unpacks to the file beside it.
#     bash tests/packaging/web_dist_check.sh BUILD_WEB
set -euo pipefail
build=$1
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=qvz-web-$version
tarball=$build/$name.tar.gz
fail() { echo "web-dist: $*" >&2; exit 1; }
[ -f "$tarball" ] || fail "no $tarball"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
tar -xzf "$tarball" -C "$tmp"
[ "$(ls "$tmp")" = "$name" ] || fail "$tarball does not unpack to one folder $name: $(ls "$tmp")"
got=$tmp/$name
[ -s "$got/README" ] || fail "no README"
diff <(cd "$build/site" && find . -type f | sort) <(cd "$got" && find . -type f ! -name README | sort) >&2 ||
  fail "the tarball's files are not the site's"
for f in "$build"/site/*; do
  cmp -s "$f" "$got/${f##*/}" || fail "${f##*/} differs from the site's"
done
for packed in "$got"/*.gz "$got"/*.br; do
  [ -e "$packed" ] || continue
  case $packed in
    *.gz) gzip -dc "$packed" ;;
    *.br) brotli -dc "$packed" ;;
  esac | cmp -s - "${packed%.*}" || fail "${packed##*/} does not unpack to ${packed%.*}"
done
echo "web-dist: $tarball holds the site ($(find "$got" -type f | wc -l) files) and its README"
