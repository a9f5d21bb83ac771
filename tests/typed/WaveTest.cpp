// One pass per wave: observers of computed values are served only when the value differs, at
// most once per wave, effects run after what they read, and destroying or moving a node keeps
// every link right.

#include <orv/Computed.h>
#include <orv/Effect.h>
#include <orv/FunctionObserver.h>
#include <orv/Notifier.h>
#include <orv/Observer.h>
#include <orv/Value.h>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using WaveTest = orvtest::TypedTest;
using BatchTest = orvtest::TypedTest;
using EqualityTest = orvtest::TypedTest;
using CellTest = orvtest::TypedTest;

using orv::Computed;
using orv::Effect;
using orv::FunctionObserver;
using orv::Notifier;
using orv::Value;

// The nodes are as small as their contents allow.
static_assert(sizeof(Value<int>) <= 24);
static_assert(sizeof(Computed<int>) <= 96);
static_assert(sizeof(Effect) <= 88);
static_assert(!std::is_copy_constructible_v<Effect>);

// A wave made of `change` inside one blocked section.
template <class Change>
void inOneWave(Change change)
{
    Notifier::blockNotifications();
    try {
        change();
    } catch (...) {
        Notifier::unblockNotifications();
        throw;
    }
    Notifier::unblockNotifications();
}

// A value that comes out the same stops the wave: nothing below it runs, no observer of it of
// any kind is served.
TEST_F(WaveTest, AnObserverOfAComputedValueIsServedOnlyWhenTheValueDiffers)
{
    Value<int> source(1);
    int parityRuns = 0;
    Computed<int> parity([&] {
        ++parityRuns;
        return source.get() % 2;
    });
    int belowRuns = 0;
    Computed<int> below([&] {
        ++belowRuns;
        return parity.get() * 10;
    });
    int functionServed = 0;
    FunctionObserver function({parity}, [&] { ++functionServed; });

    struct Counter : orv::Observer {
        int updates = 0;
        void update() override { ++updates; }
    } counter;
    parity.addObserver(counter);
    std::vector<int> effectSaw;
    Effect effect([&] { effectSaw.push_back(below.get()); });
    ASSERT_EQ(effectSaw, std::vector<int>{10});

    source.set(3);  // parity stays 1
    EXPECT_EQ(parityRuns, 2);
    EXPECT_EQ(belowRuns, 1);
    EXPECT_EQ(functionServed, 0);
    EXPECT_EQ(counter.updates, 0);
    EXPECT_EQ(effectSaw, std::vector<int>{10});

    source.set(4);  // parity turns 0: each is served once
    EXPECT_EQ(parityRuns, 3);
    EXPECT_EQ(belowRuns, 2);
    EXPECT_EQ(functionServed, 1);
    EXPECT_EQ(counter.updates, 1);
    EXPECT_EQ(effectSaw, (std::vector<int>{10, 0}));
    parity.removeObserver(counter);
}

// The wave gives x a new input, deeper than it was: x's observer is still served once, after
// x, and an observer of the new input once too.
TEST_F(WaveTest, AnObserverIsServedOnceWhenTheWaveGivesItsValueADeeperInput)
{
    Value<int> g(0), a(1), bIn(1);
    Computed<int> b1([&] { return bIn.get() + 1; });
    Computed<int> b2([&] { return b1.get() + 1; });
    Computed<int> b([&] { return b2.get() + 1; });
    Computed<int> x([&] { return g.get() % 2 == 0 ? a.get() : b.get(); });
    std::vector<int> seen;
    FunctionObserver w({x}, [&] { seen.push_back(x.get()); });
    int otherServed = 0;
    FunctionObserver other({b}, [&] { ++otherServed; });
    std::vector<int> effectSaw;
    Effect effect([&] { effectSaw.push_back(x.get()); });

    inOneWave([&] {
        g.set(1);
        bIn.set(2);
    });
    EXPECT_EQ(seen, std::vector<int>{5});
    EXPECT_EQ(otherServed, 1);
    EXPECT_EQ(effectSaw, (std::vector<int>{1, 5}));
    EXPECT_EQ(x.depth(), b.depth() + 1);
}

