#!/bin/sh
# Builds the fuzz targets and runs each for a bounded time, starting from the
# seed corpora in fuzz/corpus. An input that makes a target fail is kept in
# build/fuzz-findings/, with the target's log. A run interrupted by SIGINT,
# SIGTERM or SIGHUP, sent to the script or to the fuzzer it runs, is no
# finding: it says so, keeps nothing in build/fuzz-findings/ and ends with
# status 129, 130 or 143 (1 when only the fuzzer was signalled). Started
# with SIGINT ignored (`setsid scripts/fuzz.sh &` from a script), it keeps
# ignoring SIGINT sent to itself, as every shell must; SIGTERM still ends it.
set -eu
usage="usage: scripts/fuzz.sh [SECONDS_PER_TARGET]    (a whole number from 1, default 30)"
case "$#:${1:-}" in
  0:) seconds=30 ;;
  1:--help) echo "$usage"; exit 0 ;;
  1:|1:0*|1:*[!0-9]*) echo "$usage" >&2; exit 2 ;;
  1:*) seconds=$1 ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
# Builds use every core unless told otherwise.
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
findings="$top/build/fuzz-findings"
work=""
memory=""
# The fuzzer running and its target, while one runs.
pid=""
target=""
cleanup() {
  status=$?
  if [ -n "$pid" ]; then
    # The script was ended while a fuzzer ran: the fuzzer ends too.
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  case $status in
  129 | 130 | 143)
    echo "fuzz.sh was interrupted${target:+ while fuzzing $target} (status $status); no finding is kept" >&2
    ;;
  esac
  [ -z "$work" ] || rm -rf "$work"
  [ -z "$memory" ] || rm -rf "$memory"
  rmdir "$findings" 2>/dev/null || true
}
. "$top/scripts/lib/cleanup-on-exit.sh"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
work=$(mktemp -d "${TMPDIR:-/tmp}/sorvadel-fuzz.XXXXXX")
# The targets make their temporary folders in TMPDIR, in memory where
# /dev/shm is there: a folder of this run's own, so that what a target cut
# short leaves goes with it.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  memory=$(mktemp -d /dev/shm/sorvadel-fuzz.XXXXXX)
  export TMPDIR="$memory"
else
  mkdir "$work/tmp"
  export TMPDIR="$work/tmp"
fi
for fuzzer in build/fuzz/*_fuzzer; do
  target=$(basename "$fuzzer" _fuzzer)
  mkdir -p "$work/$target"
  echo "fuzzing $target for ${seconds}s"
  # The corpus grows in the work folder; a finding goes to build/ and fails
  # the run.
  mkdir -p "$findings"
  # Run in the background and waited for, so that a signal to the script
  # ends the wait at once and the cleanup ends the fuzzer. libFuzzer handles
  # SIGINT and SIGTERM itself, even where they were ignored: it says "run
  # interrupted" and exits with -interrupt_exitcode.
  "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -interrupt_exitcode=72 \
    -artifact_prefix="$findings/$target-" "$work/$target" "fuzz/corpus/$target" \
    >"$work/$target.log" 2>&1 </dev/null &
  pid=$!
  status=0
  wait "$pid" || status=$?
  pid=""
  # The fuzzer alone was interrupted, or ended by a signal that ends a run
  # (HUP, INT, TERM) rather than one a fault raises.
  if { [ "$status" = 72 ] && grep -q "libFuzzer: run interrupted" "$work/$target.log"; } ||
      [ "$status" = 129 ] || [ "$status" = 130 ] || [ "$status" = 143 ]; then
    echo "fuzzing $target was interrupted (the fuzzer's status $status); no finding is kept" >&2
    exit 1
  fi
  if [ "$status" != 0 ]; then
    cp "$work/$target.log" "$findings/$target.log"
    tail -n 60 "$work/$target.log"
    echo "fuzzing $target found a fault; the input that caused it and the log are kept:" >&2
    ls -d "$findings/$target"-* "$findings/$target.log" >&2 || true
    echo "to run it again: $fuzzer FILE" >&2
    exit 1
  fi
  grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$work/$target.log"
done
