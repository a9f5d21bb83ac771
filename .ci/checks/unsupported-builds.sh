#!/usr/bin/env bash
# Builds that cannot work fail at once with a one-line reason: every header that needs
# run-time type information refuses -fno-rtti, and the typed values' headers refuse
# -fno-exceptions, each with its #error; the same headers compile as they are.
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
cd "$root"
build=${ORV_BUILD_RELEASE:-build/release}
work_dir

# header  flag  the text its error must give
cases=(
    "Cloneable.h -fno-rtti run-time type information"
    "TypeInfo.h -fno-rtti run-time type information"
    "PolymorphicValue.h -fno-rtti run-time type information"
    "GraphWriter.h -fno-rtti run-time type information"
    "Value.h -fno-rtti run-time type information"
    "Computed.h -fno-rtti run-time type information"
    "Effect.h -fno-rtti run-time type information"
    "Value.h -fno-exceptions report failures with exceptions"
    "Computed.h -fno-exceptions report failures with exceptions"
    "Effect.h -fno-exceptions report failures with exceptions"
)
for entry in "${cases[@]}"; do
    read -r header flag reason <<<"$entry"
    printf '#include <orv/%s>\nint main() { return 0; }\n' "$header" >"$work/tu.cpp"
    g++ -std=c++17 -fsyntax-only -Iinclude -I"$build/include" "$work/tu.cpp" ||
        fail "orv/$header does not compile as it is"
    if g++ -std=c++17 -fsyntax-only "$flag" -Iinclude -I"$build/include" "$work/tu.cpp" \
            2>"$work/err"; then
        fail "orv/$header compiles with $flag"
    fi
    grep -q "#error \"orv_util.*$reason" "$work/err" || grep -q "error: .*$reason" "$work/err" ||
        { cat "$work/err"; fail "orv/$header with $flag fails without its one-line reason"; }
    first=$(grep -c 'error' "$work/err")
    echo "  orv/$header with $flag: refused ($first error line(s)): $(grep -m1 -o 'orv_util[^"]*' "$work/err")"
done
echo "ok: builds without RTTI or exceptions are refused with their reasons"
