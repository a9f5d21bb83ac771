#!/usr/bin/env bash
# The binary interface against the released one: builds the shared library as
# cmake/abi/update-baseline.sh does, writes its interface with abidw and compares it with the
# baseline cmake/abi/orv_util.abi through cmake/abi/compare.sh. Additions pass; a removed or
# changed function, variable or type layout fails unless the major version, and with it the
# SONAME, moved past the baseline's. The SONAME must carry the project's major version.
# First a self-test of the policy on a toy library: an addition passes, a grown type and a
# removed function fail under the same SONAME, and the grown type passes under the next one.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/../.."
root=$PWD
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { printf 'FAILED: %s\n' "$*" >&2; exit 1; }
command -v abidw >/dev/null || fail "abidw not found (Debian: abigail-tools)"

echo "self-test of the policy on a toy library"
mkdir "$work/toy"
cat >"$work/toy/toy.h" <<'TOY'
struct __attribute__((visibility("default"))) Box {
    int width = 0;
#ifdef GROW
    int height = 0;
#endif
    int area() const;
};
#ifndef REMOVE
__attribute__((visibility("default"))) int measure(const Box& box);
#endif
#ifdef ADD
__attribute__((visibility("default"))) int added(int x);
#endif
TOY
cat >"$work/toy/toy.cpp" <<'TOY'
#include "toy.h"
int Box::area() const { return width; }
#ifndef REMOVE
int measure(const Box& box) { return box.area(); }
#endif
#ifdef ADD
int added(int x) { return x + 1; }
#endif
TOY
toy() {  # toy <name> <soname major> [-D...]
    local name=$1 major=$2
    shift 2
    g++ -shared -fPIC -g -fvisibility=hidden "$@" -Wl,-soname,libtoy.so."$major" \
        "$work/toy/toy.cpp" -o "$work/toy/$name.so"
    abidw --no-corpus-path --no-show-locs --drop-private-types --headers-dir "$work/toy" \
        --out-file "$work/toy/$name.abi" "$work/toy/$name.so"
}
toy base 1
toy added 1 -DADD
toy grown 1 -DGROW
toy removed 1 -DREMOVE
toy grown-next 2 -DGROW
expect() {  # expect <pass|fail> <toy>
    local got=pass
    bash cmake/abi/compare.sh "$work/toy/base.abi" "$work/toy/$2.abi" >"$work/toy/$2.log" || got=fail
    if [ "$got" != "$1" ]; then
        cat "$work/toy/$2.log"
        fail "the policy lets the toy library '$2' $got, not $1"
    fi
    echo "  $2: $([ "$1" = pass ] && echo passes || echo fails) as it should: $(grep '^ABI: ' "$work/toy/$2.log" | sed 's/^ABI: \(FAILED: \)\{0,1\}//')"
}
expect pass added
expect fail grown
expect fail removed
expect pass grown-next
grep -q "1 Changed" "$work/toy/grown.log" || fail "the grown type was not reported as a change"

echo "the library against the baseline cmake/abi/orv_util.abi"
bash cmake/abi/dump.sh "$work/build" "$work/orv_util.abi" "$root"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$work/build/CMakeCache.txt")
soname=$(sed -n "1s/.* soname='\([^']*\)'.*/\1/p" "$work/orv_util.abi")
[ "$soname" = "liborv_util.so.${version%%.*}" ] ||
    fail "the SONAME $soname does not carry the major version of $version"
bash cmake/abi/compare.sh cmake/abi/orv_util.abi "$work/orv_util.abi" ||
    fail "the binary interface breaks the policy (above)"