// Effects: a run at once, one run per wave that changes what they read, inputs found afresh,
// nothing after their destruction.
TEST_F(WaveTest, AnEffectRunsAtOnceThenOncePerWaveThatChangesWhatItRead)
{
    Value<bool> useA(true);
    Value<int> a(1), b(2);
    std::vector<int> saw;
    auto effect = std::make_unique<Effect>([&] { saw.push_back(useA.get() ? a.get() : b.get()); });
    EXPECT_EQ(saw, std::vector<int>{1});

    b.set(20);  // not read
    inOneWave([&] {
        a.set(10);
        a.set(11);
    });
    EXPECT_EQ(saw, (std::vector<int>{1, 11}));
    useA.set(false);
    a.set(12);  // no longer read
    b.set(21);
    EXPECT_EQ(saw, (std::vector<int>{1, 11, 20, 21}));

    effect.reset();
    b.set(22);
    EXPECT_EQ(saw.size(), 4u);
}

// An effect that throws lets the exception out of what started the wave, and runs again at
// the next change of what it read.
TEST_F(WaveTest, AnEffectThatThrowsIsTriedAgainAtTheNextChange)
{
    Value<int> v(1);
    int runs = 0;
    Effect effect([&] {
        ++runs;
        if (v.get() < 0)
            throw std::domain_error("negative");
    });
    EXPECT_THROW(v.set(-1), std::domain_error);
    v.set(2);
    EXPECT_EQ(runs, 3);
    EXPECT_THROW(Effect([] { throw std::runtime_error("at once"); }), std::runtime_error);
}

// Destroying an input is a change: what was computed from it is out of date, and its
// observers are told in that wave.
TEST_F(WaveTest, DestroyingAnInputIsAChange)
{
    std::vector<std::unique_ptr<Value<int>>> row;
    for (int i = 1; i <= 3; ++i)
        row.push_back(std::make_unique<Value<int>>(i));
    Computed<int> sum([&] {
        int total = 0;
        for (const auto& cell : row)
            if (cell)
                total += cell->get();
        return total;
    });
    std::vector<int> told;
    FunctionObserver show({sum}, [&] { told.push_back(sum.get()); });
    EXPECT_EQ(sum.get(), 6);
    row[1].reset();
    EXPECT_EQ(sum.get(), 4);
    EXPECT_EQ(told, std::vector<int>{4});
}

// A function destroys a node that the read in progress is bringing up to date: the walk leaves
// it, and nothing touches it afterwards (AddressSanitizer sees to that).
TEST_F(WaveTest, ANodeDestroyedWhileAReadBringsItUpToDateIsLeftAlone)
{
    for (const bool throughObserver : {false, true}) {
        SCOPED_TRACE(throughObserver ? "through an observer" : "directly");
        Value<int> v(1);
        Value<int> trigger(0);
        std::unique_ptr<Computed<int>> c2;
        std::unique_ptr<FunctionObserver> killer;
        Computed<int> c1([&] {
            const int value = v.get();
            if (value == 2) {
                if (throughObserver)
                    trigger.set(1);  // the observer runs once the outermost read returns
                else
                    c2.reset();
            }
            return value;
        });
        c2 = std::make_unique<Computed<int>>([&] { return c1.get() + 1; });
        Computed<int> c3([&] { return c2 ? c2->get() + 1 : -1; });
        if (throughObserver)
            killer = std::make_unique<FunctionObserver>(
                std::initializer_list<FunctionObserver::Source>{trigger}, [&] { c2.reset(); });
        EXPECT_EQ(c3.get(), 3);
        v.set(2);
        const int read = c3.get();
        if (throughObserver) {
            EXPECT_EQ(read, 4);  // c2 went after the read
            EXPECT_FALSE(c2);
            EXPECT_EQ(c3.get(), -1);  // and that was a change
        } else {
            EXPECT_EQ(read, -1);
        }
    }
}

// A function that sets a value starts no wave while a read is in progress: an observer that
// reads the value being read finds no cycle.
TEST_F(WaveTest, AWaveStartedInsideAReadWaitsForTheReadToReturn)
{
    Value<int> v(1), log(0);
    Computed<int> c([&] {
        const int value = v.get();
        log.set(value);
        return value * 2;
    });
    std::vector<int> seen;
    FunctionObserver watcher({log}, [&] { seen.push_back(c.get()); });
    EXPECT_EQ(c.get(), 2);
    EXPECT_EQ(seen, std::vector<int>{2});
    v.set(5);
    EXPECT_EQ(c.get(), 10);
    EXPECT_EQ(seen, (std::vector<int>{2, 10}));
}

