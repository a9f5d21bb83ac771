#!/usr/bin/env bash
# Checks the typed-value benchmark: every scenario runs to the end with the right values (a
# wrong value or count fails it inside the benchmark), every shape of Shapes.h runs for orv
# with the least functions per wave that a glitch-free library with a cut-off needs, and the
# ureact, lager and Qt 6 peers were compiled in with every shape they express. Each scenario
# runs briefly; no timing is judged.
#
# Uses the GCC release build (ORV_BUILD_RELEASE), configured again with the peers' folder
# beside the clone (../shared/peers), and builds the benchmark alone.
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"

# yes: orv must run every shape with the least functions per wave. no: an effect that is an
# observer of a computed value may also be called in a wave where the value comes out the
# same, as today's engine does (mux and avoidable below).
require_least=yes

build=${ORV_BUILD_RELEASE:-$root/build/release}
peers=$root/../shared/peers
bench=$build/bench/typed/orv_typed_bench

[ -d "$peers/ureact" ] && [ -d "$peers/lager" ] && [ -d "$peers/zug" ] ||
    fail "the peer libraries are not in $peers (ureact/, lager/, zug/)"
[ -f "$build/CMakeCache.txt" ] || fail "no configured build in $build"
echo "building $bench with the peers of $(cd "$peers" && pwd)"
cmake -S "$root" -B "$build" -DORV_UTIL_BENCH_PEERS="$(cd "$peers" && pwd)" >/dev/null
cmake --build "$build" --target orv_typed_bench -j "$(job_cap 16)" >/dev/null
[ -x "$bench" ] || fail "$bench was not built (is Google Benchmark installed?)"

work_dir
out=$work/bench.out
json=$work/bench.json
echo "running every scenario of $bench briefly"
if ! "$bench" --benchmark_min_time=0.01 --benchmark_color=false \
        --benchmark_out="$json" --benchmark_out_format=json >"$out" 2>&1; then
    grep -E 'ERROR OCCURRED' "$out" >&2 || tail -n 20 "$out" >&2
    fail "a typed benchmark scenario computed a wrong value or count"
fi

# "<name> <evaluations per wave>" for each scenario that reports them.
counts=$(awk '
    /^ *"name": / { name = $2; gsub(/[",]/, "", name) }
    /^ *"evaluations_per_wave": / { value = $2; sub(/,$/, "", value); print name, value + 0 }
' "$json")
count_of() { awk -v name="$1" '$1 == name { print $2 }' <<<"$counts"; }

# Each shape at its sizes, with the least functions a wave runs.
least=(
    deep/1000:1001 broad/1000:3000 diamond/5:7 triangle/10:11 mux/100:103
    repeated/30:2 repeated/100:2 unstable:3 avoidable:2 cellx/1000:8000 cellx/5000:40000
)
# What today's engine runs where it is above the least.
declare -A today=([mux/100]=202 [avoidable]=3)

problems=()
for entry in "${least[@]}"; do
    shape=${entry%%:*} minimum=${entry##*:}
    name=${shape%%/*}/orv${shape#"${shape%%/*}"}
    got=$(count_of "$name")
    if [ -z "$got" ]; then
        problems+=("$name did not run")
    elif [ "$got" != "$minimum" ] &&
         { [ "$require_least" = yes ] || [ "$got" != "${today[$shape]:-}" ]; }; then
        problems+=("$name ran $got functions per wave, not $minimum")
    fi
done

# Every shape of every peer, but those it leaves out (a value run once per path from the
# source cannot go through cellx's thousands of layers).
for library in ureact lager qt6; do
    for entry in "${least[@]}" create/10000 destroy/10000; do
        shape=${entry%%:*}
        name=${shape%%/*}/$library${shape#"${shape%%/*}"}
        case $library/$shape in lager/cellx/* | qt6/cellx/*) continue ;; esac
        grep -q -F "\"name\": \"$name\"," "$json" || problems+=("$name did not run")
    done
done
for name in chain/orv/1000 chain/qt6/1000 lattice/orv/10 lattice/orv/30 lattice/qt6/10 \
            sum/orv/10000 sum/qt6/10000; do
    grep -q -F "\"name\": \"$name\"," "$json" || problems+=("$name did not run")
done
for figure in value computed effect sheet; do
    for library in orv ureact lager qt6; do
        grep -q -F "\"name\": \"memory/$figure/$library/iterations:1\"," "$json" ||
            problems+=("memory/$figure/$library did not run")
    done
done

if ((${#problems[@]})); then
    printf '  %s\n' "${problems[@]}" >&2
    fail "the typed benchmark missed a scenario or ran more functions than needed (above)"
fi
echo "ok: $(grep -c '"name": ' "$json") scenarios ran with the right values; orv's counts per wave:"
for entry in "${least[@]}"; do
    shape=${entry%%:*}
    name=${shape%%/*}/orv${shape#"${shape%%/*}"}
    printf '  %-20s %s (least %s)\n' "$name" "$(count_of "$name")" "${entry##*:}"
done
