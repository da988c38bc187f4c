#!/bin/sh
# Cross-compiles the tool and the whole test suite for Windows with
# mingw-w64, runs the suite under wine, then builds the release archive and
# runs its tool on the examples, showing the transcript and the rewritten
# request file byte for byte.
set -eu
usage="usage: scripts/test-windows.sh    (takes no arguments)"
if [ "$#" -gt 0 ]; then
  if [ "$#" = 1 ] && [ "$1" = --help ]; then echo "$usage"; exit 0; fi
  echo "$usage" >&2
  exit 2
fi
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
# Four tests at once under wine unless CTEST_PARALLEL_LEVEL says otherwise.
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-4}"
export WINEDEBUG=-all
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
# A prefix of its own, out of the build tree, and a temporary folder for
# wine's server and its other files; both are gone at the end, with the
# folder of the unpacked archive.
scratch=""
work=""
cleanup() {
  if [ -n "$scratch" ]; then
    "$wineserver" -k 2>/dev/null || true
    rm -rf "$scratch"
  fi
  [ -z "$work" ] || rm -rf "$work"
}
. "$top/scripts/lib/cleanup-on-exit.sh"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/sorvadel-wine.XXXXXX")
mkdir "$scratch/tmp"
export TMPDIR="$scratch/tmp"
export WINEPREFIX="${WINEPREFIX:-$scratch/prefix}"
# wine's helper services inherit the pipes of whatever starts them, so that a
# runner capturing output would wait on them. A persistent server and one
# warm-up run with no pipes attached start them first.
mkdir -p "$WINEPREFIX"
"$wineserver" -p
"$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true
cmake --workflow --preset test-windows

# The release archive: unpacked, its tool prunes the examples under wine.
(cd build/windows && cpack >/dev/null)
work=$(mktemp -d)
cmake -E chdir "$work" cmake -E tar xf "$top/build/windows/sorvadel-$("$top/scripts/project-version.sh")-windows-x86_64.zip"
unpacked=$(ls -d "$work"/sorvadel-*-windows-x86_64)
cp "$unpacked/examples/roomreq.abc" "$work/roomreq.abc"
(cd "$work" && "$wine" "$unpacked/sorvadel.exe" "$unpacked/examples/room.dat" \
  "$unpacked/examples/netid.cit" roomreq.abc </dev/null >transcript 2>&1)
echo "transcript of the archive's sorvadel.exe on the examples:"
od -c "$work/transcript"
echo "the rewritten request file:"
od -c "$work/roomreq.abc"
cmp -s "$work/roomreq.abc" "$top/examples/roomreq.abc.pruned" ||
  { echo "the Windows tool's request file differs from examples/roomreq.abc.pruned" >&2; exit 1; }
cr=$(printf '\r')
# Each check says what it looked at: the line ends, then the last line.
! grep -q "[^$cr]\$" "$work/transcript" ||
  { echo "a line of the Windows transcript ends without CR LF (see the od -c above)" >&2; exit 1; }
last="Done with operation!"  # as tests/support/expected_texts.h has it
[ "$(tail -n 1 "$work/transcript" | tr -d "$cr")" = "$last" ] ||
  { echo "the Windows transcript's last line is not \"$last\" (see the od -c above)" >&2; exit 1; }
echo "Windows archive: prunes the examples"
