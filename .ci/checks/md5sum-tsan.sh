#!/usr/bin/env bash
# orv-md5sum's worker threads under ThreadSanitizer: many small files and a few larger ones,
# standard input and files read at their turn among them, and lists checked, with two to eight
# jobs. Any report of a data
# race fails the check, and so does output that differs from one file at a time.
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
export LC_ALL=C

work_dir
# The tsan preset: the library and the tool, all compiled with -fsanitize=thread.
build_preset tsan tsan
orv=$root/build/tsan/tools/orv-md5sum/orv-md5sum
need perl perl

cd "$work"
mkdir files
perl -e 'srand(3); for my $i (1 .. 600) {
    open(my $f, ">", sprintf("files/f%03d", $i)) or die;
    print $f join("", map { chr(int(rand(256))) } 1 .. int(rand(3000))); }'
for i in 1 2 3; do head -c $((3 * 1024 * 1024 + i)) /dev/urandom >"files/large$i"; done
printf 'message digest' >stdin.txt
: >files/empty
"$orv" --jobs=1 files/* >list.md5
echo "00000000000000000000000000000000  files/f001" >>list.md5
echo "00000000000000000000000000000000  files/missing" >>list.md5

export TSAN_OPTIONS="halt_on_error=1 exitcode=66"
runs=0
for jobs in 2 4 8; do
    # /dev/stdin, /dev/null and an empty file are read at their turn on the main thread.
    for args in "files/*" "files/large1 - files/f0* - files/large2" "-c list.md5" \
                "files/f1* /dev/stdin /dev/null files/empty files/large3 files/f2*" \
                "-c -w --ignore-missing list.md5 list.md5"; do
        runs=$((runs + 1))
        rc=0
        # shellcheck disable=SC2086
        "$orv" --jobs=$jobs $args <stdin.txt >many.out 2>many.err || rc=$?
        [ "$rc" -ne 66 ] || { cat many.err >&2; fail "ThreadSanitizer reported a race (--jobs=$jobs $args)"; }
        rc1=0
        # shellcheck disable=SC2086
        "$orv" --jobs=1 $args <stdin.txt >one.out 2>one.err || rc1=$?
        [ "$rc" -eq "$rc1" ] && cmp -s many.out one.out && cmp -s many.err one.err ||
            fail "--jobs=$jobs $args writes other output than --jobs=1"
    done
done
echo "orv-md5sum under ThreadSanitizer: $runs runs, no race, the same output as one job"
