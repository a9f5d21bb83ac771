#!/usr/bin/env bash
# dump.sh <build-dir> <output.abi> [source-dir]
# Builds the shared library alone in <build-dir> (release, with debug information for the
# types) and writes its binary interface with libabigail's abidw: the exported functions and
# variables, the SONAME, and the layout of every type the public headers declare. Paths in
# the debug information are made relative to the source tree, so that the result does not
# depend on where the tree lies. Used by update-baseline.sh and by CI's ABI check.
set -euo pipefail

[ $# -ge 2 ] || { echo "usage: $0 <build-dir> <output.abi> [source-dir]" >&2; exit 2; }
build=$1
output=$2
source=${3:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
command -v abidw >/dev/null || { echo "$0: abidw not found (Debian: abigail-tools)" >&2; exit 2; }

cmake -S "$source" -B "$build" -G Ninja --fresh -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS="-g -fdebug-prefix-map=$source=." -DBUILD_SHARED_LIBS=ON \
    -DORV_UTIL_BUILD_TESTS=OFF -DORV_UTIL_BUILD_EXAMPLES=OFF -DORV_UTIL_BUILD_TOOLS=OFF \
    -DORV_UTIL_BUILD_BENCHMARKS=OFF -DORV_UTIL_BUILD_FUZZERS=OFF -DORV_UTIL_INSTALL=OFF \
    >/dev/null
cmake --build "$build" --target orv_util -j "${ORV_ABI_JOBS:-2}" >/dev/null
library=$(cd "$build" && pwd)/liborv_util.so
abidw --no-corpus-path --no-comp-dir-path --no-show-locs --drop-private-types \
    --headers-dir "$source/include" --headers-dir "$build/include" \
    --out-file "$output" "$library"
