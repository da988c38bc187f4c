#!/usr/bin/env bash
# The end-to-end benchmark. For each shape of request file, on the same
# generated files and in one run, times the tool (on a fresh copy of the
# request file each time, flushing it to the disk included) against
# `LC_ALL=C sort -u --parallel=1` of the request file, and prints one table:
# the medians, the tool's time as a fraction of sort's, the tool's peak
# resident memory against its budget of twice the request file and 16 MiB,
# and the time per request line. Then the tool on a terminal (under script)
# against the same run into a pipe, and what script alone takes of that.
# Last, where the tool's time goes: the medians, in milliseconds, of each
# phase of a run, taken from the system calls that mark it (strace
# timestamps): the room file up to the opening of
# the network ID file (the start of the process included; a mapped room file
# is read with no read calls), the network IDs up to their last read, the
# deleted rooms up to the first read of the request file, the requests up
# to its last read, the sort up to the first write of the new file (which
# takes the names as the sort puts them in place), the writing, with the
# rest of the sort, up to the last fsync, and that fsync (the new file is
# flushed on a thread of its own while it is written), the rename and the
# fsync of the folder up to the exit.
#
#   bench/run.sh [REQUEST_LINES [NETIDS [ROOMS [RUNS [SHAPES]]]]]
#
# Defaults: 1000000 request lines, 100000 network IDs, 100000 room records of
# 300 bytes, 7 runs of each command after a warm-up, and the shapes
#   half distinct60 distinct10 long long@2^20+ mixed60 mixed9 mixedlong
# where "SHAPE@2^N+" is the shape with 2^N + 1000 lines, so that the long
# shape has just more distinct names than a power of two, where tables grow.
# Needs GNU time and strace.
set -euo pipefail
usage="usage: bench/run.sh [REQUEST_LINES [NETIDS [ROOMS [RUNS [SHAPES]]]]]
  counts are whole numbers from 1; SHAPES is a list of half, distinct60,
  distinct10, long, mixed60, mixed9 and mixedlong, each alone or as
  SHAPE@2^N+"
if [ "$#" = 1 ] && [ "$1" = --help ]; then
  echo "$usage"
  exit 0
