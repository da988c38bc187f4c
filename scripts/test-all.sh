#!/bin/sh
# Every test: the suite on the optimised build, the installed and packaged
# tool, the suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, the suite as a 32-bit
# program, the suite on Windows under wine, and each fuzz target for a
# bounded time. Usage: scripts/test-all.sh [FUZZ_SECONDS_PER_TARGET]
set -eu
# Builds use every core unless told otherwise.
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
cmake --workflow --preset test
scripts/check-package.sh
cmake --workflow --preset test-asan
cmake --workflow --preset test-linux32
scripts/test-windows.sh
scripts/fuzz.sh "${1:-30}"
