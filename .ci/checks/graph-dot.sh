#!/usr/bin/env bash
# Runs the lazy_sheet example, which writes its sheet's observation graph in the DOT language,
# and renders that file with Graphviz's dot: dot must take it without an error or a warning
# and draw the sheet's seven cells and seven links. The graph must also be the one the README
# shows (docs/lazy_sheet.dot, drawn as docs/lazy_sheet.svg). Skipped, with a note, where dot
# is not installed. Uses the GCC release build (ORV_BUILD_RELEASE).
set -euo pipefail

build=${ORV_BUILD_RELEASE:-build/release}
sheet=$build/examples/lazy_sheet/lazy_sheet
if [ ! -x "$sheet" ]; then
    echo "FAILED: $sheet was not built" >&2
    exit 1
fi
if ! command -v dot >/dev/null 2>&1; then
    echo "skipped: Graphviz's dot is not installed"
    exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$sheet" "$work" >"$work/stdout"
if [ ! -s "$work/lazy_sheet.dot" ] || [ ! -s "$work/lazy_sheet.svg" ]; then
    echo "FAILED: the example wrote no lazy_sheet.dot or no lazy_sheet.svg" >&2
    exit 1
fi
dot -Tsvg "$work/lazy_sheet.dot" -o "$work/check.svg" 2>"$work/dot.err"
if [ -s "$work/dot.err" ]; then
    cat "$work/dot.err" >&2
    echo "FAILED: dot complained about the example's graph" >&2
    exit 1
fi
nodes=$(grep -c 'class="node"' "$work/check.svg" || true)
edges=$(grep -c 'class="edge"' "$work/check.svg" || true)
if [ "$nodes" != 7 ] || [ "$edges" != 7 ]; then
    echo "FAILED: dot drew $nodes nodes and $edges edges, not 7 and 7" >&2
    exit 1
fi
if ! diff -u docs/lazy_sheet.dot "$work/lazy_sheet.dot"; then
    echo "FAILED: the README's picture shows another graph than the example writes; redraw it with" >&2
    echo "        $sheet docs" >&2
    exit 1
fi
echo "ok: dot drew the sheet's graph, $nodes nodes and $edges edges, the README's picture"
