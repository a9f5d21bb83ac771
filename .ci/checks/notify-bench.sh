#!/usr/bin/env bash
# Checks that the change-propagation benchmark runs every scenario to the end with the right
# handler counts (every observer served once per wave, 900 calls per 30 x 30 lattice wave, one
# call per path for the peers) and that Boost.Signals2 and libsigc++ 3 were compiled in. Each
# scenario runs briefly; no timing is judged. Uses the GCC release build (ORV_BUILD_RELEASE).
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
cd "$root"

build=${ORV_BUILD_RELEASE:-build/release}
bench=$build/bench/notify/orv_notify_bench
[ -x "$bench" ] || fail "$bench was not built (is Google Benchmark installed?)"

work_dir
out=$work/bench.out
echo "running every scenario of $bench briefly"
if ! "$bench" --benchmark_min_time=0.01 --benchmark_color=false >"$out" 2>&1; then
    grep -E 'ERROR OCCURRED' "$out" >&2 || tail -n 20 "$out" >&2
    fail "a benchmark scenario delivered the wrong notifications"
fi
for peer in boost sigc; do
    grep -q "^fanOut/$peer/" "$out" ||
        fail "the $peer peer is missing from the benchmark (package not found at configure?)"
done
echo "ok: $(grep -c -E '^[a-zA-Z]+/[a-zA-Z]+/[0-9]+ ' "$out") scenarios ran with the expected handler counts"
