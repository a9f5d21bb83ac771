/*
 * Exercises callables wrapped as observers: their place in the depth order, the batch they
 * receive, and what happens when they throw, detach, destroy themselves or lose an observable. The
 * tests attach them to local sources, lazy objects and typed values, post events, and compare what
 * the lambdas recorded in captured locals. Outside a blocked section a post delivers before it
 * returns, so the checks can follow it directly. Between blocking and unblocking events only
 * accumulate, and the unblock delivers them.
 */
#include <orv/Computed.h>
#include <orv/FunctionObserver.h>
#include <orv/Value.h>

#include "NotifyTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using namespace notifytest;
using orv::FunctionObserver;
using orv::Notifier;
using EventIterator = orv::Observer::EventIterator;

// Observables and observers refer to each other by address, as the pointer lists compared below
// show, so a copy or a moved object would not be the one attached.
static_assert(!std::is_copy_constructible_v<FunctionObserver>);
static_assert(!std::is_move_constructible_v<FunctionObserver>);
static_assert(std::is_convertible_v<FunctionObserver&, orv::Observer&>);
// Only callables construct it; anything else is no candidate at all.
static_assert(!std::is_constructible_v<FunctionObserver, int>);
static_assert(!std::is_constructible_v<FunctionObserver, std::string>);
// Being callable is not enough: the parameters must be none or a pair of EventIterators.
static_assert(!std::is_constructible_v<FunctionObserver, void (*)(int)>);
// Direct construction from this pointer type compiles, as the empty-function test shows, so this
// pins the constructor as explicit.
static_assert(!std::is_convertible_v<void (*)(), FunctionObserver>);

using FunctionObserverTest = NotifyTest;

// A function observer whose depth the tests can read.
class Reaction : public FunctionObserver {
public:
    using FunctionObserver::FunctionObserver;
    using Notifier::Node::depth;
};

// The tags of a batch, 0 for an untagged event.
std::vector<int> tagsOf(EventIterator begin, EventIterator end)
{
    std::vector<int> tags;
    for (auto it = begin; it != end; ++it) {
        // The pointer form of dynamic_cast yields null for another event type instead of throwing,
        // which gives the 0 for untagged events.
        const auto* tagged = dynamic_cast<const TaggedEvent*>(&*it);
        tags.push_back(tagged ? tagged->tag : 0);
    }
    return tags;
}

std::size_t observableCount(const orv::Observer& observer)
{
    return Access::observablesOf(observer).size();
}

TEST_F(FunctionObserverTest, IsServedInDepthOrderAmongOrdinaryObserversWithItsWholeBatch)
{
    Log log;
    Source input;
    Recorder first("first", &log);
    Lazy lazy("lazy", &log);
    Recorder behind("behind", &log);
    input.addObserver(first);
    lazy.watch(input);
    std::vector<const orv::Event*> batch;
    // An observer sits one below its deepest observable: input is at 0 and lazy at 1, so this one
    // is at 2. It therefore runs after lazy has posted, and its batch holds both events.
    Reaction function({input, lazy.asObservable()}, [&](EventIterator begin, EventIterator end) {
        log.push_back("function");
        for (auto it = begin; it != end; ++it)
            batch.push_back(&*it);
    });
    lazy.addObserver(behind);  // depth 2 as well, attached after the function observer
    EXPECT_EQ(function.depth(), 2u);

    input.post();
    EXPECT_EQ(log, (Log{"first", "lazy", "function", "behind"}));
    ASSERT_EQ(batch.size(), 2u);  // the input's event, then the lazy object's
    EXPECT_EQ(&batch[0]->source(), &input);
    EXPECT_EQ(&batch[1]->source(), &lazy.asObservable());
}

TEST_F(FunctionObserverTest, GetsTheEventsOfABlockedSectionAsOneBatchInPostingOrder)
{
    Source a;
    Source b;
    std::vector<std::vector<int>> batches;
    int plainCalls = 0;
    FunctionObserver tagged({a, b}, [&](EventIterator begin, EventIterator end) {
        batches.push_back(tagsOf(begin, end));
    });
    FunctionObserver plain({a, b}, [&] { ++plainCalls; });

    // Without the block each post would run both functions at once, giving three batches of one
    // tag and three plain calls.
    Notifier::blockNotifications();
    a.postTag(1);
    b.postTag(2);
    a.postTag(3);
    EXPECT_TRUE(batches.empty());
    Notifier::unblockNotifications();
    EXPECT_EQ(batches, (std::vector<std::vector<int>>{{1, 2, 3}}));
    // The form without parameters runs once per batch, not once per event: three events, one call.
    EXPECT_EQ(plainCalls, 1);
}

