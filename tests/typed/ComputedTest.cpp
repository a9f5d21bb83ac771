#include <orv/Computed.h>
#include <orv/FunctionObserver.h>
#include <orv/GraphWriter.h>
#include <orv/Notifier.h>
#include <orv/Value.h>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using ValueTest = orvtest::TypedTest;
using ComputedTest = orvtest::TypedTest;

using orv::Computed;
using orv::FunctionObserver;
using orv::Notifier;
using orv::Value;

// A computed value that counts the runs of its function.
template <class T>
struct Counted {
    template <class Function>
    explicit Counted(Function f)
            : value([this, f] {
                  ++runs;
                  return f();
              })
    {}
    int runs = 0;
    Computed<T> value;
};

static_assert(!std::is_constructible_v<Computed<int>, int>);
static_assert(!std::is_constructible_v<Computed<int>, std::string (*)()>);
static_assert(!std::is_copy_constructible_v<Computed<int>>);
static_assert(!std::is_copy_constructible_v<Value<int>>);

// A type without operator==: every set is a change.
struct Opaque {
    int n;
};

TEST_F(ValueTest, PostsOnlyWhenTheValueChangesAndASectionMakesOneWave)
{
    Value<int> a(1);
    Value<Opaque> opaque(Opaque{1});
    int waves = 0;
    int opaqueWaves = 0;
    FunctionObserver count({a}, [&] { ++waves; });
    FunctionObserver countOpaque({opaque}, [&] { ++opaqueWaves; });

    a.set(1);
    EXPECT_EQ(waves, 0);
    a.set(2);
    EXPECT_EQ(waves, 1);
    EXPECT_EQ(a.get(), 2);
    opaque.set(Opaque{1});
    EXPECT_EQ(opaqueWaves, 1);

    Notifier::blockNotifications();
    a.set(3);
    a.set(4);
    a.set(5);
    EXPECT_EQ(waves, 1);
    Notifier::unblockNotifications();
    EXPECT_EQ(waves, 2);
    EXPECT_EQ(a.peek(), 5);
}

// a feeds b and c, which both feed d; the observer of d prints every value it sees.
struct Diamond {
    Value<int> a{1};
    Counted<int> b{[this] { return a.get() + 1; }};
    Counted<int> c{[this] { return a.get() * 10; }};
    Counted<int> d{[this] { return b.value.get() + c.value.get(); }};
};

TEST_F(ComputedTest, IsGlitchFreeAndRunsOncePerWaveOnlyWhenRead)
{
    Diamond g;
    EXPECT_EQ(g.d.runs, 0);  // nothing reads it yet
    std::vector<int> seen;
    auto show = std::make_unique<FunctionObserver>(
        std::initializer_list<FunctionObserver::Source>{g.d.value},
        [&] { seen.push_back(g.d.value.get()); });
    // Served before d is told: it still reads d as the new a gives it.
    std::vector<int> early;
    auto before =
        std::make_unique<FunctionObserver>(std::initializer_list<FunctionObserver::Source>{g.a},
                                           [&] { early.push_back(g.d.value.get()); });
    EXPECT_EQ(g.d.value.get(), 12);
    EXPECT_EQ(g.d.runs, 1);

    g.a.set(2);
    EXPECT_EQ(seen, std::vector<int>{23});
    EXPECT_EQ(early, std::vector<int>{23});
    EXPECT_EQ(g.b.runs, 2);
    EXPECT_EQ(g.c.runs, 2);
    EXPECT_EQ(g.d.runs, 2);
    EXPECT_EQ(g.d.value.get(), 23);
    EXPECT_EQ(g.d.runs, 2);

    // Read inside a blocked section: up to date at once, and not run again by the wave.
    Notifier::blockNotifications();
    g.a.set(3);
    g.a.set(4);
    EXPECT_EQ(g.d.value.get(), 45);
    Notifier::unblockNotifications();
    EXPECT_EQ(seen, (std::vector<int>{23, 45}));
    EXPECT_EQ(g.d.runs, 3);
    EXPECT_EQ(g.b.runs, 3);

    // A change nothing reads runs nothing.
    show.reset();
    before.reset();
    g.a.set(5);
    g.a.set(6);
    EXPECT_EQ(g.d.runs, 3);
    EXPECT_EQ(g.d.value.get(), 67);
    EXPECT_EQ(g.d.runs, 4);
    EXPECT_EQ(g.b.runs, 4);
}

