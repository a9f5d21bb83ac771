#!/usr/bin/env bash
# Checks under ThreadSanitizer that the first calls of keyName, made from eight threads at
# once, create and fill the lookup map exactly once without a data race. Builds only the
# library and that one test program, all compiled with -fsanitize=thread, in build/ci-tsan.
set -euo pipefail

dir=build/ci-tsan
flags="-fsanitize=thread -fno-omit-frame-pointer"
echo "configuring $dir (clang, ThreadSanitizer)"
cmake -S . -B "$dir" -G Ninja --fresh -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ "-DCMAKE_CXX_FLAGS=$flags" \
    -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread \
    -DORV_UTIL_BUILD_EXAMPLES=OFF -DORV_UTIL_BUILD_TOOLS=OFF -DORV_UTIL_BUILD_BENCHMARKS=OFF \
    -DORV_UTIL_INSTALL=OFF >/dev/null
jobs=$(nproc)
((jobs <= 6)) || jobs=6
cmake --build "$dir" --target orv_events_first_use -j "$jobs" >/dev/null

echo "running the first-use test under ThreadSanitizer"
if ! TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1" \
        "$dir/tests/events/orv_events_first_use"; then
    echo "FAILED: keyName's first use from eight threads raced or answered wrongly" >&2
    exit 1
fi