TEST_F(FunctionObserverTest, MayDetachOrDestroyItselfWhileItRuns)
{
    Source a;
    Source b;
    Log log;
    Recorder behind("behind", &log);
    int calls = 0;
    // The lambda may name the object being constructed because it captures a reference and first
    // runs after construction.
    FunctionObserver function({a, b}, [&] {
        ++calls;
        a.removeObserver(function);
    });
    a.addObserver(behind);

    a.post();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(log, Log{"behind"});  // the observer after it is still served
    EXPECT_EQ(observableCount(function), 1u);
    EXPECT_EQ(Access::observersOf(a), std::vector<const orv::Observer*>{&behind});
    a.post();
    EXPECT_EQ(calls, 1);
    // The function now runs through b and removes itself from a a second time, so removing an
    // observer that is no longer attached has to be harmless.
    b.post();
    EXPECT_EQ(calls, 2);

    // A one-shot reaction: it destroys itself, its last act, and the wave goes on.
    std::unique_ptr<FunctionObserver> oneShot;
    int shots = 0;
    // Resetting the pointer destroys the running closure along with its captures, so the count is
    // raised first and nothing may use a capture after the reset.
    oneShot = std::make_unique<FunctionObserver>([&shots, &oneShot] {
        ++shots;
        oneShot.reset();
    });
    b.addObserver(*oneShot);
    b.addObserver(behind);
    log.clear();
    b.post();
    b.post();
    EXPECT_EQ(shots, 1);
    EXPECT_EQ(oneShot, nullptr);
    EXPECT_EQ(log, (Log{"behind", "behind"}));
}

TEST_F(FunctionObserverTest, AnExceptionOfTheFunctionReachesThePosterAndTheNextRunGoesOn)
{
    Source input;
    Lazy lazy;
    lazy.watch(input);
    Recorder deeper;
    lazy.addObserver(deeper);  // depth 2: still queued when the function throws
    bool fail = true;
    int calls = 0;
    FunctionObserver function({input}, [&] {
        ++calls;
        if (fail)
            throw std::runtime_error("reaction failed");
    });

    // The lazy object was attached first, so it has already queued its event for the depth 2
    // observer when the function throws at depth 1. That event survives the exception and joins
    // the one from the next post, which makes the batch of two.
    EXPECT_THROW(input.post(), std::runtime_error);
    EXPECT_EQ(deeper.updates(), 0u);
    EXPECT_EQ(Access::pendingCount(function), 0u);  // its batch was dropped
    fail = false;
    input.post();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(deeper.updates(), 1u);  // both waves' events, in one batch
    EXPECT_EQ(deeper.batches[0].size(), 2u);
}

TEST_F(FunctionObserverTest, AnObservableDestroyedFirstIsAcceptedUnlessTheHandlerObjects)
{
    Source kept;
    int calls = 0;
    Reaction function({kept}, [&] { ++calls; });
    {
        Source doomed;
        doomed.setDepth(4);
        doomed.addObserver(function);
        EXPECT_EQ(function.depth(), 5u);
        // The block keeps the event pending until its source is destroyed. Without it the post
        // would call the function at once and the count would be 1 instead of 0.
        Notifier::blockNotifications();
        doomed.post();
    }  // accepted: detached, its pending event dropped
    Notifier::unblockNotifications();
    EXPECT_EQ(calls, 0);
    // With the source at depth 4 gone, only the one at depth 0 counts, so the depth falls from 5
    // back to 1.
    EXPECT_EQ(function.depth(), 1u);
    EXPECT_EQ(Access::observablesOf(function), std::vector<const orv::Observable*>{&kept});

    std::vector<const orv::Observable*> told;
    function.onObservableDestroyed([&](const orv::Observable& gone) {
        told.push_back(&gone);
        throw std::logic_error("still needed");
    });
    // Kept outside the try block because the source is gone by the time of the checks; it is only
    // compared, never dereferenced.
    const orv::Observable* address = nullptr;
    bool thrown = false;
    try {
        // The exception leaves this object's destructor at the end of the try block. That
        // destructor must not be noexcept, or std::terminate would run instead of the catch.
        Source doomed;
        address = &doomed;
        doomed.addObserver(function);
    } catch (const std::logic_error& error) {
        thrown = true;
        EXPECT_STREQ(error.what(), "still needed");
    }
    EXPECT_TRUE(thrown) << "the handler's exception left the observable's destructor";
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(told, std::vector<const orv::Observable*>{address});
    // Throwing does not keep the attachment: the destroyed source is off the list all the same.
    EXPECT_EQ(Access::observablesOf(function), std::vector<const orv::Observable*>{&kept});

    kept.post();
    EXPECT_EQ(calls, 1);
}

