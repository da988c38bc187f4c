#!/bin/sh
# Builds the fuzz targets and runs each for a bounded time, starting from the
# seed corpora in fuzz/corpus. Usage: scripts/fuzz.sh [SECONDS_PER_TARGET]
set -eu
# Builds use every core unless told otherwise.
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
cd "$top"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in text_line_reader room_dat_reader netid_cit_reader roomreq_reader whole_run; do
  mkdir -p "$work/$target"
  echo "fuzzing $target for ${seconds}s"
  # Findings are written to the work folder; a finding fails the run.
  if ! "build/fuzz/${target}_fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$work/" "$work/$target" "fuzz/corpus/$target" >"$work/$target.log" 2>&1; then
    tail -n 60 "$work/$target.log"
    echo "fuzzing $target found a fault" >&2
    exit 1
  fi
  grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$work/$target.log"
done
