#!/bin/sh
# Builds the fuzz targets and runs each for a bounded time, starting from the
# seed corpora in fuzz/corpus. An input that makes a target fail is kept in
# build/fuzz-findings/, with the target's log.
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
cleanup() {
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
  if ! "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$findings/$target-" "$work/$target" "fuzz/corpus/$target" \
      >"$work/$target.log" 2>&1; then
    cp "$work/$target.log" "$findings/$target.log"
    tail -n 60 "$work/$target.log"
    echo "fuzzing $target found a fault; the input that caused it and the log are kept:" >&2
    ls -d "$findings/$target"-* "$findings/$target.log" >&2 || true
    echo "to run it again: $fuzzer FILE" >&2
    exit 1
  fi
  grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$work/$target.log"
done
