#!/bin/sh
# Runs the tool on the bundled examples. The request file is pruned in a copy,
# so the examples themselves never change; the script shows what changed.
set -eu
usage="usage: scripts/run-example.sh [TOOL]    (the program to run, default build/release/sorvadel)"
top=$(cd "$(dirname "$0")/.." && pwd)
case "$#:${1:-}" in
  0:) tool="$top/build/release/sorvadel" ;;
  1:--help) echo "$usage"; exit 0 ;;
  # An option it does not know; a program whose name begins with "-" is
  # given as ./-NAME.
  1:-*) echo "$usage" >&2; exit 2 ;;
  1:?*) tool=$1 ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
if [ ! -f "$tool" ] || [ ! -x "$tool" ]; then
  echo "run-example.sh: $tool is not a program" >&2
  echo "$usage" >&2
  exit 2
fi
work=""
cleanup() { [ -z "$work" ] || rm -rf "$work"; }
. "$top/scripts/lib/cleanup-on-exit.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/sorvadel-example.XXXXXX")
cp "$top/examples/roomreq.abc" "$work/roomreq.abc"
"$tool" "$top/examples/room.dat" "$top/examples/netid.cit" "$work/roomreq.abc"
show() {
  # One request a line; a CR LF line end shows as ^M.
  cat -v "$1"
  echo
}
echo
echo "--- requests before (examples/roomreq.abc):"
show "$top/examples/roomreq.abc"
echo "--- requests after (the file begins with a line end and has none after the last name):"
show "$work/roomreq.abc"
