/*
 * Builds small observation graphs and checks the text orv::writeGraph makes of them, as exact
 * lines or as counts of nodes and edges. The text goes through graphOf, which writes into a string
 * from a list of start nodes and a set of options. Diamond supplies a graph with events still
 * waiting; it holds the notifications of the whole process blocked for its lifetime, so the
 * pending counts stay put while the text is compared. The other graphs are made from values,
 * computed values or chains, and long-lived chains are taken down from the tail because an
 * observable should go after its observers.
 */
#include <orv/Computed.h>
#include <orv/FunctionObserver.h>
#include <orv/GraphWriter.h>
#include <orv/Value.h>

#include "NotifyTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace notifytest {

// Both sides without being a lazy object, behind a base of its own that comes first.
struct Payload {
    // May throw because Relay's destructor may: an override must not have a looser exception
    // specification than the virtual destructor it overrides, so a plain destructor here would not
    // compile with Relay.
    virtual ~Payload() noexcept(false) = default;
    int value = 0;
};

// With Payload first, the Observable and Observer parts lie at addresses of their own inside the
// object. The writer still has to see one node with an edge in and an edge out, not two nodes.
class Relay : public Payload, public orv::Observable, public orv::Observer {
public:
    ~Relay() noexcept(false) override = default;
};

}  // namespace notifytest

namespace {

using namespace notifytest;
using orv::Notifier;

using GraphWriterTest = NotifyTest;

// The order of `start` matters to the callers: its nodes are numbered first, from n0 on, and nodes
// found from them come after. An entry is either a bare object or an object with a label, as in
// {{g.input, "input"}}.
std::string graphOf(const std::vector<orv::GraphNode>& start, const orv::GraphOptions& options = {})
{
    std::ostringstream out;
    orv::writeGraph(out, start, options);
    return out.str();
}

// input feeds left and right, which both feed bottom, which the display shows. The input has
// posted inside a blocked section, so left and right wait with one event each until the
// graph goes.
struct Diamond {
    // The links come first, then the refreshes, then the post. Right is deliberately not
    // refreshed, so that the graph holds one lazy object up to date and one out of date, both with
    // an event waiting.
    Diamond()
    {
        left.watch(input);
        right.watch(input);
        bottom.watch(left.asObservable());
        bottom.watch(right.asObservable());
        bottom.addObserver(display);
        left.refresh();
        bottom.refresh();
        // Has to come before the post: unblocked, the events would be delivered at once and the
        // nodes would show no pending events.
        Notifier::blockNotifications();
        input.post();
    }
    // A copy would unblock in its destructor without having blocked, since the blocking is done in
    // the body of the default constructor.
    Diamond(const Diamond&) = delete;
    Diamond& operator=(const Diamond&) = delete;
    // The body runs before the members go, so the waiting events are delivered while the whole
    // graph is alive. An exception from that delivery may leave through here.
    ~Diamond() noexcept(false) { Notifier::unblockNotifications(); }

