// AllocGraph.cpp - the nodes, the graph and its checks

#include "AllocGraph.h"

#include "NotifierTestAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace alloctest {

namespace {

using Access = orv::detail::NotifierTestAccess;

// Room for every record a case makes; recording then never allocates.
constexpr std::size_t kRecordRoom = 256;
// The log is shared by the whole graph and gets one entry per batch, so it needs more room than a
// single node's list.
constexpr std::size_t kLogRoom = 4096;

template <class T>
bool contains(const std::vector<T>& list, const T& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

// An overriding destructor may not have a looser exception specification than this one, so
// noexcept(false) here is what permits node classes whose other base may throw while being
// destroyed.
TestNode::~TestNode() noexcept(false) = default;

// Counts the batch once, however many events it holds, and keeps only the addresses of their
// sources. Those serve as identities to compare and must not be dereferenced later, since a source
// may be gone by then. onUpdate runs last, so if it throws, the batch is already on record.
void TestNode::record(orv::Observer::EventIterator begin, orv::Observer::EventIterator end)
{
    ++served;
    for (auto it = begin; it != end; ++it)
        sourcesSeen.push_back(&it->source());
    graph->log.push_back(this);
    if (onUpdate)
        onUpdate();
}

void RecorderNode::update(EventIterator begin, EventIterator end)
{
    record(begin, end);
}

// Detects a recomputation by the counter that delayedUpdate raises, so it also works for objects
// that compute no text. Asking changes the state: a second call straight after a true result
// returns false.
bool LazyNode::refresh() const
{
    const int before = recomputations;
    updateNow();
    return recomputations != before;
}

const std::string& LazyNode::value() const
{
    updateNow();
    return computed;
}

// The batch is recorded before the base class handles it. An exception from onUpdate therefore
// leaves the batch counted but the base update not run.
void LazyNode::update(EventIterator begin, EventIterator end)
{
    record(begin, end);
    orv::LazyObject::update(begin, end);
}

// The counter goes up first, so an attempt that fails while building the text still counts. With
// generation 3, an object without inputs yields "(g3)", and one that has it as its input yields
// "((g3)+g3)".
void LazyNode::delayedUpdate() const
{
    ++recomputations;
    if (!computes)
        return;
    std::string joined = "(";
    // value() brings each input up to date first, so the recursion works its way up the chain of
    // inputs before this text is complete.
    for (const LazyNode* input : valueInputs)
        joined += input->value() + "+";
    joined += "g" + std::to_string(graph->generation) + ")";
    // Storing the text is the last step: if an allocation above throws, the previous text stays
    // whole.
    computed = std::move(joined);
}

Graph::Graph(const std::vector<NodeLayout>& layouts)
{
    nodes.reserve(64);
    log.reserve(kLogRoom);
    // Layouts are added in order and each is linked at once, so an input index must name a node
    // that already exists; a later one makes nodes.at throw.
    for (const NodeLayout& layout : layouts)
        add(layout);
    refreshAll();
}

Graph::~Graph() noexcept(false)
{
    // Goes from the last node to the first, so in a graph built from layouts the observers go
    // before what they observe. The slot is removed before the delete, which keeps a
    // half-destroyed node out of any lookup. Null slots are harmless to delete.
    while (!nodes.empty()) {
        TestNode* last = nodes.back();
        nodes.pop_back();
        delete last;
    }
}

std::size_t Graph::add(const NodeLayout& layout)
{
    TestNode* made = nullptr;
    switch (layout.kind) {
    case Kind::Source:
        made = new SourceNode;
        break;
    case Kind::Recorder:
        made = new RecorderNode;
        break;
    case Kind::Lazy:
        made = new LazyNode;
        break;
    }
    made->graph = this;
    // The index is the slot number and stays right for the node's whole life, because destroying a
    // node empties its slot without shifting the others.
    made->index = nodes.size();
    made->sourcesSeen.reserve(kRecordRoom);
    nodes.push_back(made);
    // The node must be in the list before this loop, since link finds both ends by index.
    for (std::size_t input : layout.inputs)
        link(input, made->index);
    return made->index;
}

// Both nodes must be live, the first a source or lazy object and the second a recorder or lazy
// object; otherwise one of the pointers dereferenced here is null. The same holds for unlink.
void Graph::link(std::size_t observable, std::size_t observer)
{
    node(observable)->observable()->addObserver(*node(observer)->observer());
}

void Graph::unlink(std::size_t observable, std::size_t observer)
{
    node(observable)->observable()->removeObserver(*node(observer)->observer());
}

void Graph::destroy(std::size_t i)
{
    // The slot is emptied before the destructor runs, so the graph already counts the node as gone
    // if that destructor throws or calls back into it.
    TestNode* doomed = release(i);
    delete doomed;
}

TestNode* Graph::release(std::size_t i)
{
    TestNode* released = nodes.at(i);
    nodes[i] = nullptr;
    return released;
}

// The node must be live. One of another kind makes the cast throw std::bad_cast.
SourceNode& Graph::source(std::size_t i) const
{
    return dynamic_cast<SourceNode&>(*node(i));
}

LazyNode& Graph::lazy(std::size_t i) const
{
    return dynamic_cast<LazyNode&>(*node(i));
}

// A node's observable and observer parts can lie at different addresses, so both are compared,
// each converted from its own base type. Pass a pointer of one of those types, not a TestNode
// pointer. Only addresses are compared, so the part itself may be gone, but it must not be null: a
// source or recorder has a null part that would match.
std::size_t Graph::indexOf(const void* part) const
{
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const TestNode* n = nodes[i];
        if (n && (static_cast<const void*>(n->observable()) == part ||
                  static_cast<const void*>(n->observer()) == part))
            return i;
    }
    return nodes.size();
}

bool Graph::isForeign(const orv::Observer* observer) const
{
    return std::find(foreign.begin(), foreign.end(), observer) != foreign.end();
}

void Graph::refreshAll()
{
    std::vector<const LazyNode*> lazies;
    for (const TestNode* n : nodes)
        if (n && n->isLazy())
            lazies.push_back(static_cast<const LazyNode*>(n));
    // Sorting by depth puts each object after its inputs, so no refresh starts from an input that
    // is still out of date. Equal depths keep index order.
    std::stable_sort(lazies.begin(), lazies.end(), [](const LazyNode* a, const LazyNode* b) {
        return a->depthNow() < b->depthNow();
    });
    for (const LazyNode* l : lazies)
        l->refresh();
}

void Graph::clearRecords()
{
    // Clearing a vector keeps its capacity, so the room reserved for recording survives.
    // Recomputation and destruction counts are left alone.
    log.clear();
    for (TestNode* n : nodes) {
        if (n) {
            n->served = 0;
            n->sourcesSeen.clear();
        }
    }
}

// Each entry is a kind and its input indices, and the last number of a shape is its root. Depths
// follow from the inputs: in the diamond, nodes 0 to 6 have depths 0, 1, 2, 1, 3, 4 and 2, node 4
// taking its 3 from the longer arm through node 2.
std::vector<Shape> shapes()
{
    const Kind S = Kind::Source;
    const Kind R = Kind::Recorder;
    const Kind L = Kind::Lazy;
    std::vector<Shape> all;
    // One source, seven observers of it (one lazy, which has an observer of its own).
    all.push_back(
        {"fan-out",
         {{S, {}}, {R, {0}}, {R, {0}}, {R, {0}}, {R, {0}}, {R, {0}}, {R, {0}}, {L, {0}}, {R, {7}}},
         0});
    // Six sources into one lazy object; a second, independent branch (8 to 10).
    all.push_back({"fan-in",
                   {{S, {}},
                    {S, {}},
                    {S, {}},
                    {S, {}},
                    {S, {}},
                    {S, {}},
                    {L, {0, 1, 2, 3, 4, 5}},
                    {R, {6, 0}},
                    {S, {}},
                    {L, {8}},
                    {R, {9}}},
                   0});
    // A chain of eight lazy objects and an observer; a short side chain (10 to 12).
    all.push_back({"chain",
                   {{S, {}},
                    {L, {0}},
                    {L, {1}},
                    {L, {2}},
                    {L, {3}},
                    {L, {4}},
                    {L, {5}},
                    {L, {6}},
                    {L, {7}},
                    {R, {8}},
                    {S, {}},
                    {L, {10}},
                    {L, {11}}},
                   0});
    // A diamond with arms of unequal length, and observers at mixed depths.
    all.push_back({"diamond",
                   {{S, {}}, {L, {0}}, {L, {1}}, {L, {0}}, {L, {2, 3}}, {R, {4, 0}}, {R, {3}}},
                   0});
    return all;
}

// Order counts in the link lists, so the same links attached in another order compare unequal.
bool Snapshot::operator==(const Snapshot& other) const
{
    return inputs == other.inputs && outputs == other.outputs && depths == other.depths &&
           pending == other.pending && alive == other.alive && blocks == other.blocks;
}

Snapshot snapshot(const Graph& graph)
{
    Snapshot s;
    const std::size_t n = graph.size();
    s.inputs.resize(n);
    s.outputs.resize(n);
    s.depths.resize(n);
    s.pending.resize(n);
    s.alive.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const TestNode* node = graph.node(i);
        // Tells a destroyed node from a live one without links, whose other entries would look the
        // same.
        s.alive[i] = node != nullptr;
        if (!node)
            continue;
        s.depths[i] = node->depthNow();
        if (const orv::Observer* o = node->observer()) {
            for (const orv::Observable* input : Access::observablesOf(*o))
                s.inputs[i].push_back(graph.indexOf(input));
            s.pending[i] = Access::pendingCount(*o);
        }
        if (const orv::Observable* o = node->observable()) {
            // A foreign observer is no node, so it appears here as the index size().
            for (const orv::Observer* output : Access::observersOf(*o))
                s.outputs[i].push_back(graph.indexOf(output));
        }
    }
    s.blocks = Access::blockCount();
    return s;
}

