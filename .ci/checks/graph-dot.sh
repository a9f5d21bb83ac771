#!/usr/bin/env bash
# Runs the lazy_sheet example, which writes its sheet's observation graph in the DOT language,
# and renders that file with Graphviz's dot: dot must take it without an error or a warning
# and draw the sheet's seven cells and seven links. The graph must also be the one the README
# shows (docs/lazy_sheet.dot, drawn as docs/lazy_sheet.svg). Skipped, with a note, where dot
# is not installed. Uses the GCC release build (ORV_BUILD_RELEASE).
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
cd "$root"

build=${ORV_BUILD_RELEASE:-build/release}
sheet=$build/examples/lazy_sheet/lazy_sheet
[ -x "$sheet" ] || fail "$sheet was not built"
if ! command -v dot >/dev/null 2>&1; then
    echo "skipped: Graphviz's dot is not installed"
    exit 0
fi

work_dir
"$sheet" "$work" >"$work/stdout"
[ -s "$work/lazy_sheet.dot" ] && [ -s "$work/lazy_sheet.svg" ] ||
    fail "the example wrote no lazy_sheet.dot or no lazy_sheet.svg"
dot -Tsvg "$work/lazy_sheet.dot" -o "$work/check.svg" 2>"$work/dot.err"
if [ -s "$work/dot.err" ]; then
    cat "$work/dot.err" >&2
    fail "dot complained about the example's graph"
fi
nodes=$(grep -c 'class="node"' "$work/check.svg" || true)
edges=$(grep -c 'class="edge"' "$work/check.svg" || true)
[ "$nodes" = 7 ] && [ "$edges" = 7 ] || fail "dot drew $nodes nodes and $edges edges, not 7 and 7"
diff -u docs/lazy_sheet.dot "$work/lazy_sheet.dot" ||
    fail "the README's picture shows another graph than the example writes; redraw it with
        $sheet docs"
echo "ok: dot drew the sheet's graph, $nodes nodes and $edges edges, the README's picture"