// Moves keep every link: what depended on the old object depends on the new one, in both
// directions, and the object moved from is empty.
TEST_F(WaveTest, MovesKeepEveryLink)
{
    std::vector<Value<double>> cells;
    for (int i = 0; i < 4; ++i)
        cells.emplace_back(i);
    Computed<double> sum([&] {
        double total = 0;
        for (const auto& cell : cells)
            total += cell.get();
        return total;
    });
    std::vector<double> seen;
    Effect show([&] { seen.push_back(sum.get()); });
    for (int i = 4; i < 40; ++i)
        cells.emplace_back(i);  // moves the cells read so far, more than once
    cells[2].set(100);          // a moved cell still tells the sum
    EXPECT_EQ(sum.get(), 878.0);
    EXPECT_EQ(seen.back(), 878.0);

    // Computed values and effects in vectors, read through them.
    std::vector<Computed<double>> doubled;
    for (std::size_t i = 0; i < 3; ++i)
        doubled.emplace_back([&cells, i] { return cells[i].get() * 2; });
    std::vector<Effect> effects;
    std::vector<double> effectSaw;
    for (std::size_t i = 0; i < 3; ++i)
        effects.emplace_back([&doubled, &effectSaw, i] { effectSaw.push_back(doubled[i].get()); });
    doubled.reserve(100);
    effects.reserve(100);
    effectSaw.clear();
    cells[1].set(7);
    EXPECT_EQ(effectSaw, std::vector<double>{14.0});
    effects.clear();  // they read doubled[0], which is about to be moved from
    Computed<double> taken(std::move(doubled[0]));
    EXPECT_THROW(doubled[0].get(), std::logic_error);
    EXPECT_EQ(taken.get(), 0.0);
    cells[0].set(5);
    EXPECT_EQ(taken.get(), 10.0);

    // A value moved to another object takes its dependents along; one moved onto is a change.
    Value<int> a(1), b(7);
    int runs = 0;
    Computed<int> twice([&] {
        ++runs;
        return a.get() * 2;
    });
    EXPECT_EQ(twice.get(), 2);
    Value<int> other(std::move(a));
    other.set(3);               // twice depended on the object now named `other`
    EXPECT_EQ(twice.get(), 2);  // and its function reads `a` again
    EXPECT_EQ(runs, 2);
    a = std::move(b);
    EXPECT_EQ(twice.get(), 14);
    EXPECT_EQ(runs, 3);
}

// A classic observer at a depth between typed nodes is served in depth order with them.
TEST_F(WaveTest, TypedAndClassicObserversAreServedInDepthOrder)
{
    Value<int> v(1);
    Computed<int> c1([&] { return v.get() + 1; });
    Computed<int> c2([&] { return c1.get() + 1; });
    std::vector<std::string> order;
    FunctionObserver onV({v}, [&] { order.push_back("v observer"); });
    FunctionObserver onC2({c2}, [&] { order.push_back("c2 observer"); });
    Effect deep([&] {
        c2.get();
        order.push_back("effect");
    });
    Effect shallow([&] {
        v.get();
        order.push_back("shallow effect");
    });
    order.clear();
    v.set(2);
    // (At one depth the typed nodes go first.)
    EXPECT_EQ(order,
              (std::vector<std::string>{"shallow effect", "v observer", "effect", "c2 observer"}));
}

// A long queue, its nodes marked far from depth order, is still served shallowest first, and
// each node once.
TEST_F(WaveTest, ALongQueueIsServedInDepthOrder)
{
    constexpr int kChain = 40;
    constexpr int kEffects = 300;
    Value<int> v(0);
    // Two chains over v: the marking goes down one, then down the other.
    std::vector<std::unique_ptr<Computed<int>>> chains[2];
    for (auto& chain : chains) {
        for (int i = 0; i < kChain; ++i) {
            const Computed<int>* before = i ? chain.back().get() : nullptr;
            chain.push_back(std::make_unique<Computed<int>>(
                [&v, before] { return (before ? before->get() : v.get()) + 1; }));
        }
    }
    std::vector<std::uint32_t> served;
    std::vector<std::unique_ptr<Effect>> effects;
    for (int i = 0; i < kEffects; ++i) {
        const Computed<int>& input = *chains[i % 2][static_cast<std::size_t>((i * 37) % kChain)];
        effects.push_back(std::make_unique<Effect>([&served, &input, &effects, i] {
            input.get();
            if (effects.size() == kEffects)
                served.push_back(effects[static_cast<std::size_t>(i)]->depth());
        }));
    }
    v.set(1);
    ASSERT_EQ(served.size(), static_cast<std::size_t>(kEffects));
    EXPECT_TRUE(std::is_sorted(served.begin(), served.end()));
    EXPECT_EQ(served.front(), 2u);
    EXPECT_EQ(served.back(), static_cast<std::uint32_t>(kChain + 1));
}

}  // namespace

