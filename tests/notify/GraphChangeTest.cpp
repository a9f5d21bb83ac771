// GraphChangeTest.cpp - changes of the graph in the shapes and orders applications make them:
// depths right at every step, links made once, depths that would pass the largest value

#include "NotifyTestSupport.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace notifytest;

using GraphChangeTest = NotifyTest;

constexpr std::uint32_t kLargest = std::numeric_limits<std::uint32_t>::max();

// A chain of lazy objects that accept the destruction of their inputs, with the input each
// one watches (-1: the source, -2: nothing), so the expected depths follow from the links.
struct Chain {
    explicit Chain(std::size_t n, Log* log)
    {
        for (std::size_t i = 0; i < n; ++i) {
            cells.push_back(std::make_unique<Lazy>(std::to_string(i), log));
            cells.back()->acceptDestruction = true;
        }
        inputOf.assign(n, -2);
    }

    void link(std::size_t i)
    {
        if (i == 0)
            cells[0]->watch(source);
        else
            cells[i]->watch(cells[i - 1]->asObservable());
        inputOf[i] = static_cast<int>(i) - 1;
    }

    std::uint32_t expectedDepth(std::size_t i) const
    {
        if (inputOf[i] == -2)
            return 0;
        if (inputOf[i] == -1)
            return 1;
        return expectedDepth(static_cast<std::size_t>(inputOf[i])) + 1;
    }

    // Destroys the first live cell; the next one loses its input.
    void destroyHead(std::size_t i)
    {
        cells[i].reset();
        if (i + 1 < cells.size())
            inputOf[i + 1] = -2;
    }

    void expectDepths(const std::string& when) const
    {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (cells[i]) {
                EXPECT_EQ(cells[i]->depth(), expectedDepth(i)) << "cell " << i << " " << when;
            }
        }
    }

    Source source;
    std::vector<std::unique_ptr<Lazy>> cells;
    std::vector<int> inputOf;
};

TEST_F(GraphChangeTest, ChainDepthsAndServingOrderAreRightAtEveryStepInEitherOrder)
{
    constexpr std::size_t n = 24;
    Log log;
    Chain chain(n, &log);
    // Built tail first: each new link goes above the part already built.
    for (std::size_t i = n; i-- != 0;) {
        chain.link(i);
        chain.expectDepths("after linking cell " + std::to_string(i));
    }
    chain.source.post();
    Log everyCellOnce;
    for (std::size_t i = 0; i < n; ++i)
        everyCellOnce.push_back(std::to_string(i));
    EXPECT_EQ(log, everyCellOnce);

    // Torn down head first, as a container destroys it: after each step the new head is
    // the root of what is left, and a posting from it reaches the rest once each, in order.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        chain.destroyHead(i);
        chain.expectDepths("after destroying cell " + std::to_string(i));
        log.clear();
        chain.cells[i + 1]->updateLater();
        const Log rest(everyCellOnce.begin() + static_cast<std::ptrdiff_t>(i) + 2,
                       everyCellOnce.end());
        EXPECT_EQ(log, rest) << "posting from cell " << i + 1;
    }
}

