#!/usr/bin/env bash
# Checks that the typed-value benchmark runs every scenario to the end with the right values
# and evaluation counts (each computed value once per wave: 1,000 per chain wave, n*n per
# lattice wave, one per sum wave) and that the Qt 6 peer was compiled in. Each scenario runs
# briefly; no timing is judged. Uses the GCC release build (ORV_BUILD_RELEASE).
set -euo pipefail

build=${ORV_BUILD_RELEASE:-build/release}
bench=$build/bench/typed/orv_typed_bench
if [ ! -x "$bench" ]; then
    echo "FAILED: $bench was not built (is Google Benchmark installed?)" >&2
    exit 1
fi

out=$(mktemp)
trap 'rm -f "$out"' EXIT
echo "running every scenario of $bench briefly"
if ! "$bench" --benchmark_min_time=0.01 --benchmark_color=false >"$out" 2>&1; then
    grep -E 'ERROR OCCURRED' "$out" >&2 || tail -n 20 "$out" >&2
    echo "FAILED: a typed benchmark scenario computed a wrong value or count" >&2
    exit 1
fi
if ! grep -q "^chain/qt6/" "$out"; then
    echo "FAILED: the Qt 6 peer is missing from the benchmark (qt6-base-dev not found?)" >&2
    exit 1
fi
echo "ok: $(grep -c -E '^[a-zA-Z]+/[a-zA-Z0-9]+/' "$out") scenarios ran with the expected counts"
