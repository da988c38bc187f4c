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

# The page names its own operating system, sorvadel and its version, as
# its footer should; mandoc notes that as a matter of style only.
mandoc -T lint -W warning "$work/stage/usr/local/share/man/man1/sorvadel.1"
MANWIDTH=80 man -l "$work/stage/usr/local/share/man/man1/sorvadel.1" | grep -q "remove deleted rooms"
echo "manual page: renders, lint clean"

version=$(sed -n 's/^project(sorvadel VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
rm -f "$build"/sorvadel_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
package="$build/sorvadel_${version}_$(dpkg --print-architecture).deb"
# Every tag, the informational and pedantic ones included, fails the check.
# Run as root, lintian says that it would rather not be; that is no finding.
status=0
# Its own temporary files go with the work folder.
TMPDIR="$work" lintian -I --pedantic --fail-on error,warning,info,pedantic "$package" \
  >"$work/lintian" 2>&1 ||
  status=$?
grep -v "running with root privileges" "$work/lintian" || true
[ "$status" = 0 ] || { echo "lintian has findings on the package" >&2; exit 1; }
echo "package: $(basename "$package"), lintian -I --pedantic clean"

dpkg-deb -x "$package" "$work/unpacked"
cp "$top/examples/roomreq.abc" "$work/roomreq.abc"
"$work/unpacked/usr/bin/sorvadel" "$top/examples/room.dat" "$top/examples/netid.cit" \
  "$work/roomreq.abc" >/dev/null
cmp -s "$work/roomreq.abc" "$top/examples/roomreq.abc.pruned" || { echo "the packaged tool pruned the examples wrongly" >&2; exit 1; }
echo "unpacked package: prunes the examples"
