#!/bin/sh
# Checks what a user installs: `cmake --install` gives the tool, the manual
# page and the documents a user reads (not those for developers), lists each
# by a path that leads to it, and its uninstaller removes every file and
# folder it made, also after cpack has run; the manual page renders and is
# clean under mandoc's lint; the Debian package has no lintian finding and
# carries the same documents; and the tool unpacked from the package prunes
# the examples.
# Needs the release build (cmake --preset release && cmake --build --preset release).
set -eu
usage="usage: scripts/check-package.sh    (takes no arguments)"
if [ "$#" -gt 0 ]; then
  if [ "$#" = 1 ] && [ "$1" = --help ]; then echo "$usage"; exit 0; fi
  echo "$usage" >&2
  exit 2
fi
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build/release"
# Without the release build, cmake --install would fail with an error
# about cmake_install.cmake that does not say what to do.
if [ ! -f "$build/cmake_install.cmake" ] || [ ! -x "$build/sorvadel" ]; then
  echo "check-package.sh: no release build in $build; build it first:" >&2
  echo "  cmake --preset release && cmake --build --preset release" >&2
  exit 2
fi
work=""
cleanup() { [ -z "$work" ] || rm -rf "$work"; }
. "$top/scripts/lib/cleanup-on-exit.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/sorvadel-package.XXXXXX")

# A prefix of which only the top folder exists, so that the install creates
# every folder below it.
prefix="$work/stage/usr/local"
mkdir "$work/stage"
cmake --install "$build" --prefix "$prefix" --strip >/dev/null
# Installed again over itself, it still knows which folders are its own.
cmake --install "$build" --prefix "$prefix" --strip >/dev/null
docs=share/doc/sorvadel
for part in bin/sorvadel share/man/man1/sorvadel.1 $docs/README.md $docs/copyright \
    $docs/changelog $docs/docs/reliability.md $docs/examples/room.dat $docs/examples/netid.cit \
    $docs/examples/roomreq.abc $docs/uninstall.cmake $docs/installed-files; do
  [ -e "$prefix/$part" ] || { echo "install is missing $part" >&2; exit 1; }
done
# The documents on the design and the speed are for developers alone.
for part in $docs/docs/architecture.md $docs/docs/performance.md; do
  [ ! -e "$prefix/$part" ] || { echo "install carries $part, which is for developers" >&2; exit 1; }
done
# The list names each file and folder by a path that leads to it: within the
# prefix relative to it, the prefix and the folders above it as installed;
# never by "." or "..".
while IFS= read -r entry; do
  case $entry in
  "" | . | ./* | .. | ../* | */./* | */../* | */. | */.. | *//*)
    echo "installed-files lists '$entry', which is not a path of the install" >&2
    exit 1
    ;;
  /*) path=$entry ;;
  *) path=$prefix/$entry ;;
  esac
  [ -e "$path" ] || { echo "installed-files lists '$entry', which is not there" >&2; exit 1; }
done <"$prefix/$docs/installed-files"
echo "installed: bin/sorvadel, share/man/man1/sorvadel.1, $docs/ (README, copyright,"
echo "  changelog, docs/reliability.md, examples), each listed in installed-files"

# The page names its own operating system, sorvadel and its version, as
# its footer should; mandoc notes that as a matter of style only.
mandoc -T lint -W warning "$prefix/share/man/man1/sorvadel.1"
MANWIDTH=80 man -l "$prefix/share/man/man1/sorvadel.1" | grep -q "remove deleted rooms"
echo "manual page: renders, lint clean"

version=$("$top/scripts/project-version.sh")
rm -f "$build"/sorvadel_*.deb
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log" >&2
  exit 1
}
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
dpkg-deb -c "$package" >"$work/contents"
! grep -qE 'installed-files$|uninstall\.cmake$' "$work/contents" ||
  { echo "the package carries the plain install's uninstaller" >&2; exit 1; }
! grep -qE 'architecture\.md$|performance\.md$' "$work/contents" ||
  { echo "the package carries the documents for developers" >&2; exit 1; }
grep -q "/usr/$docs/docs/reliability\.md$" "$work/contents" ||
  { echo "the package is missing $docs/docs/reliability.md" >&2; exit 1; }
echo "package: $(basename "$package"), lintian -I --pedantic clean"

# The uninstall, after cpack has rewritten CMake's own list of installed files.
cmake -P "$prefix/share/doc/sorvadel/uninstall.cmake" >/dev/null
left=$(find "$work/stage" -mindepth 1)
[ -z "$left" ] || { printf 'the uninstall left:\n%s\n' "$left" >&2; exit 1; }
echo "uninstall: removes every file and folder the install made"

dpkg-deb -x "$package" "$work/unpacked"
cp "$top/examples/roomreq.abc" "$work/roomreq.abc"
"$work/unpacked/usr/bin/sorvadel" "$top/examples/room.dat" "$top/examples/netid.cit" \
  "$work/roomreq.abc" >/dev/null
cmp -s "$work/roomreq.abc" "$top/examples/roomreq.abc.pruned" || { echo "the packaged tool pruned the examples wrongly" >&2; exit 1; }
echo "unpacked package: prunes the examples"