TEST_F(GraphChangeTest, AnObserverIsAttachedOnceWhicheverListIsLonger)
{
    constexpr std::size_t n = 300;
    // Fan-in: the observer's list is the long one.
    Recorder aggregate;
    std::vector<Source> inputs(n);
    aggregate.acceptDestruction = true;
    for (int round = 0; round < 2; ++round)
        for (const Source& input : inputs)
            input.addObserver(aggregate);
    ASSERT_EQ(Access::observablesOf(aggregate).size(), n);
    for (const Source& input : inputs)
        EXPECT_EQ(Access::observersOf(input).size(), 1u);

    // Detached and attached again, an observable goes to the back.
    for (std::size_t i = 0; i < n; i += 2)
        inputs[i].removeObserver(aggregate);
    for (const Source& input : inputs)
        input.addObserver(aggregate);
    std::vector<const orv::Observable*> expected;
    for (std::size_t i = 1; i < n; i += 2)
        expected.push_back(&inputs[i]);
    for (std::size_t i = 0; i < n; i += 2)
        expected.push_back(&inputs[i]);
    EXPECT_EQ(Access::observablesOf(aggregate), expected);
    for (const Source& input : inputs)
        EXPECT_TRUE(Access::slotsMirrored(input));
    EXPECT_TRUE(Access::attachmentsCounted(aggregate));

    // Fan-out: the observable's list is the long one.
    Source hub;
    std::vector<Recorder> readers(n);
    for (int round = 0; round < 2; ++round)
        for (Recorder& reader : readers)
            hub.addObserver(reader);
    EXPECT_EQ(Access::observersOf(hub).size(), n);
    EXPECT_TRUE(Access::slotsMirrored(hub));
    for (Recorder& reader : readers)
        hub.removeObserver(reader);

    // Destroyed in creation order: the aggregate keeps depth 1 while any input is left.
    inputs[0].setDepth(3);
    EXPECT_EQ(aggregate.depth(), 4u);
    std::vector<std::unique_ptr<Source>> owned;
    for (std::size_t i = 0; i < n; ++i) {
        owned.push_back(std::make_unique<Source>());
        owned.back()->addObserver(aggregate);
    }
    inputs.clear();  // in creation order too
    EXPECT_EQ(aggregate.depth(), 1u);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        owned[i].reset();
        ASSERT_EQ(aggregate.depth(), 1u) << "after " << i + 1 << " destroyed";
    }
    owned.back().reset();
    EXPECT_EQ(aggregate.depth(), 0u);
    EXPECT_TRUE(Access::attachmentsCounted(aggregate));
}

TEST_F(GraphChangeTest, ADepthThatWouldPassTheLargestValueIsRefusedWithNothingChanged)
{
    // An observer at the largest depth can take no observer: its depth would wrap to 0 and
    // let a loop through.
    Source top;
    top.setDepth(kLargest - 1);
    Lazy first;
    Lazy second;
    first.acceptDestruction = true;
    first.watch(top);
    EXPECT_EQ(first.depth(), kLargest);
    expectThrows<std::overflow_error>(
        [&] { second.watch(first.asObservable()); },
        "Observable::addObserver: a depth would pass the largest value");
    EXPECT_EQ(second.depth(), 0u);
    EXPECT_FALSE(first.hasObservers());
    expectThrows<std::logic_error>([&] { first.watch(first.asObservable()); },
                                   "Observable::addObserver: the attachment would close a cycle");

    // Set by hand near the largest value, a depth below it would pass it.
    Source root;
    Lazy one;
    Lazy two;
    one.acceptDestruction = true;
    two.acceptDestruction = true;
    one.watch(root);
    two.watch(one.asObservable());
    expectThrows<std::overflow_error>(
        [&] { root.setDepth(kLargest - 1); },
        "Notifier::Node::setDepth: a depth would pass the largest value");
    EXPECT_EQ(root.depth(), 0u);
    EXPECT_EQ(one.depth(), 1u);
    EXPECT_EQ(two.depth(), 2u);
    root.setDepth(kLargest - 2);
    EXPECT_EQ(two.depth(), kLargest);
}

TEST_F(GraphChangeTest, ACopiedDepthLetsNoCycleThroughWhileItIsInForce)
{
    Source deep;
    deep.setDepth(5);
    Lazy upstream;
    Lazy downstream;
    upstream.acceptDestruction = true;
    downstream.acceptDestruction = true;
    downstream.watch(upstream.asObservable());
    // Copied, not passed on: the observer now lies below its input.
    upstream.copyDepth(deep.node());
    EXPECT_EQ(upstream.depth(), 5u);
    EXPECT_EQ(downstream.depth(), 1u);
    expectThrows<std::logic_error>([&] { upstream.watch(downstream.asObservable()); },
                                   "Observable::addObserver: the attachment would close a cycle");
    EXPECT_FALSE(downstream.hasObservers());

    // Recomputed, the depths follow the links again.
    Source input;
    upstream.watch(input);
    EXPECT_EQ(upstream.depth(), 1u);
    EXPECT_EQ(downstream.depth(), 2u);
    expectThrows<std::logic_error>([&] { upstream.watch(downstream.asObservable()); },
                                   "Observable::addObserver: the attachment would close a cycle");
}

}  // namespace
