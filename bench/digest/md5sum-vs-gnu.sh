#!/usr/bin/env bash
# Times orv-md5sum against md5sum on page-cached files in the C locale: for each case the
# median of RUNS runs of each program (default 5), the runs alternating so that both see the
# same machine, and the ratio orv-md5sum / md5sum.
#
#   1 GiB file            one file of random bytes, on the CPUs of CPUS      wall time
#   1 GiB file, 1 CPU     the same, pinned to the one CPU of CPU             wall time
#   1 GiB file, CPU time  the same on CPUS                                   user + system
#   5,000 small files     1 to 4,000 bytes each, pinned to CPU               wall time
#   64 x 16 MiB, CPUS     many files at once (orv-md5sum's default --jobs)   wall time
#   5,000 small, CPUS     the small files on CPUS                            wall time
#
# usage: md5sum-vs-gnu.sh [ORV_MD5SUM]   (default: build/release/tools/orv-md5sum/orv-md5sum)
# environment: CPUS (default 0-3), CPU (default 0), RUNS (default 5), WORK (a directory
# under /tmp for the 2 GiB of test files; kept between runs when given), BASELINE (another
# orv-md5sum, an earlier build say, timed in the same runs: two more columns, its time and
# the ratio of ORV_MD5SUM to it, show what a change costs or saves)
set -euo pipefail
export LC_ALL=C

orv=$(realpath "${1:-build/release/tools/orv-md5sum/orv-md5sum}")
[ -x "$orv" ] || { echo "no orv-md5sum at $orv (build it, or pass its path)" >&2; exit 1; }
gnu=$(command -v md5sum)
baseline=
if [ -n "${BASELINE:-}" ]; then
    baseline=$(realpath "$BASELINE")
    [ -x "$baseline" ] || { echo "no baseline orv-md5sum at $baseline" >&2; exit 1; }
fi
cpus=${CPUS:-0-3}
cpu=${CPU:-0}
runs=${RUNS:-5}
if [ -n "${WORK:-}" ]; then
    work=$WORK
    mkdir -p "$work"
else
    work=$(mktemp -d /tmp/md5sum-bench.XXXXXX)
    trap 'rm -rf "$work"' EXIT
fi
cd "$work"

[ -s big.bin ] || head -c $((1024 * 1024 * 1024)) /dev/urandom >big.bin
if [ ! -d medium ]; then
    mkdir medium.tmp
    for i in $(seq -w 1 64); do head -c $((16 * 1024 * 1024)) /dev/urandom >medium.tmp/$i; done
    mv medium.tmp medium
fi
if [ ! -d small ]; then
    mkdir small.tmp
    perl -e 'srand(5); for my $i (1 .. 5000) {
        open(my $f, ">", sprintf("small.tmp/f%04d", $i)) or die;
        print $f join("", map { chr(int(rand(256))) } 1 .. 1 + int(rand(4000))); }'
    mv small.tmp small
fi
cat big.bin medium/* small/* >/dev/null  # into the page cache

[ "$("$orv" big.bin | cut -d' ' -f1)" = "$("$gnu" big.bin | cut -d' ' -f1)" ] ||
    { echo "the two programs disagree on the digest" >&2; exit 1; }

# measure CPULIST FIELD DIR ARGS...: one run of each program; FIELD is wall or cpu
measure() {
    local list=$1 field=$2 dir=$3
    shift 3
    local program start end
    cd "$dir"
    for program in "$orv" "$gnu" $baseline; do
        if [ "$field" = wall ]; then
            # Microseconds, where /usr/bin/time counts hundredths; no subshell in between.
            start=$EPOCHREALTIME
            taskset -c "$list" "$program" "$@" >/dev/null
            end=$EPOCHREALTIME
            awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f\n", e - s }'
        else
            /usr/bin/time -f '%U %S' -o "$work/time.txt" taskset -c "$list" "$program" "$@" \
                >/dev/null
            awk '{ printf "%.2f\n", $1 + $2 }' "$work/time.txt"
        fi
    done
    cd "$work"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# bench LABEL CPULIST FIELD DIR ARGS...
bench() {
    local label=$1 list=$2 field=$3 dir=$4
    shift 4
    local orvTimes=() gnuTimes=() baseTimes=() pair
    for ((i = 0; i < runs; i++)); do
        mapfile -t pair < <(measure "$list" "$field" "$dir" "$@")
        orvTimes+=("${pair[0]}")
        gnuTimes+=("${pair[1]}")
        [ -z "$baseline" ] || baseTimes+=("${pair[2]}")
    done
    local o g b
    o=$(printf '%s\n' "${orvTimes[@]}" | median)
    g=$(printf '%s\n' "${gnuTimes[@]}" | median)
    awk -v l="$label" -v o="$o" -v g="$g" -v f="$field" \
        'BEGIN { printf "| %-28s | %-4s | %8.4f s | %8.4f s | %5.2f |", l, f, o, g, o / g }'
    if [ -n "$baseline" ]; then
        b=$(printf '%s\n' "${baseTimes[@]}" | median)
        awk -v o="$o" -v g="$g" -v b="$b" \
            'BEGIN { printf " %8.4f s | %5.2f | %5.2f |", b, b / g, o / b }'
    fi
    echo
}

echo "orv-md5sum $orv, md5sum $gnu${baseline:+, baseline $baseline}; CPUS=$cpus CPU=$cpu; medians of $runs runs"
if [ -n "$baseline" ]; then
    echo "| case                         | time | orv-md5sum |  md5sum   | ratio |  baseline  | ratio | orv / baseline |"
    echo "|---|---|---|---|---|---|---|---|"
else
    echo "| case                         | time | orv-md5sum |  md5sum   | ratio |"
    echo "|---|---|---|---|---|"
fi
bench "1 GiB file, CPUs $cpus" "$cpus" wall . big.bin
bench "1 GiB file, CPU $cpu" "$cpu" wall . big.bin
bench "1 GiB file, CPUs $cpus" "$cpus" cpu . big.bin
bench "5,000 small files, CPU $cpu" "$cpu" wall small $(cd small && echo f*)
bench "64 x 16 MiB, CPUs $cpus" "$cpus" wall medium $(cd medium && echo *)
bench "5,000 small files, CPUs $cpus" "$cpus" wall small $(cd small && echo f*)
