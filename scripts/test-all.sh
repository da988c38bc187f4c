#!/bin/sh
# Every test: the suite on the optimised build, the installed and packaged
# tool, the suite again under AddressSanitizer and UndefinedBehaviorSanitizer,
# the suite as a 32-bit program, the suite on Windows under wine, and each
# fuzz target for a bounded time. Stops at the first failure; its last line
# says what passed.
#
#   scripts/test-all.sh [FUZZ_SECONDS_PER_TARGET]    (default 30)
set -eu
# Builds use every core unless told otherwise.
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
seconds=${1:-30}
passed=""
step() {
  name=$1
  shift
  echo "=== $name"
  "$@"
  passed="$passed
  $name"
}
step "the suite (release build)" cmake --workflow --preset test
step "the installed tool and the Debian package" scripts/check-package.sh
step "the suite under the sanitizers" cmake --workflow --preset test-asan
step "the suite as a 32-bit program" cmake --workflow --preset test-linux32
step "the suite on Windows, under wine" scripts/test-windows.sh
step "each fuzz target for ${seconds} s" scripts/fuzz.sh "$seconds"
echo "=== passed:$passed"
echo "test-all: 6 passed, 0 failed"
