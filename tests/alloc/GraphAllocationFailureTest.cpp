// GraphAllocationFailureTest.cpp - change propagation with each allocation failing in turn
//
// Every case runs on every shape (fan-out, fan-in, a chain, a diamond with mixed depths),
// twice: in this process, warmed up, counting what is left allocated; and in a fresh child
// process per failing allocation, where the scheduler's lists and the depth walk's room are
// as cold as the test found them. After each failure the graph must be consistent (links
// mirrored, each depth one more than the deepest input, queued exactly when pending), show
// what the operation promises, and serve a fresh posting once, in order of depth.

#include <orv/FunctionObserver.h>
#include <orv/GraphWriter.h>
#include <orv/Notifier.h>

#include "AllocGraph.h"
#include "FailEachAllocation.h"
#include "NotifierTestAccess.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using alloctest::bothWays;
using alloctest::drain;
using alloctest::expectConsistent;
using alloctest::expectFreshPostingServedOnce;
using alloctest::expectPostingsAllOrNone;
using alloctest::failEachAllocation;
using alloctest::FailureOptions;
using alloctest::Graph;
using alloctest::Kind;
using alloctest::Outcome;
using alloctest::Shape;
using alloctest::snapshot;
using alloctest::Snapshot;
using alloctest::wayName;
using Access = orv::detail::NotifierTestAccess;

// Every case leaves the scheduler as it found it: at rest.
class GraphCaseTest : public alloctest::AllocationFailureTest {
protected:
    // A case that leaves a notification block or a queued observer behind would disturb the cases
    // after it, so this check blames the case that caused it.
    void TearDown() override { orvtest::expectSchedulerAtRest(); }
};

// This adds nothing to its base; it gives the tests that run on shapes a suite of their own, while
// the deep queue test at the end uses the base directly.
class GraphAllocationFailure : public GraphCaseTest {};

// A graph with the blocks its fixture holds, released (unarmed) before the graph goes.
struct Held {
    explicit Held(const Shape& shape) : graph(std::make_unique<Graph>(shape.layouts)) {}
    // A copy would carry the same count of blocks and release them a second time, so copying is
    // ruled out.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held()
    {
        // Releasing the last block starts a run that serves whatever is queued, so it has to
        // happen while the graph's nodes still exist.
        release();
        graph.reset();
    }
    void block()
    {
        // The count goes up only after the call has returned, so blocks never includes one that
        // was not taken.
        orv::Notifier::blockNotifications();
        ++blocks;
    }
    void release()
    {
        // The count reaches zero here, so calling release() again does nothing. Several checks
        // rely on that: they release by themselves, and then expectRecovers() and the destructor
        // do so once more.
        for (; blocks > 0; --blocks)
            orv::Notifier::unblockNotifications();
    }

    std::unique_ptr<Graph> graph;
    int blocks = 0;
    // The state after preparation and before the operation, which the checks compare with when an
    // operation must change nothing.
    Snapshot before;
    // The indices of the sources the case posts, for expectPostingsAllOrNone().
    std::vector<std::size_t> posted;
    bool fired = false;  // a hook that runs once
};

// The links each shape changes: one that raises depths when added, one whose removal lowers
// them (or, for the fan-in, leaves them), a lazy object and a recorder in the middle.
struct ShapeEdits {
    // All of these are indices into the layouts of the shape, so they hold only as long as the
    // shapes keep their numbering.
    std::size_t addFrom, addTo;
    std::size_t removeFrom, removeTo;
    std::size_t middleLazy;
    std::size_t recorder;
};

ShapeEdits editsFor(const std::string& shape)
{
    if (shape == "fan-out")
        return {7, 1, 0, 7, 7, 3};
    if (shape == "fan-in")
        return {9, 6, 0, 6, 6, 7};
    if (shape == "chain")
        return {12, 1, 0, 1, 4, 9};
    // Any name not matched above ends up here, so a new shape needs a branch of its own, or it
    // will be edited with the diamond's indices.
    return {2, 3, 2, 4, 2, 5};  // diamond
}

