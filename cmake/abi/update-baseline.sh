#!/usr/bin/env bash
# update-baseline.sh [build-dir]
# Regenerates the two baselines that CI compares every build with (.ci/checks/abi.sh), from a
# release build of this tree (in build/abi unless a directory is given):
#   cmake/abi/orv_util.abi        the shared library's binary interface (dump.sh);
#   cmake/abi/orv_util_typed.abi  that of the typed values' representative instantiations,
#                                 compiled into the probe library typed-probe.cpp
#                                 (dump-typed.sh).
# Run it when a version is released, with the sources of that release checked out, and
# commit both files with the release.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$root/build/abi}
baseline=$root/cmake/abi/orv_util.abi
typed=$root/cmake/abi/orv_util_typed.abi
bash "$root/cmake/abi/dump.sh" "$build" "$baseline" "$root"
bash "$root/cmake/abi/dump-typed.sh" "$build" "$typed" "$root"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
soname() { sed -n "1s/.* soname='\([^']*\)'.*/\1/p" "$1"; }
echo "wrote ${baseline#"$root"/}: the interface of $version, $(soname "$baseline"), $(grep -c '<elf-symbol ' "$baseline") exported symbols"
echo "wrote ${typed#"$root"/}: the typed values of $version, $(soname "$typed"), $(grep -c '<elf-symbol ' "$typed") exported symbols"