fi
refuse() {
  echo "bench/run.sh: $1" >&2
  echo "$usage" >&2
  exit 2
}
(($# <= 5)) || refuse "at most five arguments"
for count in "${@:1:4}"; do
  [[ $count =~ ^[1-9][0-9]*$ ]] || refuse "'$count' is not a whole number from 1"
done
top=$(cd "$(dirname "$0")/.." && pwd)
lines=${1:-1000000}
netids=${2:-100000}
rooms=${3:-100000}
runs=${4:-7}
shapes=${5:-"half distinct60 distinct10 long long@2^20+ mixed60 mixed9 mixedlong"}
for shape in $shapes; do
  [[ $shape =~ ^(half|distinct60|distinct10|long|mixed60|mixed9|mixedlong)(@2\^[1-9][0-9]?\+)?$ ]] ||
    refuse "'$shape' is not a shape"
done
[ -n "${shapes// /}" ] || refuse "no shape given"
# SORVADEL names another build of the tool to measure, such as an older one.
tool=${SORVADEL:-$top/build/release/sorvadel}
generator="$top/build/release/generate_inputs"
[ -x /usr/bin/time ] || { echo "bench/run.sh needs GNU time (Debian package 'time')" >&2; exit 2; }
command -v strace >/dev/null || { echo "bench/run.sh needs strace (Debian package 'strace')" >&2; exit 2; }
if [ ! -x "$tool" ] || [ ! -x "$generator" ]; then
  cmake --preset release >/dev/null && cmake --build --preset release >/dev/null
fi

work=""
cleanup() { [ -z "$work" ] || rm -rf "$work"; }
. "$top/scripts/lib/cleanup-on-exit.sh"
work=$(mktemp -d "${TMPDIR:-/var/tmp}/sorvadel-bench.XXXXXX")

# Times one run of a command on a fresh copy of the request file, made
# outside the timing; prints "nanoseconds peak_kib".
time_once() {
  cp "$work/original.abc" "$work/roomreq.abc"
  sync "$work/roomreq.abc"
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo "$((end - start)) $(tail -n 1 "$work/rss")"
}

median() { sort -n | sed -n "$(((runs + 1) / 2))p"; }

# Runs two commands in turn, A B A B ..., RUNS times each after a warm-up,
# so that the machine's drift touches both alike; prints the median seconds
# of each and A's peak KiB.
measure_pair() {
  local -n first=$1 second=$2
  local a_times=() b_times=() peak=0
  for ((i = 0; i <= runs; i++)); do
    read -r a_ns a_kib < <(time_once "${first[@]}")
    read -r b_ns _ < <(time_once "${second[@]}")
    [ "$i" = 0 ] && continue  # the warm-up
    a_times+=("$a_ns")
    b_times+=("$b_ns")
    ((a_kib > peak)) && peak=$a_kib
  done
  local a b
  a=$(printf '%s\n' "${a_times[@]}" | median)
  b=$(printf '%s\n' "${b_times[@]}" | median)
  awk -v a="$a" -v b="$b" -v k="$peak" 'BEGIN { printf "%.4f %.4f %d\n", a / 1e9, b / 1e9, k }'
}

generate() {
  local shape=$1 count=$lines
  if [[ $shape =~ ^(.*)@2\^([0-9]+)\+$ ]]; then
    shape=${BASH_REMATCH[1]}
    count=$(((1 << BASH_REMATCH[2]) + 1000))
  fi
  "$generator" "$work" "$count" "$netids" "$rooms" 300 1 "$shape"
  cp "$work/roomreq.abc" "$work/original.abc"
  echo "$count"
}

# One traced run of the tool on a fresh copy of the request file; prints the
# milliseconds of each phase: room, netid, deleted, requests, sort, write,
# fsync+rename, total.
trace_phases() {
  cp "$work/original.abc" "$work/roomreq.abc"
  sync "$work/roomreq.abc"
  strace -ttt -s 0 -e trace=execve,openat,read,write,fsync,exit_group -o "$work/trace" \
    "${run_tool[@]}" >/dev/null 2>&1
  awk '
    function fd_of(line) { sub(/.*= /, "", line); return line + 0 }
    / execve\(/ && !start { start = $1 }
    # A file is known by the number of its opening, since descriptors are
    # used again.
    / openat\(/ { file[fd_of($0)] = ++opening }
    / openat\(/ && /room\.dat"/ { room = opening }
    / openat\(/ && /netid\.cit"/ { netid = opening; netidOpened = $1 }
    / openat\(/ && /roomreq\.abc"/ && /O_RDONLY/ && !request { request = opening }
    / openat\(/ && /sorvadel-/ && /O_EXCL/ { written = fd_of($0) }
    / write\(/ && written && !firstWrite {
      fd = $2; sub(/write\(/, "", fd); sub(/,/, "", fd)
      if (fd + 0 == written) firstWrite = $1
    }
    / read\(/ {
      fd = $2; sub(/read\(/, "", fd); sub(/,/, "", fd)
      f = file[fd + 0]
      if (!(f in first)) first[f] = $1
      last[f] = $1
    }
    / fsync\(/ && !synced { synced = $1 }
    / exit_group\(/ { end = $1 }
    END {
      printf "%.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f\n", (netidOpened - start) * 1e3,
        (last[netid] - netidOpened) * 1e3, (first[request] - last[netid]) * 1e3,
        (last[request] - first[request]) * 1e3, (firstWrite - last[request]) * 1e3,
        (synced - firstWrite) * 1e3, (end - synced) * 1e3, (end - start) * 1e3
    }' "$work/trace"
}

# The median of each column of the lines read.
column_medians() {
  awk '{ for (c = 1; c <= NF; ++c) v[c, NR] = $c; n = NF }
    END {
      for (c = 1; c <= n; ++c) {
        k = 0
        for (r = 1; r <= NR; ++r) a[++k] = v[c, r]
        for (i = 2; i <= k; ++i) for (j = i; j > 1 && a[j - 1] > a[j]; --j) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
        printf "%s%.1f", (c > 1 ? " " : ""), (k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2)
      }
      printf "\n"
    }'
}

run_tool=("$tool" "$work/room.dat" "$work/netid.cit" "$work/roomreq.abc")
run_sort=(env LC_ALL=C sort -u --parallel=1 -o "$work/sorted" "$work/original.abc")
run_on_terminal=(script -qec "$(printf '%q ' "${run_tool[@]}")" /dev/null)
run_script_alone=(script -qec true /dev/null)
echo "$netids network IDs, $rooms room records of 300 bytes; $runs runs of each command after a warm-up"
printf '%-12s %9s %10s %9s %9s %7s %10s %10s %8s\n' shape lines "MB" "tool s" "sort s" ratio \
  "peak KiB" "budget" "ns/line"
phases=()
for shape in $shapes; do
  count=$(generate "$shape")
  bytes=$(stat -c %s "$work/original.abc")
  read -r tool_s sort_s tool_kib < <(measure_pair run_tool run_sort)
  budget=$(((2 * bytes + 16 * 1024 * 1024) / 1024))
  awk -v shape="$shape" -v n="$count" -v b="$bytes" -v t="$tool_s" -v s="$sort_s" -v k="$tool_kib" \
    -v g="$budget" 'BEGIN { printf "%-12s %9d %10.1f %9.4f %9.4f %7.3f %10d %10d %8.1f\n",
      shape, n, b / 1e6, t, s, t / s, k, g, t * 1e9 / n }'
  phases+=("$shape $(for ((i = 0; i < runs; i++)); do trace_phases; done | column_medians)")
done

# The terminal: the progress counts move on it as the tool goes.
count=$(generate half)
read -r tty_s pipe_s _ < <(measure_pair run_on_terminal run_tool)
# The terminal's time holds that of script's own start, which does not
# shrink as the tool gets faster.
read -r script_s _ _ < <(measure_pair run_script_alone run_tool)
awk -v p="$pipe_s" -v t="$tty_s" -v s="$script_s" 'BEGIN {
  printf "terminal (half): %.4f s on a terminal, %.4f s into a pipe, ratio %.3f; script alone %.4f s\n",
    t, p, t / p, s }'

echo "phases (ms, medians of $runs traced runs each):"
printf '%-12s %8s %8s %8s %8s %8s %8s %8s %8s\n' shape room netid deleted requests sort write \
  fsync+mv total
for row in "${phases[@]}"; do
  printf '%-12s %8s %8s %8s %8s %8s %8s %8s %8s\n' $row
done