template <class Prepare, class Operation, class Check>
void onEveryShape(Prepare prepare, Operation operation, Check check)
{
    // Each shape runs under each of the two ways, and the trace names both, so a failed
    // expectation tells which combination it came from.
    for (const FailureOptions& options : bothWays()) {
        for (const Shape& shape : alloctest::shapes()) {
            SCOPED_TRACE(shape.name + ", " + wayName(options));
            failEachAllocation(
                [&] {
                    auto held = std::make_unique<Held>(shape);
                    prepare(*held, shape);
                    // The snapshot is taken after prepare, so blocks, postings or nodes added
                    // there count as part of the state to be preserved.
                    held->before = snapshot(*held->graph);
                    return held;
                },
                [&](Held& held) { operation(held, shape); },
                [&](Held& held, const Outcome& outcome) { check(held, shape, outcome); }, options);
            // One broken shape is enough to report. Going on would repeat similar messages for the
            // remaining shapes and ways, and would start from a scheduler that may no longer be at
            // rest.
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

void noPreparation(Held&, const Shape&) {}

// After whatever failed: no block left, consistent, the next run delivers what is queued, and
// a fresh posting is served once in order of depth.
void expectRecovers(Held& held, const Shape& shape)
{
    // The blocks go first, because nothing is delivered while one is held and the drain below
    // would leave the queue as it is.
    held.release();
    // The graph is checked both before and after the drain: first to see what the failure left
    // behind, then to see that serving the leftovers did no damage.
    expectConsistent(*held.graph);
    drain();
    expectConsistent(*held.graph);
    // A root that has been destroyed leaves a null node, and then there is nothing to post from.
    if (held.graph->node(shape.root))
        expectFreshPostingServedOnce(*held.graph, shape.root);
}

TEST_F(GraphAllocationFailure, PostingReachesEveryObserverOrNone)
{
    // The posted list is filled in advance, so it is there for the check even when the posting
    // itself throws.
    onEveryShape([](Held& held, const Shape& shape) { held.posted = {shape.root}; },
                 [](Held& held, const Shape& shape) { held.graph->source(shape.root).post(); },
                 [](Held& held, const Shape& shape, const Outcome&) {
                     // What the failure left queued is delivered by the drain before observers are
                     // counted. Only then does "all or none" mean anything, since a throw may
                     // interrupt the run with some observers served and others still waiting.
                     expectConsistent(*held.graph);
                     drain();
                     expectPostingsAllOrNone(*held.graph, held.posted);
                     expectRecovers(held, shape);
                 });
}

TEST_F(GraphAllocationFailure, BlockedPostingReachesEveryObserverOrNone)
{
    onEveryShape(
        [](Held& held, const Shape& shape) {
            // With delivery held back, the posting does nothing but queue observers, so the check
            // can read from the pending counts how far it got.
            held.block();
            held.posted = {shape.root};
        },
        [](Held& held, const Shape& shape) { held.graph->source(shape.root).post(); },
        [](Held& held, const Shape& shape, const Outcome& outcome) {
            expectConsistent(*held.graph);
            const Snapshot after = snapshot(*held.graph);
            // The pending counts of the root's direct observers are added up. With four observers,
            // a failed posting may leave a sum of 0 or 4, but a sum of 2 means that it was split.
            std::size_t reached = 0;
            const std::vector<std::size_t>& observers = after.outputs[shape.root];
            for (std::size_t i : observers)
                reached += after.pending[i];
            if (outcome.threw) {
                EXPECT_TRUE(reached == 0 || reached == observers.size())
                    << "the failed posting left the event with " << reached << " of "
                    << observers.size() << " observers";
            } else {
                EXPECT_EQ(reached, observers.size());
            }
            held.release();
            drain();
            expectPostingsAllOrNone(*held.graph, held.posted);
            expectRecovers(held, shape);
        });
}

TEST_F(GraphAllocationFailure, UnblockingDeliversEveryPostingOnce)
{
    onEveryShape(
        [](Held& held, const Shape& shape) {
            held.block();
            held.posted = {shape.root};
            // This posting is made under the block, so its observers stay queued until the
            // operation unblocks.
            held.graph->source(shape.root).post();
            // A second source, where the shape has one.
            for (std::size_t i = 0; i < held.graph->size(); ++i) {
                // A source without observers is passed over, because posting it would queue
                // nothing and prove nothing. The loop stops at the first one that qualifies, so at
                // most two sources are posted.
                if (i != shape.root && shape.layouts[i].kind == Kind::Source &&
                    Access::observersOf(*held.graph->node(i)->observable()).size() != 0) {
                    held.graph->source(i).post();
                    held.posted.push_back(i);
                    break;
                }
            }
        },
        [](Held& held, const Shape&) {
            // The scheduler is called directly, not through release(), so that the exception comes
            // from this one call. If it throws, the line after it is skipped and the fixture's
            // count still says 1.
            orv::Notifier::unblockNotifications();
            held.blocks = 0;
        },
        [](Held& held, const Shape& shape, const Outcome& outcome) {
            if (outcome.threw) {
                // The block is released before the run it starts.
                EXPECT_EQ(Access::blockCount(), 0);
                // The fixture's count is brought back in line with the scheduler. Left at 1, it
                // would make release() unblock once more than was blocked.
                held.blocks = Access::blockCount();
            }
            expectConsistent(*held.graph);
            drain();
            expectPostingsAllOrNone(*held.graph, held.posted);
            expectRecovers(held, shape);
        });
}

TEST_F(GraphAllocationFailure, UpdateThatChangesTheGraph)
{
    // The first observer of the root, when served, attaches a new recorder below the deepest
    // node and detaches itself from the root.
    onEveryShape(
        [](Held& held, const Shape& shape) {
            Graph& graph = *held.graph;
            // The recorder is added without inputs during preparation, so the hook only has to
            // link it and its creation is not part of the operation.
            const std::size_t added = graph.add({Kind::Recorder, {}});
            const std::size_t first =
                graph.indexOf(Access::observersOf(*graph.node(shape.root)->observable()).front());
            // The search starts at the root and stops before the added recorder. Nodes that cannot
            // be observed are skipped, and because the comparison is strict, the first of several
            // equally deep nodes wins.
            std::size_t deepest = shape.root;
            for (std::size_t i = 0; i < added; ++i)
                if (graph.node(i)->observable() &&
                    graph.node(i)->depthNow() > graph.node(deepest)->depthNow())
                    deepest = i;
            // The hook keeps a plain pointer into the fixture. That works because the fixture
            // lives on the heap and stays at its address when the unique pointer to it is moved.
            bool* fired = &held.fired;
            graph.node(first)->onUpdate = [&graph, fired, first, added, deepest,
                                           root = shape.root] {
                // The flag is set before the links are touched, so when the link throws, a later
                // serving of the same observer does not try again.
                if (*fired)
                    return;
                *fired = true;
                // The new link is made before the old one is dropped, so a failure here leaves the
                // observer attached to the root.
                graph.link(deepest, added);
                graph.unlink(root, first);
            };
        },
        [](Held& held, const Shape& shape) { held.graph->source(shape.root).post(); },
        [](Held& held, const Shape& shape, const Outcome&) {
            // The observer may still be queued with its hook unused. Without this, the recovery
            // below would change the graph in the middle of its own checks.
            for (std::size_t i = 0; i < held.graph->size(); ++i)
                held.graph->node(i)->onUpdate = nullptr;
            expectConsistent(*held.graph);
            expectRecovers(held, shape);
        });
}

TEST_F(GraphAllocationFailure, AddObserverLinksOrLeavesEverythingAsBefore)
{
    onEveryShape(
        noPreparation,
        [](Held& held, const Shape& shape) {
            const ShapeEdits edits = editsFor(shape.name);
            held.graph->link(edits.addFrom, edits.addTo);
        },
        [](Held& held, const Shape& shape, const Outcome& outcome) {
            // The edits are looked up again from the name instead of being kept in the fixture, so
            // the operation and the check work with the same pair of indices.
            const ShapeEdits edits = editsFor(shape.name);
            const Snapshot after = snapshot(*held.graph);
            const std::vector<std::size_t>& inputs = after.inputs[edits.addTo];
            const bool linked =
                std::find(inputs.begin(), inputs.end(), edits.addFrom) != inputs.end();
            if (outcome.threw) {
                // The whole snapshot is compared, not just the one link: a depth raised before the
                // failure and not put back would also be a difference.
                EXPECT_TRUE(after == held.before)
                    << "before: " << describe(held.before) << "\nafter:  " << describe(after);
            } else {
                EXPECT_TRUE(linked);
            }
            expectRecovers(held, shape);
        });
}

TEST_F(GraphAllocationFailure, RemoveObserverUnlinksOrLeavesEverythingAsBefore)
{
    onEveryShape(
        noPreparation,
        [](Held& held, const Shape& shape) {
            const ShapeEdits edits = editsFor(shape.name);
            held.graph->unlink(edits.removeFrom, edits.removeTo);
        },
        [](Held& held, const Shape& shape, const Outcome& outcome) {
            // The check mirrors the one for adding a link: a throw must leave the link and
            // everything around it in place, and a normal return must mean that the link is gone.
            const ShapeEdits edits = editsFor(shape.name);
            const Snapshot after = snapshot(*held.graph);
            const std::vector<std::size_t>& inputs = after.inputs[edits.removeTo];
            const bool linked =
                std::find(inputs.begin(), inputs.end(), edits.removeFrom) != inputs.end();
            if (outcome.threw) {
                EXPECT_TRUE(after == held.before)
                    << "before: " << describe(held.before) << "\nafter:  " << describe(after);
            } else {
                EXPECT_FALSE(linked);
            }
            // This comes before the second removal, which could otherwise hide an inconsistency
            // left by the first. When the first call succeeded, the second one asks for a link
            // that no longer exists and must change nothing.
            expectConsistent(*held.graph);
            // Asking again finishes the job, whatever the first call left.
            held.graph->unlink(edits.removeFrom, edits.removeTo);
            expectRecovers(held, shape);
        });
}

TEST_F(GraphAllocationFailure, SetDepthChangesEveryDepthOrNone)
{
    onEveryShape(
        noPreparation,
        [](Held& held, const Shape& shape) { held.graph->source(shape.root).setDepth(5); },
        [](Held& held, const Shape& shape, const Outcome& outcome) {
            // Raising the root moves everything below it as well: with the root at 5, a direct
            // observer belongs at 6 or deeper. A failure half way would leave some depths old and
            // some new, which the comparison with the earlier snapshot detects.
            const Snapshot after = snapshot(*held.graph);
            if (outcome.threw) {
                EXPECT_TRUE(after == held.before)
                    << "before: " << describe(held.before) << "\nafter:  " << describe(after);
            } else {
                EXPECT_EQ(held.graph->node(shape.root)->depthNow(), 5u);
            }
            expectRecovers(held, shape);
        });
}

// Every observer accepts the destruction, so nothing may come out of it.
void destructionCase(std::size_t (*victim)(const Shape&))
{
    // The victim is given as a plain function pointer, so the lambdas passed in must not capture
    // anything. It is called anew for each shape to get an index that fits it.
    onEveryShape(
        noPreparation,
        [victim](Held& held, const Shape& shape) { held.graph->destroy(victim(shape)); },
        [](Held& held, const Shape& shape, const Outcome& outcome) {
            // Unlike in most other cases, threw is not compared with injected: a failure may well
            // be injected, but the destruction has to cope with it.
            EXPECT_FALSE(outcome.threw) << "the destruction let std::bad_alloc out";
            expectConsistent(*held.graph);
            drain();
            expectConsistent(*held.graph);
            // A source still there serves a fresh posting once, in order.
            for (std::size_t i = 0; i < held.graph->size(); ++i) {
                // The destroyed node is null here, so when the root was the victim another source
                // is used, and if the shape has none, no posting is made.
                if (held.graph->node(i) && shape.layouts[i].kind == Kind::Source) {
                    expectFreshPostingServedOnce(*held.graph, i);
                    break;
                }
            }
        });
}

TEST_F(GraphAllocationFailure, DestroyingAnObservableThrowsNothing)
{
    destructionCase([](const Shape& shape) { return shape.root; });
}

TEST_F(GraphAllocationFailure, DestroyingALazyObjectThrowsNothing)
{
    destructionCase([](const Shape& shape) { return editsFor(shape.name).middleLazy; });
}

TEST_F(GraphAllocationFailure, DestroyingAnObserverThrowsNothing)
{
    destructionCase([](const Shape& shape) { return editsFor(shape.name).recorder; });
}

// The first of a chain of sixteen lazy objects, owned by a unique pointer: its reset lets no
// exception through, so one from the destructor would end the process.
TEST_F(GraphAllocationFailure, UniquePointerResetOverALazyChain)
{
    constexpr std::size_t kLength = 16;
    Shape chain{"lazy chain", {{Kind::Source, {}}}, 0};
    // Node 0 is the source and nodes 1 to 16 are the lazy objects, each observing the one before
    // it.
    for (std::size_t i = 1; i <= kLength; ++i)
        chain.layouts.push_back({Kind::Lazy, {i - 1}});
    // Members are destroyed in reverse order, so first goes before the graph it is linked into,
    // should the reset not have taken place.
    struct Owned {
        std::unique_ptr<Held> held;
        std::unique_ptr<alloctest::TestNode> first;
    };
    for (const FailureOptions& options : bothWays()) {
        SCOPED_TRACE(wayName(options));
        failEachAllocation(
            [&] {
                auto owned = std::make_unique<Owned>();
                owned->held = std::make_unique<Held>(chain);
                // The graph gives up ownership of node 1 but the links stay, so the reset in the
                // operation is what detaches the node from its neighbours.
                owned->first.reset(owned->held->graph->release(1));
                return owned;
            },
            [](Owned& owned) { owned.first.reset(); },
            [&](Owned& owned, const Outcome&) {
                Graph& graph = *owned.held->graph;
                expectConsistent(graph);
                // With node 1 gone, node 2 has no input left and moves up to depth 0, and every
                // node after it follows: node 3 is at 1 and node 16 at 14.
                for (std::size_t i = 2; i <= kLength; ++i)
                    EXPECT_EQ(graph.node(i)->depthNow(), i - 2) << "lazy node " << i;
                expectFreshPostingServedOnce(graph, 0);
            },
            options);
        if (HasFailure())
            return;
    }
}

// A chain of lazy objects whose values are made of their inputs' values: each recomputation
// allocates. A failed one leaves its object out of date, so the next request recomputes it.
TEST_F(GraphAllocationFailure, LazyChainUpdateNowRecomputesWhatFailed)
{
    const Shape shape = alloctest::shapes()[2];  // the chain
    const auto prepare = [&] {
        auto held = std::make_unique<Held>(shape);
        Graph& graph = *held->graph;
        // Nodes 1 to 8 compute values, each from the node before it. Node 1 gets no value input,
        // so it is where the requests end.
        for (std::size_t i = 1; i <= 8; ++i) {
            graph.lazy(i).computes = true;
            if (i > 1)
                graph.lazy(i).valueInputs = {&graph.lazy(i - 1)};
        }
        ++graph.generation;
        graph.source(0).post();  // every value out of date
        return held;
    };
    std::string expected;
    {
        // The expected value comes from a run in which nothing fails, on a graph of its own that
        // is gone before the failing runs start.
        auto reference = prepare();
        expected = reference->graph->lazy(8).value();
    }
    for (const FailureOptions& options : bothWays()) {
        SCOPED_TRACE(wayName(options));
        failEachAllocation(
            prepare, [](Held& held) { (void)held.graph->lazy(8).value(); },
            [&](Held& held, const Outcome&) {
                // Asking again has to give the full result whatever failed before. If node 5
                // failed, for example, nodes 5 to 8 are still out of date and must be computed by
                // this request.
                EXPECT_EQ(held.graph->lazy(8).value(), expected);
                expectConsistent(*held.graph);
            },
            options);
        if (HasFailure())
            return;
    }
}

// Making the graph's objects: an observable's own event, a lazy object's copy, a function
// observer's function; a failure leaves nothing made and nothing linked.
TEST_F(GraphAllocationFailure, MakingNodesLeavesNothingBehind)
{
    // The order of the members makes the function observer and the new nodes go before the graph.
    struct Making {
        std::unique_ptr<Held> held;
        std::vector<std::unique_ptr<alloctest::TestNode>> made;
        std::unique_ptr<orv::FunctionObserver> function;
    };
    const Shape shape = alloctest::shapes()[2];  // the chain
    for (const FailureOptions& options : bothWays()) {
        SCOPED_TRACE(wayName(options));
        failEachAllocation(
            [&] {
                auto m = std::make_unique<Making>();
                m->held = std::make_unique<Held>(shape);
                m->held->before = snapshot(*m->held->graph);
                // With the room reserved, the two push_back calls need no memory themselves, and
                // the failures fall on making the nodes and the function observer.
                m->made.reserve(4);
                return m;
            },
            [](Making& m) {
                m.made.push_back(std::make_unique<alloctest::SourceNode>());
                m.made.push_back(std::make_unique<alloctest::LazyNode>());
                const std::array<int*, 8> padding{};  // beyond the function's own room
                m.function = std::make_unique<orv::FunctionObserver>([padding] { (void)padding; });
            },
            [](Making& m, const Outcome& outcome) {
                EXPECT_EQ(outcome.threw, outcome.injected);
                // The new nodes are never linked to the held graph, so it has to look the same
                // after success as after failure.
                EXPECT_TRUE(snapshot(*m.held->graph) == m.held->before);
                // After a throw, made may hold none, one or both of the nodes, so its size is
                // checked only when everything went through.
                if (!outcome.threw) {
                    EXPECT_EQ(m.made.size(), 2u);
                    EXPECT_NE(m.function, nullptr);
                }
                expectConsistent(*m.held->graph);
            },
            options);
        if (HasFailure())
            return;
    }
}

TEST_F(GraphAllocationFailure, FunctionObserverAttachesToAllOrNone)
{
    // The observer is declared after the graph and so is destroyed first, while the nodes it
    // observes still exist.
    struct Attaching {
        std::unique_ptr<Held> held;
        std::unique_ptr<orv::FunctionObserver> observer;
        int calls = 0;
    };
    const Shape shape = alloctest::shapes()[3];  // the diamond
    for (const FailureOptions& options : bothWays()) {
        SCOPED_TRACE(wayName(options));
        failEachAllocation(
            [&] {
                auto a = std::make_unique<Attaching>();
                a->held = std::make_unique<Held>(shape);
                // The push_back at the end of the operation must not fail. If it did, the observer
                // would already be made and attached, and the check for a null observer after a
                // throw would be wrong.
                a->held->graph->foreign.reserve(1);
                a->held->before = snapshot(*a->held->graph);
                return a;
            },
            [](Attaching& a) {
                const Graph& graph = *a.held->graph;
                int* calls = &a.calls;
                a.observer = std::make_unique<orv::FunctionObserver>(
                    std::initializer_list<orv::FunctionObserver::Source>{
                        *graph.node(0)->observable(), *graph.node(4)->observable()},
                    [calls] { ++*calls; });
                a.held->graph->foreign.push_back(a.observer.get());
            },
            [](Attaching& a, const Outcome& outcome) {
                Graph& graph = *a.held->graph;
                if (outcome.threw) {
                    // The constructor attaches to two sources. If the second attachment fails, the
                    // first has to be undone, because a null observer next to a changed snapshot
                    // would mean a link to an object that is gone.
                    EXPECT_EQ(a.observer, nullptr);
                    const Snapshot after = snapshot(graph);
                    EXPECT_TRUE(after == a.held->before) << "before: " << describe(a.held->before)
                                                         << "\nafter:  " << describe(after);
                } else {
                    ASSERT_NE(a.observer, nullptr);
                    expectFreshPostingServedOnce(graph, 0);
                    // The observer has two sources in the graph, but one posting at the root must
                    // call its function once, not once for each source.
                    EXPECT_EQ(a.calls, 1);
                }
                expectConsistent(graph);
            },
            options);
        if (HasFailure())
            return;
    }
}

TEST_F(GraphAllocationFailure, FunctionObserverIsServedOnceAndKeepsItsHandler)
{
    struct Serving {
        std::unique_ptr<Held> held;
        std::unique_ptr<orv::FunctionObserver> observer;
        int calls = 0;
        int oldHandlerCalls = 0;
        int newHandlerCalls = 0;
    };
    const Shape shape = alloctest::shapes()[0];  // the fan-out
    for (const FailureOptions& options : bothWays()) {
        SCOPED_TRACE(wayName(options));
        failEachAllocation(
            [&] {
                auto s = std::make_unique<Serving>();
                s->held = std::make_unique<Held>(shape);
                int* calls = &s->calls;
                s->observer = std::make_unique<orv::FunctionObserver>(
                    std::initializer_list<orv::FunctionObserver::Source>{
                        *s->held->graph->node(7)->observable()},
                    [calls] { ++*calls; });
                // No room is reserved first, because this runs while the fixture is being made and
                // not in the operation.
                s->held->graph->foreign.push_back(s->observer.get());
                int* old = &s->oldHandlerCalls;
                s->observer->onObservableDestroyed([old](const orv::Observable&) { ++*old; });
                return s;
            },
            [](Serving& s) {
                // When the posting throws, the handler below is never installed and the old one
                // must still be in force.
                s.held->graph->source(0).post();
                // A handler too large for the function's own room: made on the heap.
                int* counter = &s.newHandlerCalls;
                const std::array<int*, 16> padding{};
                s.observer->onObservableDestroyed([counter, padding](const orv::Observable&) {
                    (void)padding;
                    ++*counter;
                });
            },
            [&](Serving& s, const Outcome&) {
                Graph& graph = *s.held->graph;
                expectConsistent(graph);
                drain();
                // A failed posting may not have reached the observer at all, so zero calls are
                // accepted here, but two never are.
                EXPECT_LE(s.calls, 1);
                // The count starts again from zero, so the next expectation sees the fresh posting
                // alone.
                s.calls = 0;
                expectFreshPostingServedOnce(graph, 0);
                EXPECT_EQ(s.calls, 1);
                graph.destroy(7);
                // Destroying the observed node calls exactly one handler: the old one if the
                // replacement failed, the new one if it succeeded. A sum of 0 would mean that the
                // handler was lost on the way, and 2 that both ran.
                EXPECT_EQ(s.oldHandlerCalls + s.newHandlerCalls, 1);
                expectConsistent(graph);
            },
            options);
        if (HasFailure())
            return;
    }
}

TEST_F(GraphAllocationFailure, WriteGraphWritesAllOrThrowsAndChangesNothing)
{
    struct Writing {
        std::unique_ptr<Held> held;
        std::ostringstream out;
    };
    for (const Shape& shape : alloctest::shapes()) {
        // The same function writes the reference text and the failing runs, so both use the same
        // root, label and options.
        const auto write = [](Writing& w) {
            const Graph& graph = *w.held->graph;
            orv::GraphOptions options;
            options.followObservables = true;
            orv::writeGraph(w.out, {orv::GraphNode(*graph.node(0)->observable(), "the root")},
                            options);
        };
        const auto prepare = [&] {
            auto w = std::make_unique<Writing>();
            w->held = std::make_unique<Held>(shape);
            w->held->graph->source(shape.root).post();  // lazy objects out of date
            // The snapshot is taken after the posting, since the writer must leave the out-of-date
            // state as it finds it and not bring the lazy objects up to date.
            w->held->before = snapshot(*w->held->graph);
            return w;
        };
        std::string whole;
        {
            auto reference = prepare();
            write(*reference);
            whole = reference->out.str();
        }
        for (const FailureOptions& options : bothWays()) {
            SCOPED_TRACE(shape.name + ", " + wayName(options));
            failEachAllocation(
                prepare, write,
                [&](Writing& w, const Outcome& outcome) {
                    const Snapshot after = snapshot(*w.held->graph);
                    // This holds whatever the outcome, because writing only reads the graph, even
                    // when it succeeds.
                    EXPECT_TRUE(after == w.held->before);
                    // A stream that could not grow is marked bad without a throw, so the text is
                    // compared only when the stream still reports no such error.
                    if (!outcome.threw && !w.out.bad()) {
                        EXPECT_EQ(w.out.str(), whole);
                    }
                    expectConsistent(*w.held->graph);
                },
                options);
            if (HasFailure())
                return;
        }
    }
}

// --- Observers far down the queue ---------------------------------------------------------

// Observables at depths past the lists the queue keeps by index, up to the one below the
// largest, each with two observers; and one at a shallow depth.
struct DeepQueue {
    // The using-declaration makes setDepth() available to the test, which places the posters at
    // chosen depths.
    struct Poster : orv::Observable {
        using orv::Notifier::Node::setDepth;
        void post() const { notifyObservers(); }
    };
    struct Counter : orv::Observer {
        std::size_t updates = 0;
        void update() override { ++updates; }
    };
    // Observers lie one deeper than what they observe, so the counters are at 5, 5000, 200000000
    // and 4294967295. The last is the largest value 32 bits can hold; a poster one deeper would
    // leave its observers no depth.
    static constexpr std::array<std::uint32_t, 4> kDepths = {4u, 4999u, 199999999u, 4294967294u};

    DeepQueue()
    {
        for (std::size_t i = 0; i < kDepths.size(); ++i) {
            posters[i].setDepth(kDepths[i]);
            for (Counter& counter : counters[i])
                posters[i].addObserver(counter);
        }
    }

    // The posters are declared before the counters, so the counters are destroyed first and detach
    // from observables that still exist.
    std::array<Poster, kDepths.size()> posters;
    std::array<std::array<Counter, 2>, kDepths.size()> counters;
};

TEST_F(GraphCaseTest, DeepPostingsReachEveryObserverOrNoneAndLeavingTheQueueAllocatesNothing)
{
    for (const FailureOptions& options : bothWays()) {
        SCOPED_TRACE(wayName(options));
        failEachAllocation([] { return std::make_unique<DeepQueue>(); },
                           [](DeepQueue& q) {
                               orv::Batch batch;
                               // The index runs down from 3 to 0, so the deepest observers are
                               // queued first, the reverse of the order they are served in. The
                               // test sits before the decrement because an unsigned index can
                               // never be below zero.
                               for (std::size_t i = q.posters.size(); i-- != 0;)
                                   q.posters[i].post();
                           },
                           [](DeepQueue& q, const Outcome&) {
                               EXPECT_TRUE(Access::queueConsistent());
                               // The two counters of a poster are compared before anything more is
                               // delivered. One pending and the other not would mean that the
                               // posting stopped between them.
                               for (std::size_t i = 0; i < q.posters.size(); ++i)
                                   EXPECT_EQ(Access::pendingCount(q.counters[i][0]),
                                             Access::pendingCount(q.counters[i][1]))
                                       << "the posting at depth " << DeepQueue::kDepths[i]
                                       << " is split";
                               // Releasing this block starts a run, which delivers what the failed
                               // one left in the queue.
                               orv::Notifier::blockNotifications();
                               orv::Notifier::unblockNotifications();
                               for (std::size_t i = 0; i < q.posters.size(); ++i) {
                                   // After that run, each pair has been updated once or not at
                                   // all, and both members alike.
                                   EXPECT_LE(q.counters[i][0].updates, 1u);
                                   EXPECT_EQ(q.counters[i][0].updates, q.counters[i][1].updates);
                               }
                           },
                           options);
        if (HasFailure())
            return;
    }

    // Taken out of the queue by a detach, a depth change or a destruction: nothing is made.
    struct Queued {
        DeepQueue q;
        // A third observer on the poster at index 2, held by pointer so that the operation can
        // destroy it while it is queued.
        std::unique_ptr<DeepQueue::Counter> extra = std::make_unique<DeepQueue::Counter>();
        Queued()
        {
            q.posters[2].addObserver(*extra);
            // The block is taken before the postings, so all the counters are still in the queue
            // when the operation starts to take them out.
            orv::Notifier::blockNotifications();
            for (const DeepQueue::Poster& poster : q.posters)
                poster.post();
        }
        Queued(const Queued&) = delete;
        Queued& operator=(const Queued&) = delete;
        // The body of the destructor runs before the members are destroyed, so the delivery that
        // the unblocking starts finds its observers alive.
        ~Queued() { orv::Notifier::unblockNotifications(); }
    };
    failEachAllocation([] { return std::make_unique<Queued>(); },
                       [](Queued& queued) {
                           queued.q.posters[3].removeObserver(queued.q.counters[3][0]);
                           queued.extra.reset();
                           // Moving the poster from 199999999 to 300000000 takes its two remaining
                           // queued observers from the list at 200000000 to the one at 300000001.
                           queued.q.posters[2].setDepth(300000000u);
                       },
                       [](Queued& queued, const Outcome& outcome) {
                           EXPECT_FALSE(outcome.injected);
                           EXPECT_TRUE(Access::queueConsistent());
                           // The list at the new depth holds the two counters in the order they
                           // were attached, and the destroyed extra observer is not among them.
                           EXPECT_EQ(Access::list(300000001u),
                                     (std::vector<const orv::Observer*>{&queued.q.counters[2][0],
                                                                        &queued.q.counters[2][1]}));
                       });
}

}  // namespace
