#!/usr/bin/env bash
# A parent project that pulls the library in with add_subdirectory (static, as the parent sets
# nothing) and links it into a plugin of its own, a MODULE library: the link must succeed,
# the plugin must export its entry point and none of the library's names, and a host program
# that knows nothing of orv_util must load it with dlopen and get the right answer from it.
# Built with the compiler $CXX names, if any.
source "$(dirname "${BASH_SOURCE[0]}")/../../.ci/lib.sh"
work_dir

cmake -S "$root/tests/plugin" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    ${CXX:+"-DCMAKE_CXX_COMPILER=$CXX"} -DORV_UTIL_SOURCE_DIR="$root" >"$work/configure.log" ||
    { cat "$work/configure.log"; fail "configure"; }
cmake --build "$work/build" -j "$(job_cap 4)" >"$work/build.log" 2>&1 ||
    { cat "$work/build.log"; fail "the plugin did not build"; }
plugin=$work/build/sheet_plugin.so
[ -f "$work/build/orv_util/liborv_util.a" ] || fail "the library was not built static inside the parent"

# (Standard-library template instances come out with default visibility, as in any C++
# library; a parent that minds them gives its plugin a version script.)
exported=$(nm -D --defined-only "$plugin" | c++filt | cut -d' ' -f3-)
grep -qx 'sheet_plugin_run' <<<"$exported" || fail "the plugin does not export its entry point"
if grep 'orv::' <<<"$exported"; then
    fail "the plugin exports the library's names above"
fi
if readelf -d "$plugin" | grep -q 'liborv_util'; then
    fail "the plugin needs the shared liborv_util"
fi

out=$("$work/build/host" "$plugin") || fail "the host could not run the plugin: $out"
echo "$out"
expected="sum=42 recomputations=1 md5=$(printf 'sum=42 recomputations=1' | md5sum | cut -d' ' -f1)"
[ "$out" = "host: the plugin reports $expected" ] || fail "the plugin gave another answer"
echo "ok: the static library linked into a plugin, loaded with dlopen"
