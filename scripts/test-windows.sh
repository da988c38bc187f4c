#!/bin/sh
# Cross-compiles the tool and the whole test suite for Windows with
# mingw-w64 and runs the suite under wine.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export WINEDEBUG=-all
export WINEPREFIX="${WINEPREFIX:-$top/build/wineprefix}"
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
# wine's helper services inherit the pipes of whatever starts them, so that a
# runner capturing output would wait on them. A persistent server and one
# warm-up run with no pipes attached start them first.
mkdir -p "$WINEPREFIX"
"$wineserver" -p
trap '"$wineserver" -k || true' EXIT
"$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true
cmake --workflow --preset test-windows