TEST_F(ComputedTest, AValueThatComesOutTheSameStopsTheWaveBelowIt)
{
    Value<int> a(1);
    Counted<int> parity([&] { return a.get() % 2; });
    Counted<int> below([&] { return parity.value.get() * 100; });
    EXPECT_EQ(below.value.get(), 100);
    a.set(3);
    EXPECT_EQ(below.value.get(), 100);
    EXPECT_EQ(parity.runs, 2);
    EXPECT_EQ(below.runs, 1);
    a.set(4);
    EXPECT_EQ(below.value.get(), 0);
    EXPECT_EQ(below.runs, 2);
}

TEST_F(ComputedTest, FindsItsInputsAfreshAtEveryRun)
{
    Value<bool> useLeft(true);
    Value<int> left(1);
    Value<int> right(2);
    Value<int> unrelated(0);
    Counted<int> pick([&] {
        const int shown = useLeft.get() ? left.get() : right.get();
        return shown + orv::untracked([&] { return unrelated.get(); });
    });
    Counted<int> peeker([&] { return left.get() + right.peek(); });

    EXPECT_EQ(pick.value.get(), 1);
    right.set(20);  // not an input while the left branch is taken
    unrelated.set(5);
    EXPECT_EQ(pick.value.get(), 1);
    EXPECT_EQ(pick.runs, 1);

    useLeft.set(false);
    EXPECT_EQ(pick.value.get(), 25);
    EXPECT_EQ(pick.runs, 2);
    left.set(10);  // dropped: the left branch is not taken now
    EXPECT_EQ(pick.value.get(), 25);
    EXPECT_EQ(pick.runs, 2);
    right.set(30);
    EXPECT_EQ(pick.value.get(), 35);
    EXPECT_EQ(pick.runs, 3);

    EXPECT_EQ(peeker.value.get(), 40);
    right.set(31);  // read by peek(): not an input
    EXPECT_EQ(peeker.value.get(), 40);
    left.set(11);
    EXPECT_EQ(peeker.value.get(), 42);
    EXPECT_EQ(peeker.runs, 2);
}

// A branch that the guard before it no longer takes is not brought up to date, even when
// the wave that turns the guard also breaks what the branch reads; nor after a run that
// failed once the guard had turned.
TEST_F(ComputedTest, AGuardedBranchIsNotBroughtUpToDateOnceTheGuardTurns)
{
    const std::vector<int> items{5};
    Value<bool> useItem(true);
    Value<int> index(0);
    Value<int> divisor(1);
    Counted<int> item([&] { return items.at(static_cast<std::size_t>(index.get())); });
    Counted<int> other([&] {
        if (divisor.get() == 0)
            throw std::domain_error("no divisor");
        return 100 / divisor.get();
    });
    Computed<int> shown([&] { return useItem.get() ? item.value.get() : other.value.get(); });
    EXPECT_EQ(shown.get(), 5);

    Notifier::blockNotifications();
    useItem.set(false);
    index.set(3);  // out of range for the item
    Notifier::unblockNotifications();
    EXPECT_EQ(shown.get(), 100);
    EXPECT_EQ(item.runs, 1);

    index.set(0);
    useItem.set(true);
    EXPECT_EQ(shown.get(), 5);
    Notifier::blockNotifications();
    useItem.set(false);
    divisor.set(0);
    Notifier::unblockNotifications();
    EXPECT_THROW(shown.get(), std::domain_error);  // read the guard, then failed on the other
    Notifier::blockNotifications();
    divisor.set(4);
    index.set(3);
    Notifier::unblockNotifications();
    EXPECT_EQ(shown.get(), 25);
    EXPECT_EQ(item.runs, 2);
}
TEST_F(ComputedTest, AValueThatDependsOnItselfIsRefused)
{
    Value<bool> closeLoop(false);
    std::unique_ptr<Computed<int>> self;
    self = std::make_unique<Computed<int>>([&] { return self->get() + 1; });
    // x reads y; y reads x only when closeLoop is set.
    std::unique_ptr<Computed<int>> x;
    Computed<int> y([&] { return closeLoop.get() ? x->get() : 1; });
    x = std::make_unique<Computed<int>>([&] { return y.get() + 1; });
    Computed<int> z([&] { return closeLoop.get() ? x->get() : 0; });

    const std::vector<std::function<void()>> reads = {
        [&] { self->get(); },
        [&] {
            EXPECT_EQ(x->get(), 2);
            closeLoop.set(true);
            x->get();  // x, then y, which reads x again
        },
        [&] { y.get(); },  // y, then x, which is up to date... but through y itself
        [&] { z.peek(); },
    };
    for (std::size_t i = 0; i < reads.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "read " << i);
        orvtest::expectThrows<std::logic_error>(
            reads[i], "Computed::get: the value depends on itself", orvtest::Derived::Accepted);
    }
    closeLoop.set(false);  // the loop is open again: everything reads
    EXPECT_EQ(x->get(), 2);
    EXPECT_EQ(y.get(), 1);
    EXPECT_EQ(z.get(), 0);
    x.reset();  // before y, which it observes... and y no longer reads x
}