    // Declared from input to display, so destruction runs the other way: every observer is gone
    // before what it observes, and no observable dies with live observers.
    Source input;
    Lazy left;
    Lazy right;
    Lazy bottom;
    Recorder display;
};

// Compares the complete text, so a change of format, numbering or order anywhere in it fails here.
TEST_F(GraphWriterTest, EveryNodeOnceWithItsStateAndTheEdgesInAttachmentOrder)
{
    Diamond g;
    // A waiting event makes the outline bold and an out of date object is dashed. Left has its
    // event but still reads up to date, because a Lazy learns of the change on delivery. Bottom is
    // reached through left and through right but is written once, as n3. The source has no pending
    // line, as it observes nothing, and the display has no up to date line, as it is not lazy.
    const std::string expected = "digraph observation {\n"
                                 "  node [shape=box];\n"
                                 "  n0 [label=\"input\\nnotifytest::Source\\ndepth 0\", "
                                 "shape=ellipse];\n"
                                 "  n1 [label=\"notifytest::Lazy\\ndepth 1\\npending 1\\n"
                                 "up to date\", style=\"rounded,bold\"];\n"
                                 "  n2 [label=\"notifytest::Lazy\\ndepth 1\\npending 1\\n"
                                 "out of date\", style=\"rounded,dashed,bold\"];\n"
                                 "  n3 [label=\"notifytest::Lazy\\ndepth 2\\npending 0\\n"
                                 "up to date\", style=\"rounded\"];\n"
                                 "  n4 [label=\"notifytest::Recorder\\ndepth 3\\npending 0\"];\n"
                                 "  n0 -> n1;\n"
                                 "  n0 -> n2;\n"
                                 "  n1 -> n3;\n"
                                 "  n2 -> n3;\n"
                                 "  n3 -> n4;\n"
                                 "}\n";
    EXPECT_EQ(graphOf({{g.input, "input"}}), expected);

    // The same text again: nothing was changed or delivered by writing it.
    EXPECT_EQ(graphOf({{g.input, "input"}}), expected);
    // The event is still queued after two writings, and the counters below show that no one
    // received it.
    EXPECT_EQ(Access::pendingCount(g.left.asObserver()), 1u);
    EXPECT_EQ(g.left.deliveries + g.right.deliveries + g.bottom.deliveries, 0u);
    EXPECT_EQ(g.display.updates(), 0u);
}

TEST_F(GraphWriterTest, StartsAnywhereAndFollowsTheObservablesWhenAsked)
{
    Diamond g;
    orv::GraphOptions upward;
    // Adds the way up to the way down, which stays on by default; that is why the display is still
    // found from bottom.
    upward.followObservables = true;
    const std::string fromBottom = graphOf({g.bottom}, upward);
    // Found breadth first: bottom, its observer, its observables, then the input above them.
    const std::string nodes[] = {
        "  n0 [label=\"notifytest::Lazy\\ndepth 2", "  n1 [label=\"notifytest::Recorder\\ndepth 3",
        "  n2 [label=\"notifytest::Lazy\\ndepth 1", "  n3 [label=\"notifytest::Lazy\\ndepth 1",
        "  n4 [label=\"notifytest::Source\\ndepth 0"};
    std::size_t at = 0;
    // The search resumes at the previous hit, so the nodes must appear in this order and not
    // merely somewhere in the text.
    for (const std::string& node : nodes) {
        at = fromBottom.find(node, at);
        EXPECT_NE(at, std::string::npos) << node;
    }
    // Edges point from observable to observer even where the walk went upward. They are grouped by
    // the number of the node they leave: n1, the display, has none, and the input as n4 comes
    // last.
    EXPECT_NE(fromBottom.find("  n0 -> n1;\n  n2 -> n0;\n  n3 -> n0;\n  n4 -> n2;\n  n4 -> n3;\n}"),
              std::string::npos)
        << fromBottom;

    // Downstream only, the default: bottom and the display; from the display, all of it.
    const std::string downward = graphOf({g.bottom});
    // The closing brace in the searched text shows that this edge is the last one.
    EXPECT_NE(downward.find("  n0 -> n1;\n}"), std::string::npos) << downward;
    EXPECT_EQ(downward.find("n2"), std::string::npos) << downward;
    // Bottom is the first node found from the display, so naming it as a second start changes
    // neither its number nor the count of nodes.
    EXPECT_EQ(graphOf({g.display}, upward), graphOf({g.display, g.bottom}, upward));
}

TEST_F(GraphWriterTest, NamesTheNodesByAddressWhenAsked)
{
    Diamond g;
    orv::GraphOptions byAddress;
    byAddress.addressNames = true;
    std::ostringstream inputName;
    std::ostringstream displayName;
    // The expected name is printed through a stream as a const void*, so the test does not depend
    // on how the platform spells a pointer. The quotes are part of the name: DOT does not accept a
    // bare identifier that starts with a digit and goes on with letters.
    inputName << '"' << static_cast<const void*>(&g.input) << '"';
    displayName << '"' << static_cast<const void*>(&g.display) << '"';
    const std::string text = graphOf({g.input}, byAddress);
    EXPECT_NE(text.find("  " + inputName.str() + " [label="), std::string::npos) << text;
    EXPECT_NE(text.find(" -> " + displayName.str() + ";"), std::string::npos) << text;
    // The numbered names must be gone completely, from the edges as well as from the node lines.
    EXPECT_EQ(text.find("n0"), std::string::npos) << text;
}

TEST_F(GraphWriterTest, FindsBothSidesOfAnyClassAndEscapesTheLabels)
{
    Source input;
    Relay relay;
    input.addObserver(relay);
    Recorder end;
    relay.addObserver(end);
    // The label holds two quotes, a backslash and a line break. In the text each quote gets a
    // backslash, the backslash is doubled and the line break becomes backslash n, so the node
    // stays on one line.
    const std::string text = graphOf({{input, "say \"hi\"\\\nthere"}});
    EXPECT_NE(
        text.find("  n0 [label=\"say \\\"hi\\\"\\\\\\nthere\\nnotifytest::Source\\ndepth 0\""),
        std::string::npos)
        << text;
    // Relay is an observer, hence the pending count, but has no up to date line because it is no
    // lazy object. It is also a box, unlike the source, which is an ellipse.
    EXPECT_NE(text.find("  n1 [label=\"notifytest::Relay\\ndepth 1\\npending 0\"];"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  n2 [label=\"notifytest::Recorder\\ndepth 2\\npending 0\"];"),
              std::string::npos)
        << text;
    // The edge leaves the same n1 that was reached as an observer, which shows that both sides
    // were matched to one object.
    EXPECT_NE(text.find("  n1 -> n2;"), std::string::npos) << text;
}

TEST_F(GraphWriterTest, WritesNulAndAmpersandSoThatDotDrawsThemAsGiven)
{
    Source input;
    // The length is given because the constructor from a plain literal would stop at the NUL,
    // after 8 of the 12 characters.
    const std::string label = std::string("x &lt; y\0z &", 12);
    const std::string text = graphOf({{input, label}});
    EXPECT_EQ(text.find('\0'), std::string::npos) << "a NUL byte makes dot refuse the file";
    // An ampersand becomes &amp; since dot decodes entities in labels and would otherwise draw
    // &lt; as a less-than sign. The NUL comes out as an escaped backslash followed by 0, which dot
    // draws as \0.
    EXPECT_NE(
        text.find(
            "[label=\"x &amp;lt; y\\\\0z &amp;\\nnotifytest::Source\\ndepth 0\", shape=ellipse]"),
        std::string::npos)
        << text;
    // UTF-8 passes as it is.
    EXPECT_NE(graphOf({{input, "\xc3\xa9t\xc3\xa9"}}).find("label=\"\xc3\xa9t\xc3\xa9\\n"),
              std::string::npos);
}

TEST_F(GraphWriterTest, DrawsValuesAndComputedValuesAsTheyAre)
{
    orv::Value<int> price(3);
    orv::Computed<int> total([&] { return price.get() * 2; });
    // Nothing attaches total to price by hand: the edge n0 -> n1 expected below comes from the
    // read inside the function. Once it has run, total is also up to date.
    EXPECT_EQ(total.get(), 6);
    // Never used by name, but it has to live until the text is written, as it is node n2.
    orv::FunctionObserver show({total}, [] {});
    const std::string text = graphOf({{price, "price"}, {total, "total"}});
    EXPECT_NE(text.find("  n0 [label=\"price\\nValue<int>\\ndepth 0\", shape=ellipse];"),
              std::string::npos)
        << text;
    // A computed value shows its state but no pending count, unlike the Lazy nodes of the diamond.
    EXPECT_NE(text.find("  n1 [label=\"total\\nComputed<int>\\ndepth 1\\nup to "
                        "date\", style=\"rounded\"];"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  n2 [label=\"orv::FunctionObserver\\ndepth 2\\npending 0\"];"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  n0 -> n1;"), std::string::npos) << text;
    EXPECT_NE(text.find("  n1 -> n2;"), std::string::npos) << text;

    // Typed classes are written short, however the compiler spells them.
    orv::Computed<std::string> shown([&] { return std::to_string(total.get()); });
    // A second template argument given by hand stays in the name, while Value<int> above shows
    // none.
    orv::Value<double, orv::AlwaysChanged> rate(1.0);
    EXPECT_NE(graphOf({{shown, ""}, {rate, ""}}).find("label=\"Computed<std::string>\\n"),
              std::string::npos);
    EXPECT_NE(graphOf({{rate, ""}}).find("label=\"Value<double, orv::AlwaysChanged>\\n"),
              std::string::npos);

    // A change nothing has brought in yet shows the computed value out of date.
    orv::Notifier::blockNotifications();
    // Total turns out of date at once, though notifications are blocked; it does not wait for a
    // delivery as Diamond's left does. Writing the graph must show that state and not run the
    // function to cure it.
    price.set(4);
    EXPECT_NE(graphOf({{total, "total"}}).find("out of date\", style=\"rounded,dashed\"]"),
              std::string::npos);
    orv::Notifier::unblockNotifications();
}

TEST_F(GraphWriterTest, WalksAChainOfAHundredThousandLazyObjects)
{
    // Long enough that a walk recursing once per node would risk running out of stack.
    constexpr std::size_t kLength = 100000;
    std::vector<std::unique_ptr<Lazy>> chain;
    chain.reserve(kLength);
    for (std::size_t i = 0; i < kLength; ++i) {
        // Each object is attached while it has no observers of its own, so a link sets one depth.
        // Built from the other end, each link would have to raise the depths of the whole chain
        // below it.
        chain.push_back(std::make_unique<Lazy>());
        if (i > 0)
            chain[i]->watch(chain[i - 1]->asObservable());
    }

    const std::string text = graphOf({*chain.front()});
    std::size_t nodes = 0;
    std::size_t edges = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // The comparison adds 0 or 1 for the line. The line of node defaults starts its brackets
        // with shape, so it is not counted.
        nodes += line.find(" [label=") != std::string::npos;
        edges += line.find(" -> ") != std::string::npos;
    }
    EXPECT_EQ(nodes, kLength);
    // A chain has one link fewer than it has nodes.
    EXPECT_EQ(edges, kLength - 1);
    EXPECT_NE(text.find("  n99999 [label=\"notifytest::Lazy\\ndepth 99999\\n"), std::string::npos);
    EXPECT_NE(text.find("  n99998 -> n99999;\n}\n"), std::string::npos);

    // The vector's own destructor promises no order of its elements, so the order is forced here.
    while (!chain.empty())
        chain.pop_back();  // tail first: every link goes with no dependents left
}

}  // namespace

namespace {

// Part of a graph: what lies under a node, or over it, to a given distance, with the edges
// between the nodes written and no others.
TEST_F(GraphWriterTest, WritesWhatLiesUnderOrOverANodeToAGivenDistance)
{
    orv::Value<int> head(0);
    std::vector<std::unique_ptr<orv::Computed<int>>> chain;
    chain.push_back(std::make_unique<orv::Computed<int>>([&] { return head.get() + 1; }));
    for (int i = 1; i < 6; ++i) {
        // Refers to the computed value on the heap, not to the vector's slot, so the reference
        // kept by the function stays good when push_back moves the pointers.
        const orv::Computed<int>& before = *chain.back();
        chain.push_back(
            std::make_unique<orv::Computed<int>>([&before] { return before.get() + 1; }));
    }
    // Asking the last one pulls the whole chain: six steps of +1 from 0 give 6, and the reads make
    // the links the cases below walk.
    EXPECT_EQ(chain.back()->get(), 6);
    // Each node line has one opening bracket and edges have none in the free layout.
    const auto nodesIn = [](const std::string& text) {
        return std::count(text.begin(), text.end(), '[') - 1;  // less the line of defaults
    };
    const auto edgesIn = [](const std::string& text) {
        std::size_t count = 0;
        for (std::size_t at = text.find("->"); at != std::string::npos;
             at = text.find("->", at + 2))
            ++count;
        return count;
    };
    struct Case {
        bool under;
        std::size_t distance;
        long nodes;
        std::size_t edges;
    };
    // Distance 0 means no limit. Under chain[2] lie 3, 4 and 5, so 4 nodes and 3 edges with the
    // start; over chain[3] lie 2, 1, 0 and head, so 5 and 4. A distance of 2 keeps the start and
    // two more, with 2 edges.
    for (const Case& c : {Case{true, 0, 4, 3}, Case{true, 1, 2, 1}, Case{true, 2, 3, 2},
                          Case{false, 0, 5, 4}, Case{false, 2, 3, 2}}) {
        orv::GraphOptions options;
        // Exactly one direction is on in each case. The downward one has to be switched off
        // explicitly, being the default.
        options.followObservers = c.under;
        options.followObservables = !c.under;
        options.maxDistance = c.distance;
        const std::string text = graphOf({{*chain[c.under ? 2 : 3], "start"}}, options);
        SCOPED_TRACE(text);
        EXPECT_EQ(nodesIn(text), c.nodes);
        // An edge to a node past the limit is left out: at distance 1 the link from chain[3] to
        // chain[4] does not count.
        EXPECT_EQ(edgesIn(text), c.edges);
    }
    while (!chain.empty())
        chain.pop_back();
}

}  // namespace

namespace {

// The lines of `text` that draw an edge, in order.
std::vector<std::string> edgeLines(const std::string& text)
{
    // Lines are kept whole, so comparing two results also compares the attributes and the order of
    // the edges.
    std::vector<std::string> edges;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.find(" -> ") != std::string::npos)
            edges.push_back(line);
    return edges;
}

// By depth: a frame for each depth in order, its nodes side by side and written as the free
// layout writes them, and the same edges.
TEST_F(GraphWriterTest, ByDepthFramesEachDepthInOrderAndKeepsEveryNodeAndEdge)
{
    Diamond g;
    orv::GraphOptions byDepth;
    byDepth.layout = orv::GraphLayout::ByDepth;
    const std::string free = graphOf({{g.input, "input"}});
    const std::string text = graphOf({{g.input, "input"}}, byDepth);
    // Searching backward from position 0 can match at the very start and nowhere else.
    EXPECT_EQ(text.rfind("digraph observation {\n  rankdir=LR;\n  newrank=true;\n"
                         "  node [shape=box];\n",
                         0),
              0u)
        << text;
    EXPECT_EQ(free.find("rankdir"), std::string::npos) << free;

    // Each node's line of the free layout, in the frame of its depth.
    const std::vector<std::pair<std::string, std::string>> nodes = {
        {"n0", "0"}, {"n1", "1"}, {"n2", "1"}, {"n3", "2"}, {"n4", "3"}};
    std::size_t previousFrame = 0;
    for (const auto& [name, depth] : nodes) {
        SCOPED_TRACE(name);
        const std::size_t frame = text.find("  subgraph cluster_depth" + depth +
                                            " {\n    label=\"depth " + depth + "\";\n");
        ASSERT_NE(frame, std::string::npos) << text;
        // Equal is allowed because n1 and n2 share the frame of depth 1.
        EXPECT_GE(frame, previousFrame);  // the frames in the order of depth
        previousFrame = frame;
        const std::size_t lineInFree = free.find("  " + name + " [label=");
        const std::string line = free.substr(lineInFree, free.find('\n', lineInFree) - lineInFree);
        // The line is the one of the free layout, indented by two more spaces inside its frame.
        const std::size_t at = text.find("  " + line + "\n");
        EXPECT_GT(at, frame);
        // The first closing brace after the frame's start ends that frame, so the node has to come
        // before it.
        EXPECT_LT(at, text.find("\n  }\n", frame));
    }
    EXPECT_NE(text.find("    { rank=same; n1; n2; }\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    { rank=same; n4; }\n  }\n"), std::string::npos) << text;
    EXPECT_EQ(edgeLines(text), edgeLines(free));
}

// A depth of many nodes is one table: its nodes are cells, styled as the nodes would be,
// and the edges meet the cells, drawn pale.
TEST_F(GraphWriterTest, ByDepthDrawsADepthOfManyNodesAsAGridOfCells)
{
    Diamond g;
    orv::GraphOptions options;
    options.layout = orv::GraphLayout::ByDepth;
    // Depth 1 has exactly two nodes and so reaches the threshold; the other depths have one each
    // and stay ordinary boxes.
    options.gridFrom = 2;  // left and right, at depth 1
    const std::string text = graphOf({{g.input, "input"}}, options);
    // A cell cannot be bold like a node, so a waiting event shows as border 2 instead. The port
    // carries the node's number, p1 for n1, which is how edges find the cell. Two nodes are laid
    // out as two rows of one.
    const std::string grid =
        "  subgraph cluster_depth1 {\n"
        "    label=\"depth 1\";\n"
        "    style=dashed;\n"
        "    color=gray;\n"
        "    depth1 [shape=plain, label=<<table border=\"0\" cellborder=\"1\" "
        "cellspacing=\"2\">\n"
        "      <tr><td port=\"p1\" style=\"rounded\" border=\"2\">notifytest::Lazy<br/>depth "
        "1<br/>pending 1<br/>up to date</td></tr>\n"
        "      <tr><td port=\"p2\" style=\"rounded,dashed\" border=\"2\">notifytest::Lazy<br/>"
        "depth 1<br/>pending 1<br/>out of date</td></tr>\n"
        "    </table>>];\n"
        "  }\n";
    EXPECT_NE(text.find(grid), std::string::npos) << text;
    // An edge is pale when either end is a cell. The one from n3 to n4 touches no grid and keeps
    // its plain form.
    EXPECT_EQ(edgeLines(text), (std::vector<std::string>{
                                   "  n0 -> depth1:p1 [color=\"#00000040\"];",
                                   "  n0 -> depth1:p2 [color=\"#00000040\"];",
                                   "  depth1:p1 -> n3 [color=\"#00000040\"];",
                                   "  depth1:p2 -> n3 [color=\"#00000040\"];",
                                   "  n3 -> n4;",
                               }));
}

// How many nodes make a grid, and how many cells make a row of it.
TEST_F(GraphWriterTest, ByDepthGridsFromTheNumberAskedInRowsOfTheWidthAsked)
{
    // Declared before the sum, so the sum is destroyed first and no value goes while it is still
    // observed.
    std::vector<std::unique_ptr<orv::Value<int>>> cells;
    for (int i = 0; i < 12; ++i)
        cells.push_back(std::make_unique<orv::Value<int>>(i));
    orv::Computed<int> sum([&] {
        int total = 0;
        for (const auto& cell : cells)
            total += cell->get();
        return total;
    });
    // 0 + 1 + ... + 11 is 66. The reads also attach the sum to all 12 values, which puts it at
    // depth 1.
    EXPECT_EQ(sum.get(), 66);
    std::vector<orv::GraphNode> start;
    // The values take the numbers 0 to 11, so the sum, found from them, is n12. The first label
    // has characters that mean something in an HTML-like label, plus a line break.
    for (std::size_t i = 0; i < cells.size(); ++i)
        start.emplace_back(*cells[i], i == 0 ? "<x & \"y\">\nz" : "");

    struct Case {
        std::size_t gridFrom;
        std::size_t gridColumns;
        std::size_t rows;  // 0: no grid
    };
    // The threshold is inclusive: 12 values make a grid from 12 but not from 13, and 0 turns grids
    // off. Without a width, 12 cells go 3 to a row, in 4 rows; a width of 5 gives rows of 5, 5 and
    // 2; a width of 20 gives a single row.
    for (const Case& c : {Case{12, 0, 4},  // about as wide as tall: 3 cells a row
                          Case{13, 0, 0}, Case{0, 0, 0}, Case{2, 5, 3}, Case{12, 20, 1}}) {
        orv::GraphOptions options;
        options.layout = orv::GraphLayout::ByDepth;
        options.gridFrom = c.gridFrom;
        options.gridColumns = c.gridColumns;
        const std::string text = graphOf(start, options);
        SCOPED_TRACE(text);
        const auto count = [&text](const std::string& what) {
            std::size_t found = 0;
            for (std::size_t at = text.find(what); at != std::string::npos;
                 at = text.find(what, at + 1))
                ++found;
            return found;
        };
        EXPECT_EQ(count("<tr>"), c.rows);
        // Short rows are not padded: there are 12 cells whatever the width.
        EXPECT_EQ(count("<td port="), c.rows == 0 ? 0u : 12u);
        // Without a grid the 12 values and the sum are 13 boxes.
        EXPECT_EQ(count(" [label="), c.rows == 0 ? 13u : 1u);  // the sum alone, beside a grid
        // The target is written the same way in both forms, so the 12 edges are found with and
        // without a grid.
        EXPECT_EQ(count(" -> n12"), 12u);
        if (c.rows != 0) {
            EXPECT_NE(text.find("  depth0:p11 -> n12 [color="), std::string::npos);
            // Inside a table the label follows HTML rules: quotes, ampersands and angle brackets
            // become entities, the class name's included, and a line break becomes a br tag.
            EXPECT_NE(text.find("<td port=\"p0\">&lt;x &amp; &quot;y&quot;&gt;<br/>z<br/>"
                                "Value&lt;int&gt;<br/>depth 0</td>"),
                      std::string::npos);
        }
    }
}

}  // namespace
