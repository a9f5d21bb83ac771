#!/usr/bin/env bash
# Packaging, as a release is packaged: from a `git archive` of HEAD (files of mode 0664 under
# git's default tar umask), built under umask 0002, on a configure that hides GoogleTest and
# Google Benchmark as a machine without them would. The examples still build and run, the API
# reference builds with Doxygen's warnings as errors, CPack makes the Debian packages with
# dpkg-buildflags' hardening flags, and lintian finds no error and no warning in them. Their
# control files have fixed modes, the runtime package has no maintainer script and a shlibs
# file asking for (>= this version). Installed with dpkg they serve tests/consumer through
# find_package and pkg-config from /usr (a .pc naming no system directory); `dpkg -r` leaves
# nothing behind. The packages are purged again however the check ends. Needs root and a git
# checkout; skipped without either.
source "$(dirname "${BASH_SOURCE[0]}")/../../.ci/lib.sh"
cd "$root"
[ "$(id -u)" = 0 ] || skip "installing the packages with dpkg needs root"
git rev-parse --verify -q HEAD >/dev/null || skip "not a git checkout: nothing to archive"
for tool in "lintian lintian" "dpkg-deb dpkg" "doxygen doxygen" "pkg-config pkg-config"; do
    # shellcheck disable=SC2086
    need $tool
done

version=$(project_version)
major=${version%%.*}
runtime=liborv-util$major
packages=("$runtime" liborv-util-dev orv-md5sum liborv-util-doc)

for p in "${packages[@]}"; do
    if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'installed'; then
        fail "$p is installed already; this check would replace it (dpkg -P it first)"
    fi
done
work_dir
purge() { dpkg -P "${packages[@]}" >/dev/null 2>&1 || true; }
at_exit purge
jobs=$(job_cap 2)

echo "unpacking a git archive of HEAD ($(git rev-parse --short HEAD)), version $version"
mkdir "$work/src"
git archive --format=tar HEAD | tar -x -C "$work/src"
source=$work/src
build=$work/build
umask 0002

echo "configuring with GoogleTest and Google Benchmark hidden"
cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DORV_UTIL_PACKAGE_DEB=ON -DORV_UTIL_WERROR=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
    >"$work/configure.log"
grep -q 'GoogleTest not found' "$work/configure.log" || fail "no message about the missing tests"
grep -q 'Debian build flags (hardening=+all)' "$work/configure.log" ||
    fail "the configure did not take dpkg-buildflags' flags"
[ ! -e "$build/tests" ] || fail "the tests were configured without GoogleTest"
cmake --build "$build" -j "$jobs" >/dev/null
cmake --build "$build" --target run_examples >/dev/null || fail "the examples failed"

echo "building the API reference (Doxygen warnings are errors)"
if ! cmake --build "$build" --target docs >"$work/docs.log" 2>&1; then
    grep -E 'warning:|error:' "$work/docs.log" >&2 || cat "$work/docs.log" >&2
    fail "the API reference has undocumented names or broken references (above)"
fi
html=$build/docs/html
# The namespace has a page with its free functions and enumerations; each class page shows its
# header's example; the engine's internal friends appear on no page but the headers' sources;
# the search box has its index.
sed 's/<[^>]*>//g' "$html/namespaceorv.html" >"$work/namespace.txt"
for name in 'std::string orv::keyName ' 'std::string orv::keyboardModifierNames ' \
        'void orv::writeGraph ' 'enum class orv::Key :'; do
    grep -q -F "$name" "$work/namespace.txt" || fail "the namespace page does not document $name"
done
for class in Observer Observable LazyObject Notifier FunctionObserver MD5 Cloneable; do
    page=$html/classorv_1_1$class.html
    grep -q '<h2>Overview</h2>' "$page" && grep -q 'class="fragment"' "$page" ||
        fail "the page of orv::$class does not show its header's example"