TEST_F(ComputedTest, AnExceptionReachesTheReaderAndTheNextReadTriesAgain)
{
    Value<int> a(1);
    bool fail = false;
    Counted<int> risky([&] {
        const int v = a.get();
        if (fail)
            throw std::runtime_error("no value");
        return v;
    });
    Counted<int> below([&] { return risky.value.get() * 2; });
    std::vector<int> seen;
    auto show = std::make_unique<FunctionObserver>(
        std::initializer_list<FunctionObserver::Source>{below.value},
        [&] { seen.push_back(below.value.get()); });
    EXPECT_EQ(below.value.get(), 2);

    // The value below runs in each read that fails, and its read of risky throws there;
    // risky runs once per read.
    fail = true;
    EXPECT_THROW(a.set(5), std::runtime_error);  // the observer's read fails
    EXPECT_THROW(below.value.get(), std::runtime_error);
    EXPECT_EQ(risky.runs, 3);
    EXPECT_EQ(below.runs, 3);
    fail = false;
    EXPECT_EQ(below.value.get(), 10);
    EXPECT_EQ(risky.runs, 4);
    EXPECT_EQ(below.runs, 4);
    EXPECT_TRUE(seen.empty());
    show.reset();

    // A function that catches the failure of an input still depends on it, and catches it
    // whether it read the input before or not.
    fail = true;
    Counted<int> guarded([&] {
        try {
            return risky.value.get();
        } catch (const std::runtime_error&) {
            return -1;
        }
    });
    a.set(6);
    EXPECT_EQ(guarded.value.get(), -1);
    fail = false;
    a.set(7);
    EXPECT_EQ(guarded.value.get(), 7);
    fail = true;
    a.set(8);
    EXPECT_EQ(guarded.value.get(), -1);
    EXPECT_EQ(guarded.runs, 3);
    EXPECT_EQ(risky.runs, 7);
}

// A chain of values that fail: each runs once per read, and the failure reaches the end.
TEST_F(ComputedTest, AFailureGoesDownAChainWithEachLinkRunOnce)
{
    Value<int> head(1);
    std::vector<std::unique_ptr<Counted<int>>> links;
    for (int i = 0; i < 50; ++i) {
        const Counted<int>* before = links.empty() ? nullptr : links.back().get();
        links.push_back(std::make_unique<Counted<int>>([&head, before] {
            const int v = before ? before->value.get() : head.get();
            if (v < 0)
                throw std::domain_error("negative");
            return v + 1;
        }));
    }
    EXPECT_EQ(links.back()->value.get(), 51);
    head.set(-1);
    EXPECT_THROW(links.back()->value.get(), std::domain_error);
    for (const auto& link : links)
        EXPECT_EQ(link->runs, 2);
    head.set(2);
    EXPECT_EQ(links.back()->value.get(), 52);
    while (!links.empty())
        links.pop_back();
}

