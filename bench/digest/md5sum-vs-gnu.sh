#!/usr/bin/env bash
# Times orv-md5sum against GNU md5sum on a 256 MiB file of random bytes, page-cached,
# and prints the median of 5 runs of each (runs alternate, so both see the same machine).
# Both run in the C locale.
#
# usage: md5sum-vs-gnu.sh [ORV_MD5SUM]   (default: build/release/tools/orv-md5sum/orv-md5sum)
set -euo pipefail
export LC_ALL=C

orv=${1:-build/release/tools/orv-md5sum/orv-md5sum}
[ -x "$orv" ] || { echo "no orv-md5sum at $orv (build it, or pass its path)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file=$work/random.bin
head -c $((256 * 1024 * 1024)) /dev/urandom >"$file"
cat "$file" >/dev/null   # into the page cache

seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" "$file" >/dev/null
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f\n", e - s }'
}
median() { sort -n | sed -n 3p; }

[ "$("$orv" "$file" | cut -d' ' -f1)" = "$(md5sum "$file" | cut -d' ' -f1)" ] ||
    { echo "the two programs disagree on the digest" >&2; exit 1; }
orvTimes=() gnuTimes=()
for _ in 1 2 3 4 5; do
    orvTimes+=("$(seconds "$orv")")
    gnuTimes+=("$(seconds md5sum)")
done
orvMedian=$(printf '%s\n' "${orvTimes[@]}" | median)
gnuMedian=$(printf '%s\n' "${gnuTimes[@]}" | median)
awk -v o="$orvMedian" -v g="$gnuMedian" 'BEGIN {
    printf "orv-md5sum  %.3f s  (%.0f MB/s)\n", o, 268.435456 / o
    printf "md5sum      %.3f s  (%.0f MB/s)\n", g, 268.435456 / g
    printf "ratio       %.3f  (orv-md5sum time / md5sum time)\n", o / g
}'
