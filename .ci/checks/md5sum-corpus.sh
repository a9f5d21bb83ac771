#!/usr/bin/env bash
# Replays the md5sum_check fuzz corpus through orv-md5sum and md5sum as digest lists
# (-c -w, in a directory holding a few of the files the lists name): standard output,
# standard error (each program's name replaced) and exit status must agree byte for byte,
# with orv-md5sum reading one file at a time and several at once.
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
export LC_ALL=C

build=${ORV_BUILD_RELEASE:-$root/build/release}
orv=$build/tools/orv-md5sum/orv-md5sum
if [ ! -x "$orv" ]; then
    echo "building orv-md5sum ($build)"
    (cd "$root" && cmake --preset release >/dev/null &&
        cmake --build --preset release --target orv-md5sum >/dev/null)
fi
need md5sum coreutils
gnu=$(command -v md5sum)

work_dir
mkdir "$work/files" "$work/out"
cd "$work/files"
for name in a abc bin tagged name short x; do printf 'abc' >"$name"; done
printf '' >empty
mkdir dir

# replay NAME PROGRAM [OPTION]: every list through PROGRAM, alone and then all in one run
# (the separator a list decides then holds for the lists after it); NAME.out and NAME.err
# collect standard output and standard error, each run's exit status in the former. Both
# programs run under the same name, PROG, so that their messages can be compared as they
# are; a CPU time limit stops a run that reads an endless device.
replay() {
    local name=$1 program=$2
    shift 2
    (
        ulimit -t 10
        for list in "${lists[@]}"; do
            echo "== ${list#"$root"/}" >>"$work/out/$name.err"
            rc=0
            (exec -a PROG "$program" "$@" -c -w "$list") </dev/null \
                >>"$work/out/$name.out" 2>>"$work/out/$name.err" || rc=$?
            echo "== ${list#"$root"/}: $rc" >>"$work/out/$name.out"
        done
        rc=0
        (exec -a PROG "$program" "$@" -c -w "${lists[@]}") </dev/null \
            >>"$work/out/$name.out" 2>>"$work/out/$name.err" || rc=$?
        echo "== all lists: $rc" >>"$work/out/$name.out"
    )
}

lists=("$root"/fuzz/corpus/md5sum_check/*)
replay gnu "$gnu"
grep -q '^PROG: ' "$work/out/gnu.err" || fail "md5sum wrote no message to compare"
failures=0
for jobs in 1 4; do
    replay orv$jobs "$orv" --jobs=$jobs
    for what in out err; do
        if ! cmp -s "$work/out/gnu.$what" "$work/out/orv$jobs.$what"; then
            failures=$((failures + 1))
            echo "DIFFERENT standard ${what/err/error} with --jobs=$jobs (md5sum <, orv-md5sum >):"
            diff -a "$work/out/gnu.$what" "$work/out/orv$jobs.$what" | head -40 || true
        fi
    done
done
echo "${#lists[@]} lists replayed, alone and together: $failures differences"
[ "$failures" -eq 0 ] || fail "orv-md5sum and md5sum disagree (above)"
