#!/usr/bin/env bash
# compare.sh <baseline.abi> <new.abi>
# Compares a new binary interface with the released one (both written by abidw) and applies
# the release policy:
#   - nothing changed, or only additions (new functions, variables, symbols): compatible;
#   - anything removed or changed (a function, a variable, the size or layout of a type that
#     the interface reaches, a virtual table): incompatible, accepted only when the new SONAME
#     carries a greater major version than the baseline's;
#   - abidiff itself failing fails.
# Prints abidiff's report and the verdict; exits with 0 when the policy holds, 1 when not.
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: $0 <baseline.abi> <new.abi>" >&2; exit 2; }
baseline=$1
new=$2

soname() { sed -n "1s/.* soname='\([^']*\)'.*/\1/p" "$1"; }
major() { sed -n 's/.*\.so\.\([0-9][0-9]*\)$/\1/p' <<<"$1"; }
old_soname=$(soname "$baseline")
new_soname=$(soname "$new")
old_major=$(major "$old_soname")
new_major=$(major "$new_soname")
if [ -z "$old_major" ] || [ -z "$new_major" ]; then
    echo "ABI: FAILED: no versioned SONAME in the baseline ($old_soname) or the new build ($new_soname)"
    exit 1
fi

status=0
report=$(abidiff "$baseline" "$new") || status=$?
if ((status & 3)); then
    printf '%s\n' "$report"
    echo "ABI: FAILED: abidiff could not compare the two (status $status)"
    exit 1
fi

# abidiff sets bit 8 for removed symbols only; a grown or rearranged type sets bit 4 alone.
# So every "Removed" or "Changed" count of its summaries counts as an incompatible change.
incompatible=no
if ((status & 8)); then
    incompatible=yes
elif grep -E 'summary: ' <<<"$report" | grep -q -E '(^|[^0-9])[1-9][0-9]* (Removed|Changed)'; then
    incompatible=yes
fi
[ -z "$report" ] || printf '%s\n\n' "$report"

if [ "$incompatible" = no ]; then
    if ((status & 4)); then
        echo "ABI: compatible: additions only, against $old_soname"
    else
        echo "ABI: unchanged against $old_soname"
    fi
    exit 0
fi
if ((new_major > old_major)); then
    echo "ABI: incompatible changes, accepted: the major version moved ($old_soname -> $new_soname)"
    echo "     (regenerate the baseline when this version is released: cmake/abi/update-baseline.sh)"
    exit 0
fi
echo "ABI: FAILED: incompatible changes (above) under the same major version, $new_soname"
echo "     (raise the major version in CMakeLists.txt's project(VERSION), or keep the old interface)"
exit 1