// A function that catches the failure of an input, mends what the input reads and reads it
// again: the input runs again with what it reads now, in the same read.
TEST_F(ComputedTest, AFailedInputWhoseInputIsSetOnTheWayRunsAgainInTheSameRead)
{
    Value<int> divisor(0);
    Counted<int> ratio([&] {
        const int d = divisor.get();
        if (d == 0)
            throw std::domain_error("no divisor");
        return 100 / d;
    });
    Computed<int> mended([&] {
        try {
            return ratio.value.get();
        } catch (const std::domain_error&) {
            divisor.set(4);
            return ratio.value.get();
        }
    });
    EXPECT_EQ(mended.get(), 25);
    EXPECT_EQ(ratio.runs, 2);
    EXPECT_EQ(ratio.value.get(), 25);
    EXPECT_EQ(ratio.runs, 2);
}

// A function that sets a value while a read brings a computed value up to date: the value below
// it, which had already compared that value, compares it again (here a parse that flags bad
// text, and a label that shows the flag and the parsed number, whatever the parse gives).
TEST_F(ComputedTest, AValueSetByAFunctionOnTheWayIsSeenByWhatReadItBefore)
{
    for (const bool blocked : {false, true}) {
        SCOPED_TRACE(blocked ? "in a blocked section" : "delivered at once");
        Value<int> text(5);
        Value<bool> bad(false);
        Counted<int> parsed([&] {
            bad.set(text.get() < 0);
            return std::max(text.get(), 0);
        });
        Counted<int> label([&] { return (bad.get() ? 1000 : 0) + parsed.value.get(); });
        EXPECT_EQ(label.value.get(), 5);
        text.set(0);
        EXPECT_EQ(label.value.get(), 0);
        if (blocked)
            Notifier::blockNotifications();
        text.set(-3);  // parses to 0 again, and flags the text
        EXPECT_EQ(label.value.get(), 1000);
        if (blocked)
            Notifier::unblockNotifications();
        EXPECT_EQ(label.value.get(), 1000);
        EXPECT_EQ(parsed.runs, 3);
        EXPECT_EQ(label.runs, 3);
    }
}

// A function that sets a value while its reader runs for the first time, the reader having
// read that value or something computed from it: the reader is out of date at once, and its
// next read gives what its function gives now (the read in progress keeps what its run gave).
TEST_F(ComputedTest, AValueSetWhileItsReaderGathersItsInputsMakesTheReaderOutOfDate)
{
    for (const int levels : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << levels << " computed values between");
        Value<int> text(-3);
        Value<bool> bad(false);
        Computed<bool> once([&] { return bad.get(); });
        Computed<bool> twice([&] { return once.get(); });
        const auto flagged = [&] {
            return levels == 0 ? bad.get() : levels == 1 ? once.get() : twice.get();
        };
        Computed<int> parsed([&] {
            bad.set(text.get() < 0);
            return std::max(text.get(), 0);
        });
        Computed<int> label([&] { return (flagged() ? 1000 : 0) + parsed.get(); });
        label.get();  // the run in which `bad` turns
        EXPECT_EQ(label.get(), 1000);
        text.set(4);
        label.get();
        EXPECT_EQ(label.get(), 4);
        text.set(-1);
        label.get();
        EXPECT_EQ(label.get(), 1000);
    }
}

// Runs nested deeper than a walk stops at the first changed input: a value reached there
// whose last run read the reader, in a branch that its guard no longer takes, runs without
// that branch, and no cycle is reported.
TEST_F(ComputedTest, ABranchNoLongerTakenDeepInNestedRunsIsNoCycle)
{
    constexpr int kLinks = 300;
    Value<int> rate(1);
    Value<bool> useSide(false);
    Value<bool> guard(true);
    std::unique_ptr<Computed<int>> side;
    std::vector<std::unique_ptr<Computed<int>>> chain;
    for (int i = 0; i < kLinks; ++i) {
        const Computed<int>* before = chain.empty() ? nullptr : chain.back().get();
        chain.push_back(std::make_unique<Computed<int>>([&, before] {
            const int r = rate.get();
            if (before)
                return r + before->get();
            return r + (useSide.get() ? side->get() : 0);
        }));
    }
    const Computed<int>& end = *chain.back();
    side = std::make_unique<Computed<int>>([&] { return guard.get() ? end.get() : 0; });
    EXPECT_EQ(side->get(), kLinks);

    // Every link runs nested in the one above; the first reads the side value, whose last
    // run read the end of the chain.
    guard.set(false);
    useSide.set(true);
    rate.set(2);
    EXPECT_EQ(end.get(), 2 * kLinks);
    EXPECT_EQ(side->get(), 0);
    // The branch taken again closes a loop, which is reported there too.
    guard.set(true);
    EXPECT_THROW(end.get(), std::logic_error);
    guard.set(false);
    EXPECT_EQ(end.get(), 2 * kLinks);
    side.reset();
    while (!chain.empty())
        chain.pop_back();
}

