#!/usr/bin/env bash
# interposed-names.sh <liborv_util.a> <liborv_util.so>
# A static library built with ORV_UTIL_STATIC_INTERPOSABLE keeps its exported names visible so
# that the host's shared library takes the place of each: every orv:: name that the archive
# defines with default visibility must therefore be in the shared library's dynamic symbol
# table. One that is not would leave a plugin running its own copy of that function or
# variable, beside the host's state.
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: $0 <liborv_util.a> <liborv_util.so>" >&2; exit 2; }
archive=$1
shared=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The library's own names, mangled: its functions and variables (const, volatile and
# ref-qualified members too), the type records, virtual tables, VTTs and construction virtual
# tables of its classes, and the thunks to its members. (Not the type records of function
# types that name its classes, which the compiler emits for UndefinedBehaviorSanitizer.)
ours='^_Z(N[VKRO]*|T[ISVTC]N)3orv|^_ZT[hvc].*_N[VKRO]*3orv'
readelf -sW "$archive" |
    awk '$7 != "UND" && ($5 == "GLOBAL" || $5 == "WEAK") && $6 == "DEFAULT" { print $8 }' |
    grep -E "$ours" | sort -u >"$work/ours" || true
nm -D --defined-only "$shared" | awk '{ print $3 }' | sort -u >"$work/shared"

count=$(wc -l <"$work/ours")
if [ "$count" -eq 0 ]; then
    echo "FAILED: $archive keeps no orv:: name visible: it was not built with ORV_UTIL_STATIC_INTERPOSABLE"
    exit 1
fi
missing=$(comm -23 "$work/ours" "$work/shared")
if [ -n "$missing" ]; then
    echo "FAILED: names of $archive that $shared does not export, which a plugin would run its own copy of:"
    c++filt <<<"$missing" | sed 's/^/    /'
    exit 1
fi
echo "ok: the shared library exports each of the $count orv:: names the static one keeps visible"
