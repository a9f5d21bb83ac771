#!/usr/bin/env bash
# consumer.sh installed <build> | static
# orv_util as an application finds it once installed. `installed`: the configured build
# <build>, installed; `static`: the same sources built alone as a static library (with the
# tools), installed. The prefix is then moved elsewhere, as a relocatable package allows: no
# installed file may name a path of the sources, of the build or of the first prefix. A shared
# install has its SONAME links, a static one its archive. From the moved prefix tests/consumer
# builds and runs through find_package(orv_util <major>.0) and through pkg-config, which must
# report the project's version; a program linked with the static library does not load the
# shared one. Built with the compiler $CXX names, if any.
source "$(dirname "${BASH_SOURCE[0]}")/../../.ci/lib.sh"
need pkg-config pkg-config

usage="usage: $0 installed <build> | static"
[ $# -ge 1 ] || fail "$usage"
version=$(project_version)
major=${version%%.*}
cxx=${CXX:-c++}
work_dir

case $1 in
installed)
    [ $# -eq 2 ] || fail "$usage"
    build=$2
    ;;
static)
    build=$work/build
    echo "building the library static in $build"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER="$cxx" \
        -DBUILD_SHARED_LIBS=OFF -DORV_UTIL_WERROR=ON -DORV_UTIL_BUILD_TESTS=OFF \
        -DORV_UTIL_BUILD_EXAMPLES=OFF -DORV_UTIL_BUILD_BENCHMARKS=OFF >"$work/configure.log" ||
        { cat "$work/configure.log"; fail "the static library does not configure"; }
    cmake --build "$build" -j "$(job_cap 4)" >"$work/build.log" 2>&1 ||
        { tail -n 60 "$work/build.log"; fail "the static library does not build"; }
    ;;
*) fail "$usage" ;;
esac

cmake --install "$build" --prefix "$work/install" >/dev/null
prefix=$work/moved
mv "$work/install" "$prefix"
if grep -rIl -e "$root" -e "$(cd "$build" && pwd)" -e "$work/install" "$prefix"; then
    fail "the installed files above name paths of the build"
fi
if [ -e "$prefix/lib/liborv_util.a" ]; then
    linkage=static
else
    linkage=shared
    test -L "$prefix/lib/liborv_util.so" && test -L "$prefix/lib/liborv_util.so.$major" ||
        fail "the SONAME links were not installed"
fi
echo "installed $linkage, version $version, moved to $prefix"

echo "find_package(orv_util $major.0) from the moved prefix"
cmake -S "$root/tests/consumer" -B "$work/consumer" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_PREFIX_PATH="$prefix" >"$work/consumer.log" ||
    { cat "$work/consumer.log"; fail "tests/consumer does not configure against the prefix"; }
cmake --build "$work/consumer" >/dev/null
"$work/consumer/consumer"

echo "pkg-config orv_util from the moved prefix"
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
[ "$(pkg-config --modversion orv_util)" = "$version" ] ||
    fail "pkg-config reports version $(pkg-config --modversion orv_util), not $version"
# shellcheck disable=SC2046
"$cxx" -std=c++17 "$root/tests/consumer/main.cpp" -o "$work/pc-consumer" \
    $(pkg-config --cflags --libs orv_util) -Wl,-rpath,"$(pkg-config --variable=libdir orv_util)"
"$work/pc-consumer"

if [ "$linkage" = static ]; then
    for program in "$work/consumer/consumer" "$work/pc-consumer"; do
        if ldd "$program" | grep -q liborv_util; then
            fail "$(basename "$program"), linked with the static library, loads the shared one"
        fi
    done
fi
echo "ok: the $linkage install serves find_package and pkg-config from where it was moved"