TEST_F(ComputedTest, HoldsFunctionsSmallAndLargeAndMoveOnly)
{
    Value<int> a(2);
    auto owned = std::make_unique<int>(10);
    Computed<int> moveOnly([&a, owned = std::move(owned)] { return a.get() * *owned; });
    const std::vector<int> table(100, 1);
    std::shared_ptr<int> tracker = std::make_shared<int>(3);
    std::weak_ptr<int> watch = tracker;
    auto large = std::make_unique<Computed<std::size_t>>(
        [&a, table, tracker = std::move(tracker), padding = std::string(64, 'x')] {
            return table.size() + static_cast<std::size_t>(a.get() + *tracker) + padding.size();
        });
    EXPECT_EQ(moveOnly.get(), 20);
    EXPECT_EQ(large->get(), 169u);
    a.set(3);
    EXPECT_EQ(moveOnly.get(), 30);
    EXPECT_EQ(large->get(), 170u);
    EXPECT_FALSE(watch.expired());
    large.reset();
    EXPECT_TRUE(watch.expired()) << "the function goes with its computed value";
}

// Computed values over computed values are not told of a change (they check when read);
// every observer of another kind still is, however far down, whenever it was attached.
TEST_F(ComputedTest, EveryObserverOfAComputedValueIsToldHoweverDeepAndWhenever)
{
    Value<int> a(1);
    Computed<int> b([&] { return a.get() + 1; });
    Computed<int> c([&] { return b.get() + 1; });
    Computed<int> d([&] { return c.get() + 1; });
    EXPECT_EQ(d.get(), 4);
    a.set(2);  // nothing observes d yet: b alone is told

    std::vector<int> seen;
    auto late = std::make_unique<FunctionObserver>(
        std::initializer_list<FunctionObserver::Source>{d}, [&] { seen.push_back(d.get()); });
    a.set(3);
    EXPECT_EQ(seen, std::vector<int>{6});

    // An observer of the library's own kind, attached through addObserver().
    struct Count : orv::Observer {
        int updates = 0;
        void update() override { ++updates; }
    } counter;
    c.addObserver(counter);
    a.set(4);
    EXPECT_EQ(seen, (std::vector<int>{6, 7}));
    EXPECT_EQ(counter.updates, 1);
    late.reset();
    a.set(5);
    EXPECT_EQ(counter.updates, 2);
    c.removeObserver(counter);
    EXPECT_EQ(d.get(), 8);
}