namespace {

// A batch as a guard: one wave for what is set inside, nested guards one wave for all, an
// exception inside leaves no block and loses nothing, end() lets an update's exception out.
TEST_F(BatchTest, MakesOneWaveAndLosesNothingOnAnException)
{
    Value<int> a(1), b(2);
    std::vector<int> seen;
    Effect show([&] { seen.push_back(a.get() + b.get()); });
    {
        orv::Batch outer;
        a.set(10);
        {
            orv::Batch inner;
            b.set(20);
        }
        EXPECT_EQ(seen, std::vector<int>{3});
    }
    EXPECT_EQ(seen, (std::vector<int>{3, 30}));

    try {
        orv::Batch batch;
        a.set(100);
        throw std::runtime_error("inside");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(seen.size(), 2u);  // nothing delivered during the unwinding...
    EXPECT_THROW(Notifier::unblockNotifications(), std::logic_error);  // ... and no block left
    b.set(200);  // the next wave serves what was gathered too, once
    EXPECT_EQ(seen, (std::vector<int>{3, 30, 300}));

    Effect strict([&] {
        if (a.get() < 0)
            throw std::domain_error("negative");
    });
    orv::Batch batch;
    a.set(-1);
    EXPECT_THROW(batch.end(), std::domain_error);
    EXPECT_THROW(Notifier::unblockNotifications(), std::logic_error);
    batch.end();  // once only
}

}  // namespace

namespace {

// A value whose NaN equals NaN: setting NaN again is no change.
struct NanAware {
    bool operator()(double a, double b) const noexcept { return a == b || (a != a && b != b); }
};

// Equality per value: the default (operator==), one given with the type, and every set a
// change; the same for what a computed value's function returns.
TEST_F(EqualityTest, EachValueSaysWhatUnchangedMeans)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Value<double> plain(nan);
    Value<double, NanAware> aware(nan);
    Value<double, orv::AlwaysChanged> always(1.0);
    int plainRuns = 0, awareRuns = 0, alwaysRuns = 0;
    Effect onPlain([&] {
        static_cast<void>(plain.get());
        ++plainRuns;
    });
    Effect onAware([&] {
        static_cast<void>(aware.get());
        ++awareRuns;
    });
    Effect onAlways([&] {
        static_cast<void>(always.get());
        ++alwaysRuns;
    });
    plain.set(nan);
    aware.set(nan);
    always.set(1.0);
    EXPECT_EQ(plainRuns, 2);   // NaN differs from NaN by operator==
    EXPECT_EQ(awareRuns, 1);   // not for this value
    EXPECT_EQ(alwaysRuns, 2);  // and every set is a change here

    Value<int> source(1);
    Computed<double, NanAware> parsed([&] { return source.get() > 0 ? nan : 0.0; });
    int below = 0;
    Effect onParsed([&] {
        static_cast<void>(parsed.get());
        ++below;
    });
    source.set(2);  // NaN again: the wave stops at `parsed`
    EXPECT_EQ(below, 1);
    source.set(-1);
    EXPECT_EQ(below, 2);
}

}  // namespace

namespace {

// An effect that changes what it read on every run never settles: the wave stops with an
// error instead of running for ever, and the next change runs it again.
TEST_F(WaveTest, AnEffectThatNeverSettlesStopsTheWave)
{
    Value<int> counter(0);
    int runs = 0;
    std::unique_ptr<Effect> bump;
    EXPECT_THROW(bump = std::make_unique<Effect>([&] {
                     ++runs;
                     counter.set(counter.get() + 1);
                 }),
                 std::logic_error);
    EXPECT_GT(runs, 1000);
    Value<int> other(0);  // waves go on afterwards
    int calmRuns = 0;
    Effect calm([&] {
        other.get();
        ++calmRuns;
    });
    other.set(1);
    EXPECT_EQ(calmRuns, 2);
}

}  // namespace

