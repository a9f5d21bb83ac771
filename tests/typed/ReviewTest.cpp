// Nodes moved, destroyed or reassigned while the engine is busy with them: during their own
// run, while they are served, while a wave that reads them is delivered.

#include <orv/Computed.h>
#include <orv/Effect.h>
#include <orv/FunctionObserver.h>
#include <orv/Notifier.h>
#include <orv/Value.h>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using BusyNodeTest = orvtest::TypedTest;
using WaveEdgeTest = orvtest::TypedTest;

using orv::Computed;
using orv::Effect;
using orv::Value;

// An effect served by a wave destroys itself in its function.
TEST_F(BusyNodeTest, AnEffectDestroysItselfWhenServed)
{
    Value<int> source(0);
    int runs = 0;
    std::unique_ptr<Effect> effect;
    effect = std::make_unique<Effect>([&] {
        ++runs;
        if (source.get() == 1)
            effect.reset();
    });
    source.set(1);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(effect, nullptr);
    source.set(2);
    EXPECT_EQ(runs, 2);
}

// A vector of effects grows from inside the function of one of them: the running effect is
// moved to the new storage and the old one is destroyed while its function runs.
TEST_F(BusyNodeTest, AnEffectIsMovedAndTheOldObjectDestroyedDuringItsRun)
{
    Value<int> source(0);
    std::vector<int> saw;
    std::vector<Effect> effects;
    effects.reserve(1);
    effects.emplace_back([&source, &saw, &effects] {
        const int now = source.get();
        saw.push_back(now);
        if (now == 1)
            effects.emplace_back([] {});
    });
    source.set(1);
    ASSERT_EQ(effects.size(), 2u);
    source.set(2);
    EXPECT_EQ(saw.back(), 2);
}

// A computed value moved while its function runs (not destroyed): the object moved to is
// readable afterwards and gives the value of the function now.
TEST_F(BusyNodeTest, AComputedValueMovedDuringItsRunIsReadableAfterwards)
{
    Value<int> source(1);
    std::unique_ptr<Computed<int>> moved;
    Computed<int>* original = nullptr;
    auto holder = std::make_unique<Computed<int>>([&]() -> int {
        const int now = source.get();
        if (now == 2 && !moved)
            moved = std::make_unique<Computed<int>>(std::move(*original));
        return now * 10;
    });
    original = holder.get();
    EXPECT_EQ(holder->get(), 10);
    source.set(2);
    holder->get();  // runs the function, which moves the node away
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->get(), 20);
    source.set(3);
    EXPECT_EQ(moved->get(), 30);
    holder.reset();
    source.set(4);
    EXPECT_EQ(moved->get(), 40);
}

// Move assignment onto a value that an effect reads: the effect runs again when the value
// leaves its old place, and must end up reading the new one.
TEST_F(BusyNodeTest, MoveAssignmentOntoAValueThatAnEffectReads)
{
    Value<int> target(1);
    Value<int> other(5);
    std::vector<int> saw;
    Effect effect([&] { saw.push_back(target.get()); });
    target = std::move(other);
    EXPECT_EQ(target.peek(), 5);
    target.set(7);
    EXPECT_EQ(saw.back(), 7);
}

TEST_F(BusyNodeTest, MoveAssignmentOntoAComputedValueThatAnEffectReads)
{
    Value<int> a(1), b(2);
    Computed<int> target([&] { return a.get(); });
    Computed<int> other([&] { return b.get() * 100; });
    std::vector<int> saw;
    Effect effect([&] { saw.push_back(target.get()); });
    target = std::move(other);
    b.set(3);
    EXPECT_EQ(target.get(), 300);
    EXPECT_EQ(saw.back(), 300);
}

}  // namespace

