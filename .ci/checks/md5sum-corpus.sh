#!/usr/bin/env bash
# Replays the md5sum_check fuzz corpus through orv-md5sum and md5sum as digest lists
# (-c -w, in a directory holding a few of the files the lists name): standard output,
# standard error (each program's name replaced) and exit status must agree byte for byte,
# with orv-md5sum reading one file at a time and several at once.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${ORV_BUILD_RELEASE:-$root/build/release}
orv=$build/tools/orv-md5sum/orv-md5sum
if [ ! -x "$orv" ]; then
    echo "building orv-md5sum ($build)"
    cmake --preset release >/dev/null
    cmake --build --preset release --target orv-md5sum >/dev/null
fi
gnu=$(command -v md5sum) || { echo "FAILED: md5sum is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/files" "$work/out"
cd "$work/files"
for name in a abc bin tagged name short x; do printf 'abc' >"$name"; done
printf '' >empty
mkdir dir

# run NAME PROGRAM... LIST: NAME.out, NAME.err (program name replaced), NAME.rc
run() {
    local name=$1 program=$2
    shift 2
    local rc=0
    timeout 10 "$program" "$@" </dev/null >"$work/out/$name.out" 2>"$work/out/$name.raw" || rc=$?
    echo "$rc" >"$work/out/$name.rc"
    PROGRAM=$program perl -pe 's/\Q$ENV{PROGRAM}\E/PROG/g' "$work/out/$name.raw" >"$work/out/$name.err"
}

lists=0
failures=0
for list in "$root"/fuzz/corpus/md5sum_check/*; do
    lists=$((lists + 1))
    run gnu "$gnu" -c -w "$list"
    for jobs in 1 4; do
        run orv "$orv" --jobs=$jobs -c -w "$list"
        for what in out err rc; do
            if ! cmp -s "$work/out/orv.$what" "$work/out/gnu.$what"; then
                failures=$((failures + 1))
                echo "DIFFERENT $what for ${list#"$root"/} (--jobs=$jobs)"
                diff <(od -c "$work/out/gnu.$what") <(od -c "$work/out/orv.$what") | head -10 || true
            fi
        done
    done
done
echo "$lists lists replayed, $failures differences"
[ "$failures" -eq 0 ]
