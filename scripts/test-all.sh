#!/bin/sh
# Every test: the suite on the optimised build, the installed and packaged
# tool, the suite again under AddressSanitizer and UndefinedBehaviorSanitizer,
# the suite as a 32-bit program, the suite on Windows under wine, and each
# fuzz target for a bounded time.
#
# One line for each step as it runs, with its verdict and time, and the
# tests it skipped with the reason each gives; each step's whole log is kept
# in build/test-logs/STEP.log. It stops at the first step that fails, after
# the last lines of that step's log, since every later step takes minutes
# and the failure is what needs seeing. Its last line is the count, as in
# "test-all: 6 passed, 0 failed".
set -eu
usage="usage: scripts/test-all.sh [FUZZ_SECONDS_PER_TARGET]    (a whole number from 1, default 30)"
case "$#:${1:-}" in
  0:) seconds=30 ;;
  1:--help) echo "$usage"; exit 0 ;;
  1:|1:0*|1:*[!0-9]*) echo "$usage" >&2; exit 2 ;;
  1:*) seconds=$1 ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
# Builds use every core unless told otherwise.
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
# ctest runs as many tests at once as CTEST_PARALLEL_LEVEL says: 8 unless
# told otherwise (4 for the suite under wine, test-windows.sh's own).
jobs="${CTEST_PARALLEL_LEVEL:-8}"
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
logs=build/test-logs
mkdir -p "$logs"
rm -f "$logs"/*.log
steps=$(grep -c "^step " "$0")
passed=0
failed=0
current=""
scratch=""
count() { echo "test-all: $passed passed, $failed failed"; }
# The steps clean up after themselves; an interrupted run says where it was.
cleanup() {
  status=$?
  if [ -n "$scratch" ]; then
    # A test cut short may leave a folder marked append-only or immutable.
    chattr -R -ia "$scratch" 2>/dev/null || true
    rm -rf "$scratch"
  fi
  if [ "$status" != 0 ] && [ -n "$current" ]; then
    echo
    echo "interrupted or failed during: $current (log: $logs/$current.log)"
    count
  fi
}
. "$top/scripts/lib/cleanup-on-exit.sh"
# The tests make their temporary folders in TMPDIR: one folder of this
# run's own holds them all, so that those of a test cut short by Ctrl-C,
# which cannot remove its own, go with it.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/sorvadel-tests.XXXXXX")
# Others may pass through it, as the tests that run as another user must.
chmod 755 "$scratch"
export TMPDIR="$scratch"

# The tests that ctest skipped in BUILD, each with the reason its skip gives.
skipped() {
  record="build/$1/Testing/Temporary/LastTest.log"
  grep -q '(Skipped)$' "$logs/$current.log" 2>/dev/null && [ -f "$record" ] || return 0
  awk '/: Skipped$/ { getline reason; next }
       /^\[  SKIPPED \] [^ ]+ \(/ { printf "      skipped: %s: %s\n", $4, reason }' "$record"
}

# step LOG_NAME BUILD_FOLDER_OR_- "WHAT" COMMAND...
step() {
  current=$1
  build=$2
  what=$3
  shift 3
  printf '[%d/%d] %s ... ' $((passed + failed + 1)) "$steps" "$what"
  start=$(date +%s)
  if "$@" >"$logs/$current.log" 2>&1; then
    passed=$((passed + 1))
    echo "passed ($(($(date +%s) - start)) s)"
    [ "$build" = - ] || skipped "$build"
    current=""
  else
    failed=$((failed + 1))
    echo "FAILED ($(($(date +%s) - start)) s)"
    echo "--- the last 40 lines of $logs/$current.log:"
    tail -n 40 "$logs/$current.log"
    echo "--- the whole log: $logs/$current.log"
    echo "not run: $((steps - passed - failed)) of $steps steps"
    current=""
    count
    exit 1
  fi
}
step release release "the suite (release build)" env CTEST_PARALLEL_LEVEL="$jobs" cmake --workflow --preset test
step package - "the installed tool and the Debian package" scripts/check-package.sh
step asan asan "the suite under the sanitizers" env CTEST_PARALLEL_LEVEL="$jobs" cmake --workflow --preset test-asan
step linux32 linux32 "the suite as a 32-bit program" env CTEST_PARALLEL_LEVEL="$jobs" cmake --workflow --preset test-linux32
step windows windows "the suite on Windows, under wine" scripts/test-windows.sh
step fuzz - "each fuzz target for ${seconds} s" scripts/fuzz.sh "$seconds"
echo "logs: $logs/"
count
