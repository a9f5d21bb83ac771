#!/usr/bin/env bash
# Checks that the change-propagation benchmark runs every scenario to the end with the right
# handler counts (every observer served once per wave, 900 calls per 30 x 30 lattice wave, one
# call per path for the peers) and that Boost.Signals2 and libsigc++ 3 were compiled in. Each
# scenario runs briefly; no timing is judged. Uses the GCC release build (ORV_BUILD_RELEASE).
set -euo pipefail

build=${ORV_BUILD_RELEASE:-build/release}
bench=$build/bench/notify/orv_notify_bench
if [ ! -x "$bench" ]; then
    echo "FAILED: $bench was not built (is Google Benchmark installed?)" >&2
    exit 1
fi

out=$(mktemp)
trap 'rm -f "$out"' EXIT
echo "running every scenario of $bench briefly"
if ! "$bench" --benchmark_min_time=0.01 --benchmark_color=false >"$out" 2>&1; then
    grep -E 'ERROR OCCURRED' "$out" >&2 || tail -n 20 "$out" >&2
    echo "FAILED: a benchmark scenario delivered the wrong notifications" >&2
    exit 1
fi
for peer in boost sigc; do
    if ! grep -q "^fanOut/$peer/" "$out"; then
        echo "FAILED: the $peer peer is missing from the benchmark (package not found at configure?)" >&2
        exit 1
    fi
done
echo "ok: $(grep -c -E '^[a-zA-Z]+/[a-zA-Z]+/[0-9]+ ' "$out") scenarios ran with the expected handler counts"
