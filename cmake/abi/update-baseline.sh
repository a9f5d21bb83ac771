#!/usr/bin/env bash
# update-baseline.sh [build-dir]
# Regenerates cmake/abi/orv_util.abi, the binary interface of the released version that CI
# compares every build with (.ci/checks/abi.sh), from a release build of this tree (in
# build/abi unless a directory is given). Run it when a version is released, with the sources
# of that release checked out, and commit the file with the release.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$root/build/abi}
baseline=$root/cmake/abi/orv_util.abi
bash "$root/cmake/abi/dump.sh" "$build" "$baseline" "$root"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
echo "wrote ${baseline#"$root"/}: the interface of $version, $(sed -n "1s/.* soname='\([^']*\)'.*/\1/p" "$baseline"), $(grep -c '<elf-symbol ' "$baseline") exported symbols"
