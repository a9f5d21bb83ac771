/*
 * Exercises orv::LazyObject through Lazy and Recorder, which count and log what reaches them. A
 * change travels as a posting that marks a lazy object out of date and is passed on to its
 * dependents in order of depth; recomputing happens separately, on refresh. The tests cover that
 * split, the depths and queue positions that keep the order right, copying, failures, and
 * destruction at awkward moments. The notification queue is shared by the whole process, so a test
 * that blocks it also unblocks it before it ends.
 */
#include <orv/LazyObject.h>

#include "NotifyTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <type_traits>

namespace {

using namespace notifytest;
using orv::Notifier;

static_assert(std::is_abstract_v<orv::LazyObject>);
// A dependent's complaint about the destruction leaves through this destructor; were it noexcept,
// the program would terminate instead.
static_assert(!noexcept(std::declval<orv::LazyObject&>().~LazyObject()));
static_assert(!std::is_convertible_v<Lazy*, orv::Observable*>);  // protected bases
static_assert(!std::is_convertible_v<Lazy*, orv::Observer*>);

// A type of its own, so that EXPECT_THROW cannot be satisfied by some other runtime_error.
struct RecomputeFailure : std::runtime_error {
    RecomputeFailure() : std::runtime_error("recompute failed") {}
};

using LazyObjectTest = NotifyTest;

TEST_F(LazyObjectTest, ANewObjectIsOutOfDateUntilItsFirstRecomputation)
{
    Lazy lazy;
    lazy.refresh();
    // Finds the object up to date and does nothing, hence the count of 1.
    lazy.refresh();
    EXPECT_EQ(lazy.recomputations, 1);
}

TEST_F(LazyObjectTest, AChangeReachesEachDependentOnceAfterItsInputs)
{
    // A (0) -> L (1) -> M (2); O watches A and M (3).
    Log log;
    Source a;
    Lazy l("L", &log);
    Lazy m("M", &log);
    Recorder o("O", &log);
    l.watch(a);
    m.watch(l.asObservable());
    a.addObserver(o);
    m.addObserver(o);
    EXPECT_EQ(o.depth(), 3u);
    // Both are brought up to date before the post, so the counts of 1 checked below show that the
    // delivery itself recomputed nothing.
    l.refresh();
    m.refresh();

    a.post();

    // O is attached to A directly but stands at depth 3, so it waits until M at depth 2 has passed
    // the change on.
    EXPECT_EQ(log, (Log{"L", "M", "O"}));
    ASSERT_EQ(o.updates(), 1u);
    // One batch with both events, in the order they were posted: A's first, then the one M posted
    // when it was served.
    ASSERT_EQ(o.batches[0].size(), 2u);
    EXPECT_EQ(&o.batches[0][0]->source(), &a);
    EXPECT_EQ(&o.batches[0][1]->source(), &m.asObservable());
    // Nothing recomputed on the way: only when asked.
    EXPECT_EQ(l.recomputations, 1);
    EXPECT_EQ(m.recomputations, 1);
    m.refresh();
    EXPECT_EQ(m.recomputations, 2);
    EXPECT_TRUE(m.upToDateAfterRefresh());
}

TEST_F(LazyObjectTest, TwoInputsChangedInOneBlockedSectionMakeOneDeliveryAndOnePosting)
{
    Source x;
    Source y;
    Lazy sum;
    Recorder dependent;
    sum.watch(x);
    sum.watch(y);
    sum.addObserver(dependent);

    // Outside a blocked section each post would be delivered on its own and the sum would be
    // served twice.
    Notifier::blockNotifications();
    x.post();
    y.post();
    Notifier::unblockNotifications();

    EXPECT_EQ(sum.deliveries, 1u);
    // The two events arrive as one batch, and the sum answers a batch with a single posting.
    EXPECT_EQ(sum.batchSizes, std::vector<std::size_t>{2});
    ASSERT_EQ(dependent.updates(), 1u);
    EXPECT_EQ(dependent.batches[0].size(), 1u);
}

TEST_F(LazyObjectTest, ARecomputationThatAsksForItselfDoesNotRecurse)
{
    Lazy lazy;
    // The inner call has to return without recomputing; otherwise the two would call each other
    // without end.
    lazy.onRecompute = [&] { lazy.refresh(); };  // an accessor calling updateNow()
    lazy.refresh();
    EXPECT_EQ(lazy.recomputations, 1);
}

TEST_F(LazyObjectTest, AFailedRecomputationLeavesTheObjectOutOfDate)
{
    Lazy lazy;
    lazy.onRecompute = [] { throw RecomputeFailure(); };
    EXPECT_THROW(lazy.refresh(), RecomputeFailure);
    lazy.onRecompute = nullptr;
    lazy.refresh();
    // The failed attempt counts as well, so 2 means that the second refresh really tried again.
    EXPECT_EQ(lazy.recomputations, 2);
    EXPECT_TRUE(lazy.upToDateAfterRefresh());
}

TEST_F(LazyObjectTest, AttachingToADeepInputRaisesTheDependentsBeforeItReturns)
{
    Source shallow;
    Source deep;
    deep.setDepth(7);
    Lazy l;
    Lazy m;
    Recorder n;
    l.watch(shallow);
    m.watch(l.asObservable());
    m.addObserver(n);
    ASSERT_EQ(n.depth(), 3u);

    // A depth is one more than the deepest input: 7 + 1 gives 8 for l, then 9 and 10 further down.
    // Without deep, l falls back to 1 and n to 3.
    l.watch(deep);
    EXPECT_EQ(l.depth(), 8u);
    EXPECT_EQ(m.depth(), 9u);
    EXPECT_EQ(n.depth(), 10u);

    l.unwatch(deep);
    EXPECT_EQ(n.depth(), 3u);
}

TEST_F(LazyObjectTest, APendingDependentFollowsADepthChangeInTheQueue)
{
    Source input;
    Source deep;
    deep.setDepth(4);
    Lazy l;
    Recorder dependent;
    Recorder sibling;
    l.watch(input);
    l.addObserver(dependent);
    deep.addObserver(sibling);  // depth 5

    Notifier::blockNotifications();
    l.updateLater();  // dependent pending at depth 2
    input.post();     // l pending at depth 1
    deep.post();      // sibling pending at depth 5
    // Both are already queued, so they have to move to the lists of their new depths. Left at
    // depth 2, the dependent would be served before l and then a second time after it.
    l.watch(deep);    // l 1 -> 5, dependent 2 -> 6
    // l joins behind sibling, which was waiting there first.
    EXPECT_EQ(Access::list(5), (std::vector<const orv::Observer*>{&sibling, &l.asObserver()}));
    EXPECT_EQ(Access::list(6), std::vector<const orv::Observer*>{&dependent});
    EXPECT_TRUE(Access::list(1).empty());
    EXPECT_TRUE(Access::list(2).empty());
    Notifier::unblockNotifications();
    EXPECT_EQ(dependent.updates(), 1u);
    // One event from updateLater and one that l posted when its own was delivered.
    EXPECT_EQ(dependent.batches[0].size(), 2u);
}

TEST_F(LazyObjectTest, CopyingTakesTheFlagAndDepthButNoLinksAndAssignmentOnlyTheFlag)
{
    Source input;
    Lazy original;
    original.watch(input);
    Recorder dependent;
    original.addObserver(dependent);

    Lazy copy(original);  // out of date, like the original
    // The depth is copied although the copy observes nothing, as the next lines show.
    EXPECT_EQ(copy.depth(), 1u);
    EXPECT_TRUE(Access::observablesOf(copy.asObserver()).empty());
    EXPECT_FALSE(copy.hasObservers());
    copy.refresh();
    EXPECT_EQ(copy.recomputations, 1);

    // Refreshed only now, so the copy above took an out of date flag and the assignment below
    // takes an up to date one.
    original.refresh();  // up to date
    Source other;
    Lazy target;
    target.watch(other);
    target.watch(input);
    target = original;
    EXPECT_TRUE(target.upToDateAfterRefresh());
    // The target keeps its own two inputs.
    EXPECT_EQ(Access::observablesOf(target.asObserver()).size(), 2u);
    EXPECT_EQ(Access::observersOf(original.asObservable()),
              std::vector<const orv::Observer*>{&dependent});
}

TEST_F(LazyObjectTest, PostingOutsideARunDeliversAndPassesADependentsFailureOn)
{
    Lazy lazy;
    Recorder dependent;
    lazy.addObserver(dependent);
    // Brought up to date first, so that the flag checked at the end must have been cleared by the
    // posting.
    lazy.refresh();
    dependent.onUpdate = [] { throw RecomputeFailure(); };

    EXPECT_THROW(lazy.updateLater(), RecomputeFailure);
    EXPECT_EQ(dependent.updates(), 1u);
    EXPECT_FALSE(lazy.upToDateAfterRefresh());  // already out of date when it failed
}

TEST_F(LazyObjectTest, DestructionDetachesTheInputsBeforeTheDependentsComplain)
{
    Source input;
    Recorder dependent;  // keeps the default observableDestroyed
    // A plain pointer, since unique_ptr::reset is noexcept and the exception expected from the
    // destructor would terminate the program there.
    auto* lazy = new Lazy;
    lazy->watch(input);
    lazy->addObserver(dependent);
    Notifier::blockNotifications();
    // Leaves an event queued for the lazy object, which its destruction must withdraw.
    input.post();
    expectThrows<std::logic_error>([&] { delete lazy; },
                                   "Observable with live observers has been destroyed");
    // Both links are gone even though the destructor threw.
    EXPECT_FALSE(input.hasObservers());
    EXPECT_TRUE(Access::observablesOf(dependent).empty());
    EXPECT_EQ(dependent.depth(), 0u);
    Notifier::unblockNotifications();  // nothing was left queued for the dead object
    EXPECT_EQ(dependent.updates(), 0u);
}

// Destroys itself in its recomputation, then throws or returns.
class SelfDestroying : public orv::LazyObject {
public:
    explicit SelfDestroying(bool throws) : throwsAfter(throws) {}
    void refresh() const { updateNow(); }

protected:
    void delayedUpdate() const override
    {
        // Copied first, because the member no longer exists after the delete.
        const bool throws = throwsAfter;
        // Requires an object made with plain new. After this updateNow gets control back, by
        // return or by exception, and must not touch the object.
        delete this;
        if (throws)
            throw RecomputeFailure();
    }

private:
    bool throwsAfter;
};

TEST_F(LazyObjectTest, ARecomputationThatDestroysItsObjectLeavesItUntouched)
{
    // The sanitizers see any write into the freed object.
    EXPECT_THROW((new SelfDestroying(true))->refresh(), RecomputeFailure);
    // Neither object is deleted by the test, as both have destroyed themselves.
    EXPECT_NO_THROW((new SelfDestroying(false))->refresh());
}

TEST_F(LazyObjectTest, ADestroyedLazyObjectFallsToDepthZeroBeforeItsDependentsLeave)
{
    // source -> m -> l (2) -> first, second (3). While `first` is told of l's destruction,
    // `second` recomputes its depth with l still among its observables.
    Source source;
    Source elsewhere;
    Lazy m;
    auto l = std::make_unique<Lazy>();
    Recorder first;
    Recorder second;
    m.watch(source);
    l->watch(m.asObservable());
    l->addObserver(first);
    l->addObserver(second);
    ASSERT_EQ(second.depth(), 3u);
    first.acceptDestruction = true;
    second.acceptDestruction = true;
    std::uint32_t depthWhileTold = 0;
    first.onDestroyed = [&] {
        // The new link makes second work out its depth again while l is still among its inputs.
        // With l at 0 the result is 1; had l kept its depth of 2, it would be 3.
        elsewhere.addObserver(second);
        depthWhileTold = second.depth();
    };

    l.reset();
    EXPECT_EQ(depthWhileTold, 1u);  // l counts at depth 0 by then
    // Second still observes elsewhere and stays at 1, while first has no input left and drops to
    // 0.
    EXPECT_EQ(second.depth(), 1u);
    EXPECT_EQ(first.depth(), 0u);
    EXPECT_FALSE(m.hasObservers());
}

}  // namespace
