# lib.sh - what the CI scripts and the integration tests share; sourced, never run:
#
#     source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
#
# On sourcing: `set -euo pipefail`, `root` is the source tree, and one EXIT trap runs what
# at_exit() was given, last given first.
#
#     fail MESSAGE...         says FAILED: MESSAGE on standard error and exits with 1
#     skip MESSAGE...         says skipped: MESSAGE and exits with 77, which CTest counts as a skip
#     at_exit COMMAND ARG...  runs the command when the script exits, however it exits
#     work_dir                sets `work` to a new temporary folder, removed at exit
#     job_cap N               prints the number of parallel jobs to use: the cores, at most N
#     project_version         prints the project's version, as project() in CMakeLists.txt gives it
#     need PROGRAM PACKAGE    fails unless PROGRAM is installed, naming the Debian package
#     build_preset CONFIGURE BUILD
#                             configures the preset CONFIGURE afresh, warnings as errors, and
#                             builds the preset BUILD; on failure shows the end of the log
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

fail() {
    printf 'FAILED: %s\n' "$*" >&2
    exit 1
}

skip() {
    printf 'skipped: %s\n' "$*"
    exit 77
}

ci_exit_commands=()
at_exit() {
    ci_exit_commands=("$(printf '%q ' "$@")" "${ci_exit_commands[@]}")
}
ci_on_exit() {
    local command
    for command in "${ci_exit_commands[@]}"; do
        eval "$command" || true
    done
}
trap ci_on_exit EXIT

work_dir() {
    work=$(mktemp -d)
    at_exit rm -rf "$work"
}

job_cap() {
    local cores
    cores=$(nproc)
    echo $((cores < $1 ? cores : $1))
}

project_version() {
    local version
    version=$(sed -n '/^project(orv_util/,/)/s/^ *VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
    [ -n "$version" ] || fail "no project version in $root/CMakeLists.txt"
    echo "$version"
}

need() {
    command -v "$1" >/dev/null 2>&1 || fail "$1 not found (Debian: $2)"
}

build_preset() {
    local configure=$1 build=$2 log
    log=$(mktemp)
    at_exit rm -f "$log"
    echo "building the $build preset (build/$configure)"
    if ! { (cd "$root" && cmake --preset "$configure" --fresh -DORV_UTIL_WERROR=ON &&
            cmake --build --preset "$build" -j "$(job_cap 6)"); } >"$log" 2>&1; then
        tail -n 60 "$log" >&2
        fail "the $build preset does not build"
    fi
}
