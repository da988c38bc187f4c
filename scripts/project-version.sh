#!/bin/sh
# Prints the project's version, as the CMake project states it.
set -eu
usage="usage: scripts/project-version.sh    (takes no arguments)"
if [ "$#" -gt 0 ]; then
  if [ "$#" = 1 ] && [ "$1" = --help ]; then echo "$usage"; exit 0; fi
  echo "$usage" >&2
  exit 2
fi
sed -n 's/^project(sorvadel VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../CMakeLists.txt"