namespace {

using orv::FunctionObserver;
using orv::Notifier;

// An effect that sets a value it reads runs again until the value settles, from its first run
// on as in the later ones.
TEST_F(WaveEdgeTest, AnEffectThatSetsAValueItReadsSeesTheValueItSettlesOn)
{
    for (const int start : {0, 10}) {
        SCOPED_TRACE(start);
        Value<int> level(start);
        std::vector<int> saw;
        Effect settle([&] {
            const int now = level.get();
            saw.push_back(now);
            if (now % 10 < 3)
                level.set(now + 1);
        });
        EXPECT_EQ(level.peek(), start + 3);
        EXPECT_EQ(saw.back(), start + 3);
        level.set(start + 20);
        EXPECT_EQ(level.peek(), start + 23);
        EXPECT_EQ(saw.back(), start + 23);
    }
}

// An effect throws in a wave while another waits: the exception reaches the set(), and the
// one that waited is served by the next wave (here an empty blocked section).
TEST_F(WaveEdgeTest, AnEffectWaitingBehindOneThatThrowsIsServedByTheNextWave)
{
    Value<int> source(0);
    std::vector<int> first, second;
    Effect thrower([&] {
        first.push_back(source.get());
        if (source.peek() == 1)
            throw std::runtime_error("no");
    });
    Effect waiting([&] { second.push_back(source.get()); });
    EXPECT_THROW(source.set(1), std::runtime_error);
    Notifier::blockNotifications();
    Notifier::unblockNotifications();
    EXPECT_EQ(second, (std::vector<int>{0, 1}));
    source.set(2);
    EXPECT_EQ(first, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(second, (std::vector<int>{0, 1, 2}));
}

// A classic observer of a typed value is detached, or destroyed, by an effect in the wave
// that would serve it.
TEST_F(WaveEdgeTest, AnObserverOfATypedValueDestroyedByAnEffectInTheWave)
{
    Value<int> source(0);
    Computed<int> twice([&] { return source.get() * 2; });
    int served = 0;
    auto watcher = std::make_unique<FunctionObserver>(
        std::initializer_list<FunctionObserver::Source>{source, twice}, [&] { ++served; });
    Effect killer([&] {
        if (source.get() == 1)
            watcher.reset();
    });
    source.set(1);
    EXPECT_EQ(watcher, nullptr);
    source.set(2);
    EXPECT_EQ(twice.get(), 4);
}

// A computed value whose function throws, then observed: the observer's read throws, and
// once the function mends the observer is served.
TEST_F(WaveEdgeTest, AFailingComputedValueObservedAndMended)
{
    Value<int> source(-1);
    Computed<int> checked([&] {
        if (source.get() < 0)
            throw std::domain_error("negative");
        return source.get();
    });
    std::vector<int> saw;
    int failures = 0;
    FunctionObserver watcher({checked}, [&] {
        try {
            saw.push_back(checked.get());
        } catch (const std::domain_error&) {
            ++failures;
        }
    });
    source.set(-2);
    source.set(5);
    EXPECT_EQ(saw, std::vector<int>{5});
    source.set(-3);
    source.set(6);
    EXPECT_EQ(saw, (std::vector<int>{5, 6}));
    EXPECT_EQ(checked.get(), 6);
}

// A classic observer reads a computed value while the typed queue is being served, and an
// unblock inside an effect's function.
TEST_F(WaveEdgeTest, ReadsAndUnblocksInsideTheWave)
{
    Value<int> source(1);
    Computed<int> plusOne([&] { return source.get() + 1; });
    std::vector<int> classicSaw;
    FunctionObserver watcher({source}, [&] { classicSaw.push_back(plusOne.get()); });
    std::vector<int> effectSaw;
    Effect reader([&] {
        Notifier::blockNotifications();
        effectSaw.push_back(plusOne.get());
        Notifier::unblockNotifications();
    });
    source.set(2);
    EXPECT_EQ(classicSaw, std::vector<int>{3});
    EXPECT_EQ(effectSaw, (std::vector<int>{2, 3}));
    Notifier::blockNotifications();
    Notifier::blockNotifications();
    source.set(3);
    source.set(4);
    Notifier::unblockNotifications();
    EXPECT_EQ(effectSaw.size(), 2u);
    Notifier::unblockNotifications();
    EXPECT_EQ(classicSaw, (std::vector<int>{3, 5}));
    EXPECT_EQ(effectSaw, (std::vector<int>{2, 3, 5}));
}

// A value destroyed by an effect while another effect that reads it waits in the queue.
TEST_F(WaveEdgeTest, AValueDestroyedWhileItsReaderWaits)
{
    Value<int> trigger(0);
    auto doomed = std::make_unique<Value<int>>(1);
    std::vector<int> saw;
    Effect killer([&] {
        if (trigger.get() == 1)
            doomed.reset();
    });
    Effect reader([&] {
        trigger.get();
        saw.push_back(doomed ? doomed->get() : -1);
    });
    trigger.set(1);
    EXPECT_EQ(saw, (std::vector<int>{1, -1}));
}

}  // namespace
