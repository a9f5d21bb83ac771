// TypedAllocationFailureTest.cpp - typed values with each allocation failing in turn
//
// A small sheet: two values and their sum, a guard choosing between the sum and a third
// value, an observer of the choice that records every value it is served, and a computed
// value over the choice that only reads. Each case runs
// an operation with its k-th allocation failing, for every k, in this process and in a fresh
// one. Whatever failed, the reads that follow give what the functions give now, the observer
// has seen the change once or not at all, and every later change reaches it exactly once:
// the inputs, the links and the demand for postings stay in step.

#include <orv/Computed.h>
#include <orv/FunctionObserver.h>
#include <orv/Notifier.h>
#include <orv/Value.h>

#include "AllocGraph.h"
#include "FailEachAllocation.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace {

using alloctest::bothWays;
using alloctest::failEachAllocation;
using alloctest::FailureOptions;
using alloctest::Outcome;
using orv::Computed;
using orv::FunctionObserver;
using orv::Value;

struct Sheet {
    Sheet() { label.get(); }

    int expectedShown() const { return useSum.peek() ? a.peek() + b.peek() : c.peek(); }

    Value<int> a{1};
    Value<int> b{2};
    Value<int> c{30};
    Value<bool> useSum{true};
    Computed<int> sum{[this] { return a.get() + b.get(); }};
    Computed<int> shown{[this] { return useSum.get() ? sum.get() : c.get(); }};
    Computed<int> label{[this] { return 10 * shown.get(); }};  // read by no observer
    std::vector<int> seen;
    FunctionObserver show{{shown}, [this] { seen.push_back(shown.get()); }};
};

// Every case leaves the scheduler and the typed values as it found them: at rest.
class TypedAllocationFailure : public alloctest::AllocationFailureTest {
protected:
    void TearDown() override { orvtest::expectTypedAtRest(); }
};

// A change made after the operation: a new value for `a`, `b`, `c` or (0 or 1) `useSum`.
struct Later {
    char cell;
    int value;
};

// Sets the cell; true when the change reaches the observer, which it does when it changes an
// input of the value observed, or an input of such an input.
bool change(Sheet& sheet, const Later& later)
{
    if (later.cell == 'u') {
        const bool changes = sheet.useSum.peek() != (later.value != 0);
        sheet.useSum.set(later.value != 0);
        return changes;
    }
    Value<int>& cell = later.cell == 'a' ? sheet.a : later.cell == 'b' ? sheet.b : sheet.c;
    const bool input = (later.cell == 'c') != sheet.useSum.peek();
    const bool changes = cell.peek() != later.value;
    cell.set(later.value);
    return changes && input;
}

// After the operation: what it left queued is served, the reads agree with the functions,
// and the observer saw the new value once or not at all. Then each change of `later` reaches
// the observer once or not at all, as change() says, with the value the functions give.
void expectInStep(Sheet& sheet, const std::vector<Later>& later)
{
    alloctest::drain();
    EXPECT_EQ(sheet.label.get(), 10 * sheet.expectedShown());
    EXPECT_EQ(sheet.shown.get(), sheet.expectedShown());
    ASSERT_LE(sheet.seen.size(), 1U);
    if (!sheet.seen.empty()) {
        EXPECT_EQ(sheet.seen.back(), sheet.expectedShown());
    }
    for (std::size_t i = 0; i < later.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "change " << i << " after the operation");
        const std::size_t count = sheet.seen.size();
        const bool served = change(sheet, later[i]);
        EXPECT_EQ(sheet.label.get(), 10 * sheet.expectedShown());
        EXPECT_EQ(sheet.shown.get(), sheet.expectedShown());
        ASSERT_EQ(sheet.seen.size(), count + (served ? 1 : 0));
        if (served) {
            EXPECT_EQ(sheet.seen.back(), sheet.expectedShown());
        }
    }
}

template <class Operation>
void onBothWays(Operation operation, const std::vector<Later>& later)
{
    // The scheduler's lists for the sheet's depths, which it keeps, made before anything is
    // counted.
    {
        Sheet warmUp;
        operation(warmUp);
        expectInStep(warmUp, later);
    }
    for (const FailureOptions& options : bothWays()) {
        SCOPED_TRACE(options.coldProcess ? "in a fresh process" : "warm");
        failEachAllocation([] { return std::make_unique<Sheet>(); }, operation,
                           [&](Sheet& sheet, const Outcome&) { expectInStep(sheet, later); },
                           options);
        if (::testing::Test::HasFailure())
            return;
    }
}

