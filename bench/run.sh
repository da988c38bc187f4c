#!/usr/bin/env bash
# The end-to-end benchmark. For each shape of request file, on the same
# generated files and in one run, times the tool (on a fresh copy of the
# request file each time, flushing it to the disk included) against
# `LC_ALL=C sort -u --parallel=1` of the request file, and prints one table:
# the medians, the tool's time as a fraction of sort's, the tool's peak
# resident memory against its budget of twice the request file and 16 MiB,
# and the time per request line. Then the tool on a terminal (under script)
# against the same run into a pipe.
#
#   bench/run.sh [REQUEST_LINES [NETIDS [ROOMS [RUNS [SHAPES]]]]]
#
# Defaults: 1000000 request lines, 100000 network IDs, 100000 room records of
# 300 bytes, 7 runs of each command after a warm-up, and the shapes
#   half distinct60 distinct10 long long@2^20+
# where "long@2^20+" is the long shape with just more distinct names than a
# power of two (2^20 + 1000 lines), where the tables grow. Needs GNU time.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
lines=${1:-1000000}
netids=${2:-100000}
rooms=${3:-100000}
runs=${4:-7}
shapes=${5:-"half distinct60 distinct10 long long@2^20+"}
tool="$top/build/release/sorvadel"
generator="$top/build/release/generate_inputs"
[ -x /usr/bin/time ] || { echo "bench/run.sh needs GNU time (Debian package 'time')" >&2; exit 2; }
if [ ! -x "$tool" ] || [ ! -x "$generator" ]; then
  cmake --preset release >/dev/null && cmake --build --preset release >/dev/null
fi

work=$(mktemp -d "${TMPDIR:-/var/tmp}/sorvadel-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Runs a command RUNS times after a warm-up, each time on a fresh copy of the
# request file made outside the timing; prints "median_seconds peak_kib".
measure() {
  local times=() peak=0
  for ((i = 0; i <= runs; i++)); do
    cp "$work/original.abc" "$work/roomreq.abc"
    sync "$work/roomreq.abc"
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

generate() {
  local shape=$1 count=$lines
  if [[ $shape == *@2^20+ ]]; then
    shape=${shape%@*}
    count=$(((1 << 20) + 1000))
  fi
  "$generator" "$work" "$count" "$netids" "$rooms" 300 1 "$shape"
  cp "$work/roomreq.abc" "$work/original.abc"
  echo "$count"
}

run_tool=("$tool" "$work/room.dat" "$work/netid.cit" "$work/roomreq.abc")
echo "$netids network IDs, $rooms room records of 300 bytes; $runs runs of each command after a warm-up"
printf '%-12s %9s %10s %9s %9s %7s %10s %10s %8s\n' shape lines "MB" "tool s" "sort s" ratio \
  "peak KiB" "budget" "ns/line"
for shape in $shapes; do
  count=$(generate "$shape")
  bytes=$(stat -c %s "$work/original.abc")
  read -r tool_s tool_kib < <(measure "${run_tool[@]}")
  read -r sort_s _ < <(measure env LC_ALL=C sort -u --parallel=1 -o "$work/sorted" "$work/original.abc")
  budget=$(((2 * bytes + 16 * 1024 * 1024) / 1024))
  awk -v shape="$shape" -v n="$count" -v b="$bytes" -v t="$tool_s" -v s="$sort_s" -v k="$tool_kib" \
    -v g="$budget" 'BEGIN { printf "%-12s %9d %10.1f %9.4f %9.4f %7.3f %10d %10d %8.1f\n",
      shape, n, b / 1e6, t, s, t / s, k, g, t * 1e9 / n }'
done

# The terminal: every progress update reaches it at once.
count=$(generate half)
read -r pipe_s _ < <(measure "${run_tool[@]}")
read -r tty_s _ < <(measure script -qec "$(printf '%q ' "${run_tool[@]}")" /dev/null)
awk -v p="$pipe_s" -v t="$tty_s" 'BEGIN {
  printf "terminal (half): %.4f s on a terminal, %.4f s into a pipe, ratio %.3f\n", t, p, t / p }'
