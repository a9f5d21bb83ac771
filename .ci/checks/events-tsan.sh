#!/usr/bin/env bash
# Checks under ThreadSanitizer that the first calls of keyName, made from eight threads at
# once, create and fill the lookup map exactly once without a data race. The tsan preset
# builds the library and that one test program (build preset tsan-events) in build/tsan.
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"

build_preset tsan tsan-events
echo "running the first-use test under ThreadSanitizer"
TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1" \
    "$root/build/tsan/tests/events/orv_events_first_use" ||
    fail "keyName's first use from eight threads raced or answered wrongly"
