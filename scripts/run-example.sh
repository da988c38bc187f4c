#!/bin/sh
# Runs the tool on the bundled examples. The request file is pruned in a copy,
# so the examples themselves never change; the script shows what changed.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
tool=${1:-"$top/build/release/sorvadel"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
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
