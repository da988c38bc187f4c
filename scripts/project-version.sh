#!/bin/sh
# Prints the project's version, as the CMake project states it.
set -eu
sed -n 's/^project(sorvadel VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../CMakeLists.txt"
