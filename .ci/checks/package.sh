#!/usr/bin/env bash
# Packaging, on a configure that hides GoogleTest and Google Benchmark as a machine without
# them would: the examples still build and run, the API reference builds with Doxygen's
# warnings as errors, CPack makes the Debian packages, lintian finds no error in them, and
# once installed with dpkg they serve tests/consumer through find_package and pkg-config
# from /usr. The packages are purged again however the check ends. Runs as root.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/../.."
root=$PWD
build=$root/build/ci-package
work=$(mktemp -d)
packages=(liborv-util1 liborv-util-dev orv-md5sum liborv-util-doc)
fail() { printf 'FAILED: %s\n' "$*" >&2; exit 1; }

for p in "${packages[@]}"; do
    if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'installed'; then
        fail "$p is installed already; this check would replace it (dpkg -P it first)"
    fi
done
cleanup() {
    dpkg -P "${packages[@]}" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
jobs=$(nproc)

echo "configuring $build with GoogleTest and Google Benchmark hidden"
cmake --preset release -B "$build" --fresh -DCMAKE_INSTALL_PREFIX=/usr \
    -DORV_UTIL_PACKAGE_DEB=ON -DORV_UTIL_WERROR=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
    >"$work/configure.log"
grep -q 'GoogleTest not found' "$work/configure.log" || fail "no message about the missing tests"
[ ! -e "$build/tests" ] || fail "the tests were configured without GoogleTest"
cmake --build "$build" -j "$jobs" >/dev/null
cmake --build "$build" --target run_examples >/dev/null || fail "the examples failed"

echo "building the API reference (Doxygen warnings are errors)"
if ! cmake --build "$build" --target docs >"$work/docs.log" 2>&1; then
    grep -E 'warning:|error:' "$work/docs.log" >&2 || cat "$work/docs.log" >&2
    fail "the API reference has undocumented names or broken references (above)"
fi

echo "making the Debian packages"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >"$work/cpack.log") || { cat "$work/cpack.log"; fail "cpack"; }
debs=()
for p in "${packages[@]}"; do
    deb=$(find "$build" -maxdepth 1 -name "${p}_*.deb")
    [ -n "$deb" ] || fail "no package $p"
    debs+=("$deb")
done

echo "lintian"
lintian --fail-on error "${debs[@]}" ||
    fail "lintian found errors in the packages"
# The runtime package holds the versioned library alone: no .so link, no headers.
if dpkg-deb -c "${debs[0]}" | grep -E '\.so$|/include/'; then
    fail "liborv-util1 holds the development files above"
fi

echo "installing them with dpkg"
dpkg -i "${debs[@]}" >/dev/null
[ "$(printf abc | orv-md5sum)" = "900150983cd24fb0d6963f7d28e17f72  -" ] ||
    fail "the installed orv-md5sum gives another digest"

echo "tests/consumer against /usr through find_package"
cmake -S tests/consumer -B "$work/consumer" -G Ninja --fresh >"$work/consumer.log"
grep -q '^orv_util_DIR:PATH=/usr/lib/' "$work/consumer/CMakeCache.txt" ||
    fail "find_package did not take the package under /usr"
cmake --build "$work/consumer" >/dev/null
"$work/consumer/consumer"

echo "tests/consumer against /usr through pkg-config"
# shellcheck disable=SC2046
g++ -std=c++17 tests/consumer/main.cpp -o "$work/pc-consumer" $(pkg-config --cflags --libs orv_util)
"$work/pc-consumer"

echo "removing the packages"
dpkg -P "${packages[@]}" >/dev/null
[ ! -e /usr/include/orv ] || fail "the headers stayed behind after dpkg -P"
echo ok
