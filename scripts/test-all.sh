#!/bin/sh
# Every test: the suite on the optimised build, the suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, and each fuzz target for a
# bounded time. Usage: scripts/test-all.sh [FUZZ_SECONDS_PER_TARGET]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
cmake --workflow --preset test
cmake --workflow --preset test-asan
scripts/fuzz.sh "${1:-30}"
