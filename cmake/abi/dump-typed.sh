#!/usr/bin/env bash
# dump-typed.sh <build-dir> <output.abi> [source-dir] [-- <compiler option>...]
# Writes the binary interface of the typed values' representative instantiations: builds the
# probe library typed-probe.cpp against the headers of <source-dir> (and the generated ones
# of <build-dir>, configured by dump.sh) with the build's compiler, as a shared library whose
# SONAME, liborv_util_typed_probe.so.<major>, carries the project's major version, and dumps
# it with abidw, keeping the types that the public headers define. Paths in the debug
# information are made relative to the source tree. Options after `--` are passed on to the
# compiler (the ABI check's self-test grows a class with them). Used by update-baseline.sh
# and by CI's ABI check.
set -euo pipefail

[ $# -ge 2 ] || { echo "usage: $0 <build-dir> <output.abi> [source-dir] [-- <compiler option>...]" >&2; exit 2; }
build=$(cd "$1" && pwd)
output=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source=$(cd "$here/../.." && pwd)
shift 2
if [ $# -gt 0 ] && [ "$1" != "--" ]; then
    source=$(cd "$1" && pwd)
    shift
fi
[ $# -eq 0 ] || shift  # the `--`
command -v abidw >/dev/null || { echo "$0: abidw not found (Debian: abigail-tools)" >&2; exit 2; }

cache=$build/CMakeCache.txt
[ -f "$cache" ] || { echo "$0: $build is not a configured build (see dump.sh)" >&2; exit 2; }
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$cache")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$cache")
major=${version%%.*}
[ -n "$compiler" ] && [ -n "$major" ] || { echo "$0: no compiler or version in $cache" >&2; exit 2; }

probe=$build/abi-probe/liborv_util_typed_probe.so
mkdir -p "$(dirname "$probe")"
"$compiler" -std=c++17 -O2 -g -fPIC -shared -Wall -Wextra \
    -fdebug-prefix-map="$source"=. -fdebug-prefix-map="$build"=build \
    -I"$source/include" -I"$build/include" "$@" \
    -Wl,-soname,liborv_util_typed_probe.so."$major" -Wl,--version-script="$here/typed-probe.map" \
    "$here/typed-probe.cpp" -o "$probe"
abidw --no-corpus-path --no-comp-dir-path --no-show-locs --drop-private-types \
    --headers-dir "$source/include" --headers-dir "$build/include" \
    --out-file "$output" "$probe"