done
if grep -l -E 'DepthPropagation|GraphAccess|NotifierTestAccess' "$html"/*.html | grep -v '_source\.html$'; then
    fail "the pages above name the engine's internal classes"
fi
[ -f "$html/search/search.js" ] || fail "the reference has no search"
grep -q 'class="fragment"' "$html/typed_values.html" || fail "the guide to typed values shows no example"

echo "making the Debian packages"
(cd "$build" && cpack -G DEB >"$work/cpack.log") || { cat "$work/cpack.log"; fail "cpack"; }
debs=()
for p in "${packages[@]}"; do
    deb=$(find "$build" -maxdepth 1 -name "${p}_*.deb")
    [ -n "$deb" ] || fail "no package $p"
    debs+=("$deb")
done

echo "lintian"
# With the informational tags too, so that the log shows all lintian says.
status=0
lintian --display-info --fail-on error,warning "${debs[@]}" >"$work/lintian.log" 2>&1 || status=$?
grep -v 'running with root privileges' "$work/lintian.log" || true
[ "$status" = 0 ] || fail "lintian found errors or warnings (above)"
for deb in "${debs[@]}"; do
    # Every control file 0644 (no maintainer scripts, which would be 0755), owned by root.
    bad=$(dpkg-deb --ctrl-tarfile "$deb" | tar -tv | awk '$1 != "-rw-r--r--" && $1 !~ /^d/ || $2 != "root/root"')
    [ -z "$bad" ] || fail "$(basename "$deb") has control files of other modes or owners:
$bad"
    bad=$(dpkg-deb -c "$deb" | awk '$1 !~ /^(drwxr-xr-x|-rw-r--r--|-rwxr-xr-x|lrwxrwxrwx)$/')
    [ -z "$bad" ] || fail "$(basename "$deb") has files of unusual modes:
$bad"
done
ctrl=$(dpkg-deb --ctrl-tarfile "${debs[0]}" | tar -t | sed 's|^\./||' | grep -v '^$' | sort | tr '\n' ' ')
[ "$ctrl" = "control md5sums shlibs triggers " ] || fail "$runtime has the control files $ctrl"
shlibs=$(dpkg-deb --ctrl-tarfile "${debs[0]}" | tar -xO ./shlibs)
[ "$shlibs" = "liborv_util $major $runtime (>= $version)" ] || fail "$runtime's shlibs is: $shlibs"
# The runtime package holds the versioned library alone: no .so link, no headers.
if dpkg-deb -c "${debs[0]}" | grep -E '\.so$|/include/'; then
    fail "$runtime holds the development files above"
fi
echo "ok: lintian is silent, the control files are 0644 and the shlibs asks for (>= $version)"

echo "installing them with dpkg"
dpkg -i "${debs[@]}" >/dev/null
[ "$(printf abc | orv-md5sum)" = "900150983cd24fb0d6963f7d28e17f72  -" ] ||
    fail "the installed orv-md5sum gives another digest"

echo "tests/consumer against /usr through find_package"
cmake -S "$source/tests/consumer" -B "$work/consumer" -G Ninja --fresh >"$work/consumer.log"
grep -q '^orv_util_DIR:PATH=/usr/lib/' "$work/consumer/CMakeCache.txt" ||
    fail "find_package did not take the package under /usr"
cmake --build "$work/consumer" >/dev/null
"$work/consumer/consumer"

echo "tests/consumer against /usr through pkg-config"
flags=$(pkg-config --cflags --libs orv_util | xargs)
[ "$flags" = "-lorv_util" ] || fail "the /usr orv_util.pc gives more than -lorv_util: $flags"
# shellcheck disable=SC2086
g++ -std=c++17 "$source/tests/consumer/main.cpp" -o "$work/pc-consumer" $flags
"$work/pc-consumer"

echo "removing the packages with dpkg -r"
dpkg -r "${packages[@]}" >/dev/null
for p in "${packages[@]}"; do
    state=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
    [ -z "$state" ] || [ "$state" = "not-installed" ] || fail "$p is left in state $state after dpkg -r"
done
[ ! -e /usr/include/orv ] || fail "the headers stayed behind after dpkg -r"
if ls /usr/lib/*/liborv_util* /usr/lib/liborv_util* 2>/dev/null; then
    fail "the library stayed behind after dpkg -r"
fi
ldconfig -p | grep -q liborv_util && fail "the loader's cache still lists liborv_util after dpkg -r"
echo ok