// A source with one recorder gives "[0 d0 p0 in] [1 d1 p0 in 0] blocks 0". Outputs are not
// printed, so snapshots that differ only there read alike.
std::string describe(const Snapshot& s)
{
    std::ostringstream out;
    for (std::size_t i = 0; i < s.depths.size(); ++i) {
        if (!s.alive[i]) {
            out << "[" << i << " gone] ";
            continue;
        }
        out << "[" << i << " d" << s.depths[i] << " p" << s.pending[i] << " in";
        for (std::size_t input : s.inputs[i])
            out << ' ' << input;
        out << "] ";
    }
    out << "blocks " << s.blocks;
    return out.str();
}

void expectConsistent(const Graph& graph)
{
    EXPECT_TRUE(Access::queueConsistent());
    for (std::size_t i = 0; i < graph.size(); ++i) {
        const TestNode* node = graph.node(i);
        if (!node)
            continue;
        if (const orv::Observable* o = node->observable()) {
            EXPECT_TRUE(Access::slotsMirrored(*o)) << "node " << i;
            for (const orv::Observer* output : Access::observersOf(*o)) {
                if (!graph.isForeign(output)) {
                    EXPECT_LT(graph.indexOf(output), graph.size())
                        << "node " << i << " keeps an observer that is gone";
                }
            }
        }
        const orv::Observer* o = node->observer();
        // A source has nothing more to check: its own depth is taken as given.
        if (!o)
            continue;
        std::uint32_t expected = 0;
        const std::vector<const orv::Observable*> inputs = Access::observablesOf(*o);
        for (const orv::Observable* input : inputs) {
            const std::size_t j = graph.indexOf(input);
            // An unknown address is reported and skipped, because the checks below would read
            // through it.
            if (j == graph.size()) {
                ADD_FAILURE() << "node " << i << " lists an observable that is gone";
                continue;
            }
            EXPECT_TRUE(contains(Access::observersOf(*input), o))
                << "the link " << j << " -> " << i << " is on one side only";
            // Inputs at depths 0 and 2 give 3; without inputs the result stays 0.
            expected = std::max(expected, graph.node(j)->depthNow() + 1);
        }
        EXPECT_EQ(node->depthNow(), expected) << "the depth of node " << i;
        const std::size_t pending = Access::pendingCount(*o);
        // Checks both directions: an observer queued with no events fails, and so does one with
        // events that is not queued.
        EXPECT_EQ(Access::isQueued(*o), pending != 0)
            << "node " << i << " with " << pending << " pending events";
        for (const orv::Observable* source : [&] {
                 std::vector<const orv::Observable*> sources;
                 for (const auto& event : Access::pendingEvents(*o))
                     sources.push_back(&event->source());
                 return sources;
             }()) {
            EXPECT_TRUE(contains(inputs, source))
                << "node " << i << " has an event pending from a node it does not observe";
        }
    }
}