// An observer attached to a computed value that nothing has read yet is served from the first
// change on, also when the function throws as it is attached.
TEST_F(ComputedTest, AnObserverOfAValueNeverReadOrOutOfDateIsServedFromTheFirstChange)
{
    Value<double> price(10.0);
    Value<int> quantity(3);
    Computed<double> total([&] { return price.get() * quantity.get(); });
    std::vector<double> seen;
    FunctionObserver show({total}, [&] { seen.push_back(total.get()); });
    price.set(12.0);
    EXPECT_EQ(seen, std::vector<double>{36.0});
    Notifier::blockNotifications();
    price.set(20.0);
    quantity.set(5);
    Notifier::unblockNotifications();
    EXPECT_EQ(seen, (std::vector<double>{36.0, 100.0}));

    Value<int> divisor(0);
    Computed<int> ratio([&] {
        if (divisor.get() == 0)
            throw std::domain_error("no divisor");
        return 100 / divisor.get();
    });
    struct Count : orv::Observer {
        int updates = 0;
        void update() override { ++updates; }
    } counter;
    EXPECT_NO_THROW(ratio.addObserver(counter));
    divisor.set(4);
    EXPECT_EQ(counter.updates, 1);
    EXPECT_EQ(ratio.get(), 25);
    ratio.removeObserver(counter);

    // Out of date when observed: the inputs of its last run are no longer those it reads.
    Value<bool> useLeft(true);
    Value<int> left(1);
    Value<int> right(2);
    Computed<int> chosen([&] { return useLeft.get() ? left.get() : right.get(); });
    EXPECT_EQ(chosen.get(), 1);
    useLeft.set(false);
    std::vector<int> chosenSeen;
    FunctionObserver showChosen({chosen}, [&] { chosenSeen.push_back(chosen.get()); });
    right.set(20);
    EXPECT_EQ(chosenSeen, std::vector<int>{20});
}

// The function destroys the input it read last, then reads one it never read before: the
// destroyed input is dropped and the new one taken, and nothing of the destroyed one is
// touched.
TEST_F(ComputedTest, AnInputDestroyedWhileTheFunctionRunsIsDropped)
{
    auto last = std::make_unique<Value<int>>(1);
    Value<int> a(2);
    Value<bool> drop(false);
    Value<int> extra(3);
    Computed<int> c([&] {
        int sum = a.get();
        const bool dropping = drop.get();
        if (last)
            sum += last->get();
        if (dropping && last) {
            last.reset();
            sum += extra.get();
        }
        return sum;
    });
    EXPECT_EQ(c.get(), 3);
    drop.set(true);
    EXPECT_EQ(c.get(), 6);
    extra.set(30);  // an input of the last run, which the next one no longer reads
    EXPECT_EQ(c.get(), 2);
    a.set(5);
    EXPECT_EQ(c.get(), 5);
}

// The function leaves its last inputs (it reads a new one), and then reads and destroys one of
// them, itself or from an untracked section: the destroyed input is not taken among the new
// inputs, and nothing of it is touched.
TEST_F(ComputedTest, AnInputDestroyedAfterTheRunLeftItsLastInputsIsDropped)
{
    for (const bool inSection : {false, true}) {
        SCOPED_TRACE(inSection ? "destroyed in an untracked section" : "destroyed by the function");
        auto last = std::make_unique<Value<int>>(1);
        Value<int> a(2);
        Value<bool> drop(false);
        Value<int> extra(3);
        Computed<int> c([&] {
            int sum = a.get();
            if (drop.get()) {
                sum += extra.get();  // not an input before: from here on the inputs are new
                if (last) {
                    sum += last->get();
                    if (inSection)
                        orv::untracked([&] { last.reset(); });
                    else
                        last.reset();
                }
            } else if (last) {
                sum += last->get();
            }
            return sum;
        });
        EXPECT_EQ(c.get(), 3);
        drop.set(true);
        EXPECT_EQ(c.get(), 6);
        extra.set(30);
        EXPECT_EQ(c.get(), 32);
        drop.set(false);
        EXPECT_EQ(c.get(), 2);
    }
}

// The function reads a value and a computed value for the first time and destroys them (the
// value from an observer that a set in the function serves): they are not taken as inputs.
TEST_F(ComputedTest, AValueReadForTheFirstTimeAndDestroyedInTheSameRunIsNotTaken)
{
    Value<int> a(1);
    Value<bool> grow(false);
    Value<int> done(0);
    auto row = std::make_unique<Value<int>>(5);
    auto doubled = std::make_unique<Computed<int>>([&] { return 2 * a.get(); });
    FunctionObserver removeRow({done}, [&] { row.reset(); });
    Computed<int> c([&] {
        int sum = a.get();
        if (grow.get() && row) {
            sum += row->get() + doubled->get();
            doubled.reset();
            done.set(1);
        }
        return sum;
    });
    EXPECT_EQ(c.get(), 1);
    grow.set(true);
    EXPECT_EQ(c.get(), 8);
    EXPECT_FALSE(row);
    a.set(2);
    EXPECT_EQ(c.get(), 2);
}

