#!/usr/bin/env bash
# The binary interface against the released one: builds the shared library as
# cmake/abi/update-baseline.sh does, writes its interface with abidw and compares it with the
# baseline cmake/abi/orv_util.abi through cmake/abi/compare.sh. Additions pass; a removed or
# changed function, variable or type layout fails unless the major version, and with it the
# SONAME, moved past the baseline's. The SONAME must carry the project's major version.
# The class templates of the typed values, compiled into applications, are compared the same
# way: the probe library cmake/abi/typed-probe.cpp instantiates representative ones, and its
# interface (cmake/abi/dump-typed.sh) is compared with the baseline
# cmake/abi/orv_util_typed.abi.
# First a self-test of the policy on a toy library: an addition passes, a grown type and a
# removed function fail under the same SONAME, and the grown type passes under the next one;
# and of the typed check: Computed<int> grown by a member fails under the same major version
# and passes under the next one.
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
cd "$root"
work_dir
need abidw abigail-tools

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
version=$(project_version)
soname=$(sed -n "1s/.* soname='\([^']*\)'.*/\1/p" "$work/orv_util.abi")
[ "$soname" = "liborv_util.so.${version%%.*}" ] ||
    fail "the SONAME $soname does not carry the major version of $version"
library=kept
bash cmake/abi/compare.sh cmake/abi/orv_util.abi "$work/orv_util.abi" || library=broken

echo "the typed values' probe of this tree"
bash cmake/abi/dump-typed.sh "$work/build" "$work/typed.abi" "$root"
# Each representative instantiation is in the interface, with its size.
classes=("Value&lt;int, orv::DefaultEquality&gt;" "Value&lt;std::__cxx11::basic_string&lt;char"
         "Computed&lt;int, orv::DefaultEquality&gt;" "Computed&lt;std::__cxx11::basic_string&lt;char")
[ ! -e include/orv/Effect.h ] || classes+=("Effect")
for class in "${classes[@]}"; do
    grep -q "<class-decl name='$class[^']*' size-in-bits='[1-9]" "$work/typed.abi" ||
        fail "the probe's interface holds no $(sed 's/&lt;/</g; s/&gt;/>/g' <<<"$class")"
done

echo "self-test of the typed check: Computed<int> grown by a member"
mkdir "$work/grown"
cp -R include "$work/grown/include"
# The member goes first in the class body, behind the head's opening brace.
awk '!done && /^class Computed[ :]/ && !/;$/ { head = 1 }
     { print }
     head && /\{$/ { print "    long long grownForTheSelfTest = 0;"; head = 0; done = 1 }' \
    include/orv/Computed.h >"$work/grown/include/orv/Computed.h"
grep -q grownForTheSelfTest "$work/grown/include/orv/Computed.h" ||
    fail "the self-test found no class Computed in include/orv/Computed.h to grow"
bash cmake/abi/dump-typed.sh "$work/build" "$work/typed-grown.abi" "$work/grown"
if bash cmake/abi/compare.sh "$work/typed.abi" "$work/typed-grown.abi" >"$work/typed-grown.log"; then
    cat "$work/typed-grown.log"
    fail "the typed check lets a grown Computed<int> pass under the same major version"
fi
grep -A1 -E "(underlying|pointed to) type 'class orv::Computed<int(, orv::DefaultEquality)?>'" "$work/typed-grown.log" |
    grep -q "type size changed" ||
    { cat "$work/typed-grown.log"; fail "the grown Computed<int> was not reported as a change of size"; }
echo "  grown under the same major version: fails as it should"
next=$(( ${version%%.*} + 1 ))
sed "1s/\(soname='liborv_util_typed_probe\.so\.\)[0-9]*'/\1$next'/" "$work/typed-grown.abi" \
    >"$work/typed-grown-next.abi"
bash cmake/abi/compare.sh "$work/typed.abi" "$work/typed-grown-next.abi" >"$work/typed-grown-next.log" ||
    { cat "$work/typed-grown-next.log"; fail "the typed check refuses a grown Computed<int> under the next major version"; }
echo "  grown under major version $next: passes as it should"

echo "the typed values against the baseline cmake/abi/orv_util_typed.abi"
typed=kept
bash cmake/abi/compare.sh cmake/abi/orv_util_typed.abi "$work/typed.abi" || typed=broken

[ "$library" = kept ] || fail "the binary interface breaks the policy (see above)"
[ "$typed" = kept ] || fail "the typed values' binary interface breaks the policy (see above)"
