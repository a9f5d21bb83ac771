#!/usr/bin/env bash
# A parent project that builds orv_util from source with add_subdirectory (tests/subproject):
# the library comes in alone, without our tests, and static as the parent sets nothing; the
# parent's program runs from its build and once installed, where it needs no liborv_util.so,
# which nothing installed. Built with the compiler $CXX names, if any.
source "$(dirname "${BASH_SOURCE[0]}")/../../.ci/lib.sh"
work_dir

build=$work/build
cmake -S "$root/tests/subproject" -B "$build" -G Ninja ${CXX:+"-DCMAKE_CXX_COMPILER=$CXX"} \
    -DORV_UTIL_SOURCE_DIR="$root" >"$work/configure.log" ||
    { cat "$work/configure.log"; fail "the parent project does not configure"; }
cmake --build "$build" -j "$(job_cap 4)" >"$work/build.log" 2>&1 ||
    { tail -n 60 "$work/build.log"; fail "the parent project does not build"; }
"$build/consumer"
[ ! -e "$build/orv_util/tests" ] || fail "a parent project got our tests"

cmake --install "$build" --prefix "$work/installed" >/dev/null
"$work/installed/bin/consumer"
if ldd "$work/installed/bin/consumer" | grep -q liborv_util; then
    fail "the parent's installed program needs liborv_util.so, which nothing installed"
fi
echo "ok: built inside a parent project, static, without our tests; installed, it runs alone"