TEST_F(ComputedTest, AnInputDroppedOrDestroyedKeepsTellingWhatStillDependsOnIt)
{
    Value<int> a(1);
    Value<bool> direct(true);
    Computed<int> i([&] { return a.get() * 10; });
    Computed<int> j([&] { return i.get() + 1; });
    // d reads i and j; then j only, which still reads i.
    Computed<int> d([&] { return direct.get() ? i.get() + j.get() : j.get(); });
    std::vector<int> seen;
    FunctionObserver show({d}, [&] { seen.push_back(d.get()); });
    EXPECT_EQ(d.get(), 21);
    direct.set(false);
    a.set(2);
    EXPECT_EQ(seen, (std::vector<int>{11, 21}));

    // An observer of i alone, and a dependent with an observer of its own that goes away.
    std::vector<int> fromI;
    FunctionObserver showI({i}, [&] { fromI.push_back(i.get()); });
    auto e = std::make_unique<Computed<int>>([&] { return i.get() * 2; });
    auto showE = std::make_unique<FunctionObserver>(
        std::initializer_list<FunctionObserver::Source>{*e}, [&] { e->get(); });
    EXPECT_EQ(e->get(), 40);
    showE.reset();
    e.reset();
    a.set(3);
    EXPECT_EQ(fromI, (std::vector<int>{30}));
    EXPECT_EQ(seen, (std::vector<int>{11, 21, 31}));
}

// A value is told to every reader whatever happens to its links: read by one node, then by
// two, at any place among a reader's inputs, moved, observed, left by its readers.
TEST_F(ComputedTest, EveryReaderIsToldWhateverItsPlaceAmongTheInputs)
{
    std::vector<Value<int>> before;
    for (int i = 0; i < 8; ++i)
        before.emplace_back(100);
    std::vector<Value<int>> box;  // `shared`, moved at every step
    box.emplace_back(1);
    Value<int>* shared = &box[0];
    Value<int> lead(0);  // the values read before `shared`
    Computed<int> reader([&] {
        int sum = 0;
        for (int i = 0; i < lead.get(); ++i)
            sum += before[static_cast<std::size_t>(i)].get();
        return sum + shared->get();
    });
    const auto expect = [&](int value) {
        SCOPED_TRACE(testing::Message() << "lead " << lead.peek() << ", shared " << value);
        int sum = value;
        for (int i = 0; i < lead.peek(); ++i)
            sum += before[static_cast<std::size_t>(i)].peek();
        EXPECT_EQ(reader.get(), sum);
    };
    expect(1);
    int value = 1;
    for (const int count : {1, 3, 6, 8, 2, 0, 5}) {
        lead.set(count);
        expect(value);
        shared->set(++value);
        expect(value);
        // Every value read moves: the reader follows each to its new place.
        before.reserve(2 * before.capacity());
        box.reserve(2 * box.capacity());
        shared = &box[0];
        shared->set(++value);
        expect(value);
        for (int i = 0; i < count; ++i) {
            Value<int>& input = before[static_cast<std::size_t>(i)];
            input.set(input.peek() + 1);
            expect(value);
        }
    }

    // A second reader of `lead`, which so far had one.
    {
        Computed<int> second([&] { return lead.get() * 2; });
        EXPECT_EQ(second.get(), 10);
        lead.set(4);
        EXPECT_EQ(second.get(), 8);
        expect(value);
    }
    lead.set(7);
    expect(value);

    // A value held in a vector that moves its elements, read by one node, then observed.
    std::vector<Value<int>> row;
    row.emplace_back(1);
    Computed<int> cell([&row] { return row[0].get() + 1; });
    EXPECT_EQ(cell.get(), 2);
    for (int i = 0; i < 20; ++i)
        row.emplace_back(0);  // moves row[0]
    row[0].set(5);
    EXPECT_EQ(cell.get(), 6);
    int told = 0;
    {
        FunctionObserver observer({row[0]}, [&told] { ++told; });
        row[0].set(6);
        EXPECT_EQ(told, 1);
        EXPECT_EQ(cell.get(), 7);
    }
    row[0].set(7);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(cell.get(), 8);
}

}  // namespace