void drain()
{
    // The count goes from 0 to 1 and back, and reaching 0 again sets off the delivery. Inside an
    // outer block it would not get back to 0, so nothing is tried.
    if (!Access::queueEmpty() && Access::blockCount() == 0) {
        orv::Notifier::blockNotifications();
        orv::Notifier::unblockNotifications();
    }
}

void expectPostingsAllOrNone(Graph& graph, const std::vector<std::size_t>& posted)
{
    const std::size_t n = graph.size();
    // What every node got, served or still pending.
    std::vector<std::vector<const orv::Observable*>> got(n);
    for (std::size_t i = 0; i < n; ++i) {
        TestNode* node = graph.node(i);
        if (!node || !node->observer())
            continue;
        got[i] = node->sourcesSeen;
        for (const auto& event : Access::pendingEvents(*node->observer()))
            got[i].push_back(&event->source());
        // Events are told apart by source alone, so each observable may have posted at most once
        // since the records were last cleared.
        for (std::size_t a = 0; a < got[i].size(); ++a)
            for (std::size_t b = a + 1; b < got[i].size(); ++b)
                EXPECT_NE(got[i][a], got[i][b]) << "node " << i << " got one event twice";
    }
    // Out of date, found deepest first: refreshing a lazy object touches nothing above it.
    std::vector<std::size_t> lazies;
    for (std::size_t i = 0; i < n; ++i)
        if (graph.node(i) && graph.node(i)->isLazy())
            lazies.push_back(i);
    std::stable_sort(lazies.begin(), lazies.end(), [&](std::size_t a, std::size_t b) {
        return graph.node(a)->depthNow() > graph.node(b)->depthNow();
    });
    std::vector<bool> outOfDate(n, false);
    // The answers are kept because refresh uses them up: after this loop the lazy objects are up
    // to date.
    for (std::size_t i : lazies)
        outOfDate[i] = graph.lazy(i).refresh();

    for (std::size_t i = 0; i < n; ++i) {
        TestNode* node = graph.node(i);
        if (!node || !node->observable())
            continue;
        // A source leaves no trace of its own posting, so the caller has to name it; a lazy object
        // counts as having posted once it was served.
        const bool didPost = node->isLazy() ? node->served != 0 : contains(posted, i);
        if (node->isLazy() && node->served != 0) {
            EXPECT_TRUE(outOfDate[i]) << "lazy node " << i << " got an event but is up to date";
        }
        std::size_t reached = 0;
        std::size_t observers = 0;
        for (const orv::Observer* output : Access::observersOf(*node->observable())) {
            if (graph.isForeign(output))
                continue;
            const std::size_t j = graph.indexOf(output);
            ++observers;
            if (contains(got[j], node->observable())) {
                // A lazy observer that missed the event must be out of date for another reason, or
                // it would go on offering a value built on an old input. Recorders hold no value
                // and are exempt.
                ++reached;
            } else if (outOfDate[i] && graph.node(j)->isLazy()) {
                EXPECT_TRUE(outOfDate[j]) << "lazy node " << j << " is left up to date below "
                                          << "node " << i << ", which is out of date";
            }
        }
        if (didPost) {
            // For the root of the fan-out shape, 0 or 7 observers reached passes and 1 to 6 fails.
            EXPECT_TRUE(reached == 0 || reached == observers)
                << "the posting of node " << i << " reached " << reached << " of its " << observers
                << " observers";
        } else {
            EXPECT_EQ(reached, 0u) << "node " << i << " posted nothing, yet was received";
        }
    }
}