namespace {

// A cell that holds a number now and a formula later, and a number again: its observers stay
// attached and see each change once; a formula that would read the cell itself is refused,
// with the cell as it was.
TEST_F(CellTest, AFormulaIsSetReplacedAndRemovedWithItsObserversAttached)
{
    Value<int> a(2), b(3);
    Computed<int> cell([] { return 0; });
    Computed<int> doubled([&] { return cell.get() * 2; });
    std::vector<int> told;
    FunctionObserver watch({cell}, [&] { told.push_back(cell.get()); });
    std::vector<int> effectSaw;
    Effect show([&] { effectSaw.push_back(doubled.get()); });

    cell.setValue(7);
    cell.setFunction([&] { return a.get() + b.get(); });
    a.set(10);          // the formula's inputs are the cell's now
    cell.setValue(13);  // a number again, equal to what the formula gave: no change
    a.set(20);          // no longer an input
    EXPECT_EQ(told, (std::vector<int>{7, 5, 13}));
    EXPECT_EQ(effectSaw, (std::vector<int>{0, 14, 10, 26}));

    // Refused: the formula would read the cell, directly or through another value.
    EXPECT_THROW(cell.setFunction([&] { return cell.get() + 1; }), std::logic_error);
    EXPECT_THROW(cell.setFunction([&] { return doubled.get() + 1; }), std::logic_error);
    EXPECT_EQ(cell.get(), 13);
    EXPECT_EQ(doubled.get(), 26);
    b.set(4);  // still not an input
    EXPECT_EQ(told.size(), 3u);
    EXPECT_EQ(effectSaw.size(), 4u);  // what the refused formulas reached saw no change

    // A formula that throws is kept; the readers find out, and it mends with its input.
    Value<bool> broken(true);
    EXPECT_THROW(cell.setFunction([&]() -> int {
        if (broken.get())
            throw std::runtime_error("no value");
        return 1;
    }),
                 std::runtime_error);
    EXPECT_THROW(cell.get(), std::runtime_error);
    told.clear();
    effectSaw.clear();
    broken.set(false);
    EXPECT_EQ(cell.get(), 1);
    EXPECT_EQ(told, std::vector<int>{1});
    EXPECT_EQ(effectSaw, std::vector<int>{2});
}

// A formula that throws at once is news for the observers of the cell, in that same call; one
// that gives the value the cell holds is none.
TEST_F(CellTest, ANewFormulaIsNewsForTheObserversThenIfItChangesTheCell)
{
    Value<bool> broken(true);
    Computed<int> cell([] { return 0; });
    int told = 0;
    FunctionObserver watch({cell}, [&] { ++told; });
    std::vector<std::string> effectSaw;
    Effect show([&] {
        try {
            effectSaw.push_back(std::to_string(cell.get()));
        } catch (const std::runtime_error&) {
            effectSaw.push_back("error");
        }
    });
    EXPECT_THROW(cell.setFunction([&]() -> int {
        if (broken.get())
            throw std::runtime_error("no value");
        return 1;
    }),
                 std::runtime_error);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(effectSaw, (std::vector<std::string>{"0", "error"}));
    broken.set(false);
    EXPECT_EQ(told, 2);
    EXPECT_EQ(effectSaw, (std::vector<std::string>{"0", "error", "1"}));

    // A formula that gives the value the cell holds is no change: nothing that reads or
    // observes the cell runs.
    cell.setFunction([] { return 1; });
    EXPECT_EQ(told, 2);
    EXPECT_EQ(effectSaw.size(), 3u);
}

}  // namespace

namespace {

// The functions that a value's destruction runs may still read it (here through a pointer
// not yet cleared): they get what it holds, and it is not linked to them again, so nothing
// refers to it once it is gone (AddressSanitizer sees to that).
TEST_F(WaveTest, AValueReadWhileItIsDestroyedIsNotLinkedAgain)
{
    auto* input = new Value<int>(5);
    Computed<int> twice([&] { return input->get() * 2; });
    std::vector<int> seen;
    FunctionObserver show({twice}, [&] { seen.push_back(twice.get()); });
    EXPECT_EQ(twice.get(), 10);
    delete input;  // twice runs in this wave, reading the value that is going: still 10
    input = nullptr;
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(twice.get(), 10);  // it reads nothing now
}

}  // namespace
