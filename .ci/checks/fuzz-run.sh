#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset: Clang, the library instrumented for coverage,
# AddressSanitizer with leak detection, UndefinedBehaviorSanitizer) and runs each one with a fixed
# seed for a bounded number of runs, about 30 seconds each, from a copy of its committed corpus
# (the committed corpus never grows here). A crash, a leak, a hang, a failed check or a sanitizer
# report fails this check; the input that caused it is kept in build/fuzz/artifacts/.
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
cd "$root"
work_dir

build_preset fuzz fuzz
artifacts=build/fuzz/artifacts
rm -rf "$artifacts"
mkdir -p "$artifacts"

# target and its number of runs (25 to 30 seconds each here)
targets=(
    "md5_differential 900000"
    "notify_graph 120000"
    "values_print 250000"
    "typed_graph 120000"
    "md5sum_check 700000"
)
failed=()
for entry in "${targets[@]}"; do
    read -r target runs <<<"$entry"
    corpus=$work/$target
    mkdir -p "$corpus"
    cp fuzz/corpus/"$target"/* "$corpus"/
    log=$work/$target.log
    start=$SECONDS
    if build/fuzz/fuzz/"$target" -seed=1 -runs="$runs" -max_total_time=30 -timeout=10 \
            -rss_limit_mb=2048 -artifact_prefix="$artifacts/$target-" "$corpus" >"$log" 2>&1; then
        stats=$(grep -E '^#[0-9]+[[:space:]]+(DONE|pulse|NEW|REDUCE)' "$log" | tail -n 1 |
                grep -o -E '^#[0-9]+|cov: [0-9]+|ft: [0-9]+' | tr '\n' ' ')
        echo "$target: ok in $((SECONDS - start)) s, runs ${stats#\#}"
    else
        echo "FAILED: $target (log follows; the input is in $artifacts)" >&2
        tail -n 60 "$log" >&2
        failed+=("$target")
    fi
done

((${#failed[@]} == 0)) || fail "fuzz targets found faults: ${failed[*]}"
echo "all fuzz targets passed"