void expectFreshPostingServedOnce(Graph& graph, std::size_t source)
{
    ASSERT_EQ(Access::blockCount(), 0);
    drain();
    ASSERT_TRUE(Access::queueEmpty());
    // Order matters: draining and refreshing come first, and the records are cleared after them,
    // so that only the posting below is counted.
    graph.refreshAll();
    graph.clearRecords();
    const std::size_t n = graph.size();
    // Everything downstream of the source.
    std::vector<bool> downstream(n, false);
    std::vector<std::size_t> frontier = {source};
    while (!frontier.empty()) {
        const std::size_t i = frontier.back();
        frontier.pop_back();
        const orv::Observable* o = graph.node(i)->observable();
        if (!o)
            continue;
        for (const orv::Observer* output : Access::observersOf(*o)) {
            if (graph.isForeign(output))
                continue;
            const std::size_t j = graph.indexOf(output);
            // The mark also stops a second visit, so a node reached along two arms is expanded
            // once.
            if (!downstream[j]) {
                downstream[j] = true;
                frontier.push_back(j);
            }
        }
    }
    graph.source(source).post();
    EXPECT_TRUE(Access::queueEmpty());
    for (std::size_t i = 0; i < n; ++i) {
        if (const TestNode* node = graph.node(i)) {
            // In the fan-in shape with source 0, node 7 observes both 0 and 6 yet must get a
            // single batch holding both events. Nodes 8 to 10 and the source itself must get none.
            EXPECT_EQ(node->served, downstream[i] ? 1u : 0u) << "batches served to node " << i;
        }
    }
    // Nodes of equal depth may be served in any order; only a step back to a smaller depth fails.
    for (std::size_t k = 1; k < graph.log.size(); ++k) {
        EXPECT_LE(graph.log[k - 1]->depthNow(), graph.log[k]->depthNow())
            << "node " << graph.log[k - 1]->index << " served before node " << graph.log[k]->index;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (downstream[i] && graph.node(i)->isLazy()) {
            // Being served is not enough: the event must also have made the object recompute when
            // next asked.
            EXPECT_TRUE(graph.lazy(i).refresh()) << "lazy node " << i << " left up to date";
        }
    }
}

}  // namespace alloctest