TEST_F(TypedAllocationFailure, ASetReachesTheObserverOnceOrNotAtAll)
{
    onBothWays([](Sheet& sheet) { sheet.a.set(10); },
               {{'a', 20}, {'b', 5}, {'c', 5}, {'u', 0}, {'c', 6}});
}

// The observer's read takes the other branch: the computed value attaches the new input and
// drops the old one, from inside the delivery.
TEST_F(TypedAllocationFailure, TurningAGuardAttachesTheNewInputOrTriesAgain)
{
    onBothWays([](Sheet& sheet) { sheet.useSum.set(false); },
               {{'c', 31}, {'a', 100}, {'u', 1}, {'b', 7}, {'c', 32}, {'u', 0}, {'a', 5}});
}

// Both branches change in one blocked section, and the value is read inside it.
TEST_F(TypedAllocationFailure, AReadInABlockedSectionGivesTheValueOrThrows)
{
    onBothWays(
        [](Sheet& sheet) {
            orv::Notifier::blockNotifications();
            try {
                sheet.useSum.set(false);
                sheet.c.set(40);
                sheet.shown.get();
            } catch (...) {
                orv::Notifier::unblockNotifications();
                throw;
            }
            orv::Notifier::unblockNotifications();
        },
        {{'c', 41}, {'u', 1}, {'a', 9}, {'c', 42}});
}

// A computed value made and read for the first time: its inputs are attached as it runs.
struct Total {
    Value<int> x{1};
    Value<int> y{2};
    Value<int> z{3};
    Computed<int> total{[this] { return x.get() + y.get() + z.get(); }};
};

// The total is right, and an observer attached now is served once per change.
void expectTotalObserved(Total& t)
{
    EXPECT_EQ(t.total.get(), 6);
    std::vector<int> seen;
    FunctionObserver watch({t.total}, [&] { seen.push_back(t.total.get()); });
    t.z.set(30);
    t.x.set(10);
    EXPECT_EQ(seen, (std::vector<int>{33, 42}));
}

TEST_F(TypedAllocationFailure, AFirstReadAttachesEveryInputOrTriesAgain)
{
    // The scheduler's lists for these depths, which it keeps, made before anything is counted.
    {
        Total warmUp;
        expectTotalObserved(warmUp);
    }
    for (const FailureOptions& options : bothWays()) {
        SCOPED_TRACE(options.coldProcess ? "in a fresh process" : "warm");
        failEachAllocation([] { return std::make_unique<Total>(); },
                           [](Total& t) { t.total.get(); },
                           [](Total& t, const Outcome&) { expectTotalObserved(t); }, options);
        if (::testing::Test::HasFailure())
            return;
    }
}

// A function that catches every exception, the std::bad_alloc of recording a read included,
// and returns something else: the value holds that, and the next read runs it again.
struct Forgiving {
    Value<int> x{1};
    Value<bool> wide{false};
    Value<int> y{2};
    Computed<int> total{[this] {
        try {
            return x.get() + (wide.get() ? y.get() : 0);
        } catch (const std::bad_alloc&) {
            return -1;
        }
    }};
};

TEST_F(TypedAllocationFailure, AFunctionThatCatchesAFailedReadRunsAgainAtTheNextRead)
{
    for (const FailureOptions& options : bothWays()) {
        SCOPED_TRACE(options.coldProcess ? "in a fresh process" : "warm");
        failEachAllocation(
            [] {
                auto f = std::make_unique<Forgiving>();
                f->total.get();
                return f;
            },
            [](Forgiving& f) {
                f.wide.set(true);
                f.total.get();
            },
            [](Forgiving& f, const Outcome&) {
                EXPECT_EQ(f.total.get(), 3);
                f.y.set(20);
                EXPECT_EQ(f.total.get(), 21);
            },
            options);
        if (::testing::Test::HasFailure())
            return;
    }
}

}  // namespace
