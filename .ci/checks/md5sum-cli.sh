#!/usr/bin/env bash
# orv-md5sum as a user meets it: installed, `man orv-md5sum` shows its page; --help names every
# option that md5sum --help names; --version gives the version and the licence line; a bad
# --jobs is refused.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${ORV_BUILD_RELEASE:-$root/build/release}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
orv=$work/prefix/bin/orv-md5sum
[ -x "$orv" ] || fail "orv-md5sum was not installed into bin/"
page=$work/prefix/share/man/man1/orv-md5sum.1
[ -f "$page" ] || fail "orv-md5sum.1 was not installed into share/man/man1"
MANPATH=$work/prefix/share/man MANWIDTH=80 man orv-md5sum 2>"$work/man.err" >"$work/man.txt" ||
    fail "man orv-md5sum: $(cat "$work/man.err")"
grep -q -- '--jobs=' "$work/man.txt" || fail "the man page does not show --jobs"
if [ -s "$work/man.err" ]; then fail "man warns: $(cat "$work/man.err")"; fi

"$orv" --help >"$work/help.txt"
for option in $(md5sum --help | grep -o -E -- '--[a-z-]+|(^|[ ,])-[a-z]\b' | tr -d ' ,' | sort -u); do
    grep -q -E -- "(^|[ ,])$option([ ,=]|$)" "$work/help.txt" || fail "--help does not name $option"
done
"$orv" --version >"$work/version.txt"
version=$(sed -n '/^project(orv_util/,/)/s/^ *VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || fail "no project version found in CMakeLists.txt"
head -n 1 "$work/version.txt" | grep -q -x -F "orv-md5sum (orv_util) $version" ||
    fail "--version does not start with the version: $(head -n 1 "$work/version.txt")"
grep -q -F 'Copyright (c) the orv_util authors' "$work/version.txt" || fail "--version lacks the copyright"
grep -q 'License MIT' "$work/version.txt" || fail "--version lacks the licence line"
for jobs in 0 x 257 ''; do
    rc=0
    "$orv" --jobs="$jobs" /dev/null >/dev/null 2>"$work/jobs.err" || rc=$?
    [ "$rc" -eq 1 ] && grep -q 'invalid number of jobs' "$work/jobs.err" ||
        fail "--jobs=$jobs is not refused with a message and status 1"
done
[ "$("$orv" --jobs=256 /dev/null /dev/null | wc -l)" -eq 2 ] || fail "--jobs=256 fails"
echo "orv-md5sum: installed with its man page; --help names every option; --version ok"
