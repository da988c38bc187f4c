#!/bin/sh
# Checks what a user installs: `cmake --install` into a DESTDIR gives the tool,
# the manual page and the documents; the manual page renders and is clean
# under mandoc's lint; the Debian package has no lintian error; and the tool
# unpacked from the package prunes the examples.
# Needs the release build (cmake --preset release && cmake --build --preset release).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build/release"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

DESTDIR="$work/stage" cmake --install "$build" --prefix /usr/local >/dev/null
for part in bin/sorvadel share/man/man1/sorvadel.1 share/doc/sorvadel/README.md \
    share/doc/sorvadel/examples/roomreq.abc; do
  [ -e "$work/stage/usr/local/$part" ] || { echo "install is missing $part" >&2; exit 1; }
done
echo "installed: bin/sorvadel, share/man/man1/sorvadel.1, share/doc/sorvadel/"

mandoc -T lint -W warning "$work/stage/usr/local/share/man/man1/sorvadel.1"
MANWIDTH=80 man -l "$work/stage/usr/local/share/man/man1/sorvadel.1" | grep -q "remove deleted rooms"
echo "manual page: renders, lint clean"

(cd "$build" && cpack -G DEB >/dev/null)
package=$(ls "$build"/sorvadel_*.deb)
lintian --fail-on error,warning "$package"
echo "package: $(basename "$package"), lintian clean"

dpkg-deb -x "$package" "$work/unpacked"
cp "$top/examples/roomreq.abc" "$work/roomreq.abc"
"$work/unpacked/usr/bin/sorvadel" "$top/examples/room.dat" "$top/examples/netid.cit" \
  "$work/roomreq.abc" >/dev/null
expected=$(printf '\r\nchess club\r\nGarden Talk\r\nHam Radio\r\nKitchen Table\r\nMusic Talk\r\nSci-Fi Books\r\nweather watch' | od -An -c)
[ "$(od -An -c "$work/roomreq.abc")" = "$expected" ] || { echo "the packaged tool pruned the examples wrongly" >&2; exit 1; }
echo "unpacked package: prunes the examples"
