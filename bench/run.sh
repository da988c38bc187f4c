#!/usr/bin/env bash
# The end-to-end benchmark: on the same generated files, in one run, times the
# tool (on a fresh copy of the request file each time, flushing it to the
# disk included), `LC_ALL=C sort -u --parallel=1` of the request file, and
# `cat` of the three files, and prints the medians, the tool's time as a
# fraction of sort's, and each command's peak resident memory.
#
#   bench/run.sh [REQUEST_LINES [NETIDS [ROOMS [RUNS]]]]
#
# Defaults: 1000000 request lines, 100000 network IDs, 100000 room records of
# 300 bytes, 7 runs of each command after a warm-up. Needs GNU time.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
lines=${1:-1000000}
netids=${2:-100000}
rooms=${3:-100000}
runs=${4:-7}
tool="$top/build/release/sorvadel"
generator="$top/build/release/generate_inputs"
[ -x /usr/bin/time ] || { echo "bench/run.sh needs GNU time (Debian package 'time')" >&2; exit 2; }
if [ ! -x "$tool" ] || [ ! -x "$generator" ]; then
  cmake --preset release >/dev/null && cmake --build --preset release >/dev/null
fi

work=$(mktemp -d "${TMPDIR:-/var/tmp}/sorvadel-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$generator" "$work" "$lines" "$netids" "$rooms" 300 1
cp "$work/roomreq.abc" "$work/original.abc"

# Runs a command RUNS times after a warm-up; prints "median_seconds peak_kib".
# A command given with --fresh-copy gets a new copy of the request file first,
# outside the timing.
measure() {
  local fresh=0
  if [ "$1" = --fresh-copy ]; then fresh=1; shift; fi
  local times=() peak=0
  for ((i = 0; i <= runs; i++)); do
    [ "$fresh" = 1 ] && cp "$work/original.abc" "$work/roomreq.abc"
    local start end
    start=$(date +%s%N)
    /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    [ "$i" = 0 ] && continue  # the warm-up
    times+=($((end - start)))
    local rss
    rss=$(tail -n 1 "$work/rss")
    ((rss > peak)) && peak=$rss
  done
  local median
  median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")
  echo "$(awk -v ns="$median" 'BEGIN { printf "%.4f", ns / 1e9 }') $peak"
}

read -r tool_s tool_kib < <(measure --fresh-copy "$tool" "$work/room.dat" "$work/netid.cit" "$work/roomreq.abc")
read -r sort_s sort_kib < <(measure env LC_ALL=C sort -u --parallel=1 -o "$work/sorted" "$work/original.abc")
read -r cat_s cat_kib < <(measure cat "$work/room.dat" "$work/netid.cit" "$work/original.abc")

cp "$top/examples/roomreq.abc" "$work/example.abc"
cp "$work/example.abc" "$work/example-original.abc"
example() { cp "$work/example-original.abc" "$work/example.abc"; "$tool" "$top/examples/room.dat" "$top/examples/netid.cit" "$work/example.abc"; }
read -r ex_tool_s _ < <(measure "$tool" "$top/examples/room.dat" "$top/examples/netid.cit" "$work/example.abc")
read -r ex_cat_s _ < <(measure cat "$top/examples/room.dat" "$top/examples/netid.cit" "$work/example.abc")

request_bytes=$(stat -c %s "$work/original.abc")
budget_kib=$(((2 * request_bytes + 16 * 1024 * 1024) / 1024))
echo "inputs: $lines request lines ($request_bytes bytes), $netids network IDs, $rooms room records of 300 bytes; $runs runs each"
printf '%-44s %10s %12s\n' command "median s" "peak KiB"
printf '%-44s %10s %12s\n' "sorvadel" "$tool_s" "$tool_kib"
printf '%-44s %10s %12s\n' "LC_ALL=C sort -u --parallel=1 (requests)" "$sort_s" "$sort_kib"
printf '%-44s %10s %12s\n' "cat (the three files)" "$cat_s" "$cat_kib"
awk -v t="$tool_s" -v s="$sort_s" 'BEGIN { printf "sorvadel / sort: %.3f (target at most 0.5)\n", t / s }'
awk -v t="$tool_s" -v n="$lines" 'BEGIN { printf "time per request line: %.1f ns\n", t * 1e9 / n }'
echo "peak memory: $tool_kib KiB (budget 2 x request file + 16 MiB = $budget_kib KiB)"
awk -v t="$ex_tool_s" -v c="$ex_cat_s" 'BEGIN { printf "examples: sorvadel %.4f s, cat %.4f s, ratio %.2f (target at most 2)\n", t, c, t / c }'