TEST_F(FunctionObserverTest, AnEmptyFunctionIsRejected)
{
    const std::function<void()> empty;
    const std::function<void(EventIterator, EventIterator)> emptyBatch;
    void (*const null)() = nullptr;
    // Each construction is wrapped in a lambda so that it throws inside expectThrows, not while
    // the list is being built.
    const std::vector<std::function<void()>> constructions = {
        [&] { FunctionObserver observer(empty); },
        [&] { FunctionObserver observer(emptyBatch); },
        [&] { FunctionObserver observer(null); },
    };
    for (const auto& construct : constructions) {
        expectThrows<std::invalid_argument>([&] { construct(); },
                                            "FunctionObserver::FunctionObserver: empty function");
    }
}

TEST_F(FunctionObserverTest, WatchesLazyObjectsAndTypedValuesAsTheyAre)
{
    Source input;
    Lazy lazy;
    lazy.watch(input);
    orv::Value<int> value(1);
    orv::Computed<int> twice([&] { return value.get() * 2; });
    std::vector<int> seen;
    Reaction function({lazy, value, twice}, [&] { seen.push_back(twice.get()); });
    EXPECT_EQ(function.depth(), 2u);
    EXPECT_EQ(observableCount(function), 3u);

    input.post();
    value.set(5);
    // The first run comes through the lazy object and reads 1 * 2 = 2. Setting 5 notifies through
    // both value and twice, yet the function waits at depth 2 and runs once, reading 10.
    EXPECT_EQ(seen, (std::vector<int>{2, 10}));  // one batch for value and twice
    EXPECT_EQ(observableCount(function), 3u);
}

TEST_F(FunctionObserverTest, TakesAMoveOnlyCallable)
{
    Source input;
    auto owned = std::make_unique<int>(0);
    // Taken before the move, since the callable owns the integer afterwards; the pointer stays
    // valid only while the observer lives.
    int* counter = owned.get();
    // Capturing a unique_ptr makes the closure move-only, which std::function could not store.
    FunctionObserver plain({input}, [owned = std::move(owned)] { ++*owned; });
    auto batchOwned = std::make_unique<std::size_t>(0);
    std::size_t* events = batchOwned.get();
    FunctionObserver batch({input},
                           [owned = std::move(batchOwned)](EventIterator begin, EventIterator end) {
                               for (auto it = begin; it != end; ++it)
                                   ++*owned;
                           });
    input.post();
    Notifier::blockNotifications();
    input.post();
    input.post();
    Notifier::unblockNotifications();
    // The plain callable counts batches, one for the free post and one for the blocked pair; the
    // other counts events, 1 + 2 = 3.
    EXPECT_EQ(*counter, 2);
    EXPECT_EQ(*events, 3u);
}

TEST_F(FunctionObserverTest, TheDestroyedHandlerMayDestroyItsObserver)
{
    auto kept = std::make_unique<Source>();
    auto doomed = std::make_unique<Source>();
    Recorder behind;
    behind.acceptDestruction = true;
    int calls = 0;
    // The list type is spelled out because make_unique cannot deduce a braced list.
    auto function = std::make_unique<FunctionObserver>(
        std::initializer_list<FunctionObserver::Source>{*kept, *doomed}, [&] { ++calls; });
    // Attached after the function observer, so it is told of the destruction only if the
    // notification carries on once that observer has deleted itself.
    doomed->addObserver(behind);
    const orv::Observable* told = nullptr;
    function->onObservableDestroyed([&](const orv::Observable& gone) {
        told = &gone;
        function.reset();  // its last act
    });
    const orv::Observable* address = doomed.get();
    doomed.reset();
    EXPECT_EQ(told, address);
    EXPECT_EQ(function, nullptr);
    EXPECT_EQ(behind.destroyedSources, std::vector<const orv::Observable*>{address});
    // Had the destroyed observer stayed attached here, the next post would deliver to a dead
    // object.
    EXPECT_FALSE(kept->hasObservers());  // it left the other one too
    kept->post();
    EXPECT_EQ(calls, 0);
}

}  // namespace
