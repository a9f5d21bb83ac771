/*
 * Drives the process-wide notification scheduler and checks the order in which queued observers
 * are served, how blocks hold delivery back, and what a throwing update leaves behind. The tests
 * link Source objects to Recorder objects, post through the sources, and compare the recorders'
 * logs and batches with what is expected. A posting made with no block in force is delivered
 * before post returns; under a block it only queues, and the unblock that brings the count to zero
 * delivers. Access reads the queue in between. The scheduler is shared by the whole process, so
 * blocks have to be balanced before a test ends.
 */
#include <orv/Notifier.h>

#include "NotifyTestSupport.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using namespace notifytest;
using orv::Notifier;

static_assert(!std::is_copy_constructible_v<Notifier>);
static_assert(!std::is_default_constructible_v<Notifier>);
static_assert(std::has_virtual_destructor_v<Notifier::Node>);
// An overriding destructor may not have a looser exception specification than the virtual one it
// overrides, so a class derived from Node can throw from its destructor only if Node's own allows
// it.
static_assert(!noexcept(std::declval<Notifier::Node&>().~Node()));

// A type of its own, so that EXPECT_THROW matches the exception raised by the update and no other
// runtime_error.
struct UpdateFailure : std::runtime_error {
    UpdateFailure() : std::runtime_error("update failed") {}
};

using NotifierTest = NotifyTest;

// Observers at depth `d`: attached to a source whose depth is d - 1.
struct DepthFixture {
    // An attached observer lies one deeper than its source, so d = 30 sets the source to 29. d
    // must be at least 1, because 0 would wrap round to 4294967295.
    explicit DepthFixture(std::uint32_t d) { source.setDepth(d - 1); }
    Source source;
};

TEST_F(NotifierTest, QueueGrowsToTheDepthFiledAndKeepsItsIndex)
{
    // A fresh scheduler, or one back at rest, has 20 empty lists.
    ASSERT_GE(Access::listCount(), 20u);
    // An index equal to the number of lists is how the queue says that no list holds anything.
    ASSERT_EQ(Access::firstNonEmpty(), Access::listCount());

    DepthFixture shallow(3);
    Recorder atThree;
    shallow.source.addObserver(atThree);
    DepthFixture deep(30);
    Recorder atThirty;
    deep.source.addObserver(atThirty);
    ASSERT_EQ(atThirty.depth(), 30u);

    Notifier::blockNotifications();
    shallow.source.post();
    deep.source.post();
    // Depth 30 is used as an index, so 31 lists are needed. It is a lower bound because an earlier
    // test in the same process may have left more.
    EXPECT_GE(Access::listCount(), 31u);
    // Filing at 30 after 3 must not move the index off the shallowest list in use.
    EXPECT_EQ(Access::firstNonEmpty(), 3u);
    EXPECT_TRUE(Access::queueConsistent());
    Notifier::unblockNotifications();

    EXPECT_EQ(atThree.updates(), 1u);
    EXPECT_EQ(atThirty.updates(), 1u);
    // Back at rest, the index reads as empty again; the lists are never given back.
    EXPECT_GE(Access::listCount(), 31u);
    EXPECT_EQ(Access::firstNonEmpty(), Access::listCount());
}

// Emptiness is read as index == list count, so growing changes what empty looks like: an index
// left at an old count of 20 would point at an empty list, while the only observer waits in list
// 45.
TEST_F(NotifierTest, GrowingAnEmptyQueueLeavesItReadingEmptyUntilFiled)
{
    DepthFixture deep(45);
    Recorder observer;
    deep.source.addObserver(observer);
    Notifier::blockNotifications();
    deep.source.post();
    EXPECT_GE(Access::listCount(), 46u);
    EXPECT_EQ(Access::firstNonEmpty(), 45u);
    EXPECT_EQ(Access::list(45), std::vector<const orv::Observer*>{&observer});
    Notifier::unblockNotifications();
    EXPECT_EQ(observer.updates(), 1u);
}

// The postings are made against the serving order, deep before shallow, so a queue that went by
// arrival alone would log deepA first. Arrival only decides between deepA and deepB, which share
// depth 5.
TEST_F(NotifierTest, ServesShallowestFirstAndFirstComeFirstServedWithinADepth)
{
    Log log;
    Source top;
    Source middle;
    middle.setDepth(4);
    Recorder deepA("deepA", &log);
    Recorder shallow("shallow", &log);
    Recorder deepB("deepB", &log);
    middle.addObserver(deepA);
    top.addObserver(shallow);
    middle.addObserver(deepB);

    Notifier::blockNotifications();
    middle.post();  // deepA, deepB queued at 5
    top.post();     // shallow queued at 1
    Notifier::unblockNotifications();

    EXPECT_EQ(log, (Log{"shallow", "deepA", "deepB"}));
}

TEST_F(NotifierTest, AShallowerObserverQueuedDuringAnUpdateIsServedNext)
{
    Log log;
    Source top;
    Source deep;
    deep.setDepth(4);
    Recorder first("first@5", &log);
    Recorder second("second@5", &log);
    Recorder shallow("shallow@1", &log);
    deep.addObserver(first);
    deep.addObserver(second);
    top.addObserver(shallow);
    // The next observer is chosen after each update and not fixed when the posting is made:
    // shallow is queued at 1 while second already waits at 5, and still goes ahead of it.
    first.onUpdate = [&] { top.post(); };

    deep.post();

    EXPECT_EQ(log, (Log{"first@5", "shallow@1", "second@5"}));
}

TEST_F(NotifierTest, APostingInsideAnUpdateIsDeliveredByTheRunningLoop)
{
    Log log;
    Source a;
    Source b;
    Recorder outer("outer", &log);
    Recorder inner("inner", &log);
    a.addObserver(outer);
    b.addObserver(inner);
    outer.onUpdate = [&] {
        b.post();
        log.push_back("posted");  // the inner posting returned without delivering
    };

    a.post();

    // Delivery from inside b.post() would have given outer, inner, posted.
    EXPECT_EQ(log, (Log{"outer", "posted", "inner"}));
}

TEST_F(NotifierTest, BlockedPostingsReachACommonObserverAsOneBatchInPostingOrder)
{
    Source a;
    Source b;
    Source c;
    Recorder observer;
    a.addObserver(observer);
    b.addObserver(observer);
    c.addObserver(observer);

    Notifier::blockNotifications();
    // The posting order b, a, c differs from the order of attachment a, b, c. A batch put together
    // by attachment would read 2, 1, 3.
    b.postTag(1);
    a.postTag(2);
    c.postTag(3);
    EXPECT_EQ(observer.updates(), 0u);
    Notifier::unblockNotifications();

    ASSERT_EQ(observer.updates(), 1u);
    EXPECT_EQ(observer.tags[0], (std::vector<int>{1, 2, 3}));
}

TEST_F(NotifierTest, NestedBlocksDeliverOnlyAtTheLastUnblock)
{
    Source source;
    Recorder observer;
    source.addObserver(observer);

    Notifier::blockNotifications();
    Notifier::blockNotifications();
    source.post();
    Notifier::unblockNotifications();
    EXPECT_EQ(observer.updates(), 0u);
    // Two blocks were taken and one released, so the count is 1 and the event stays queued until
    // it reaches zero.
    EXPECT_EQ(Access::blockCount(), 1);
    Notifier::unblockNotifications();
    EXPECT_EQ(observer.updates(), 1u);
}

TEST_F(NotifierTest, ABlockBalancedInsideAnUpdateLetsTheRunGoOn)
{
    Source a;
    Source b;
    Recorder outer;
    Recorder inner;
    a.addObserver(outer);
    b.addObserver(inner);
    outer.onUpdate = [&] {
        Notifier::blockNotifications();
        b.post();
        Notifier::unblockNotifications();  // 2 -> 1: the run's own block remains
        EXPECT_EQ(inner.updates(), 0u);
    };

    a.post();

    // The running loop finds inner in the queue once outer's update has returned, so no further
    // posting or unblock is needed to deliver it.
    EXPECT_EQ(inner.updates(), 1u);
}

TEST_F(NotifierTest, ABlockLeftOpenByAnUpdateLeavesTheSchedulerBlocked)
{
    Source a;
    Source b;
    Recorder opener;
    Recorder later;
    a.addObserver(opener);
    b.addObserver(later);
    opener.onUpdate = [] { Notifier::blockNotifications(); };

    a.post();
    // The run releases only the block it took for itself. The one opened by the update remains, so
    // the posting below just queues until that block is released by hand.
    EXPECT_EQ(Access::blockCount(), 1);
    b.post();
    EXPECT_EQ(later.updates(), 0u);

    Notifier::unblockNotifications();
    EXPECT_EQ(later.updates(), 1u);
}

TEST_F(NotifierTest, AStrayUnblockIsRejectedAndChangesNothing)
{
    const auto expectRejected = [] {
        expectThrows<std::logic_error>([&] { Notifier::unblockNotifications(); },
                                       "Notifier::unblockNotifications: no block in force");
    };

    // Outside a run, with no block in force: the count stays at zero and delivery works.
    expectRejected();
    EXPECT_EQ(Access::blockCount(), 0);

    // Inside an update, only the run's own block is held: rejected, and the run goes on.
    Source a;
    Source b;
    Recorder outer;
    Recorder inner;
    a.addObserver(outer);
    b.addObserver(inner);
    outer.onUpdate = [&] {
        b.post();
        expectRejected();
        // The count is 1 here, not 0, so comparing it with zero would not be enough to reject the
        // call: the block in force belongs to the run and an update may not release it.
        EXPECT_EQ(Access::blockCount(), 1);
        EXPECT_EQ(inner.updates(), 0u);  // no nested run was started
    };
    a.post();
    EXPECT_EQ(outer.updates(), 1u);
    EXPECT_EQ(inner.updates(), 1u);
}

TEST_F(NotifierTest, AnUpdateThatThrowsStopsTheRunAndTheNextRunServesTheRest)
{
    Source source;
    Source other;
    Recorder thrower("thrower");
    Recorder waiting("waiting");
    source.addObserver(thrower);
    source.addObserver(waiting);
    // A second source for waiting lets a later run be started without posting to thrower again.
    other.addObserver(waiting);
    thrower.onUpdate = [] { throw UpdateFailure(); };

    EXPECT_THROW(source.post(), UpdateFailure);
    // The run's own block is released although the exception left through it; otherwise every
    // later posting would stay queued.
    EXPECT_EQ(Access::blockCount(), 0);
    EXPECT_EQ(thrower.updates(), 1u);
    EXPECT_EQ(waiting.updates(), 0u);
    EXPECT_TRUE(Access::isQueued(waiting));
    EXPECT_FALSE(Access::isFiled(thrower));  // its batch was dropped

    // Any posting, here from another observable, delivers what was left waiting too.
    thrower.onUpdate = nullptr;
    other.post();
    ASSERT_EQ(waiting.updates(), 1u);
    // One event was left over from source and one came from other; they are served together in a
    // single update.
    EXPECT_EQ(waiting.batches[0].size(), 2u);
    // The batch that failed is not tried again, so thrower still counts one update.
    EXPECT_EQ(thrower.updates(), 1u);
}

TEST_F(NotifierTest, AnUpdateThatThrowsReachesTheUnblockThatStartedTheRun)
{
    Source source;
    Recorder thrower;
    source.addObserver(thrower);
    thrower.onUpdate = [] { throw UpdateFailure(); };

    Notifier::blockNotifications();
    source.post();
    // Under the block, post only queues and returns normally. The exception comes out of the call
    // that starts the delivery, which is the unblock.
    EXPECT_THROW(Notifier::unblockNotifications(), UpdateFailure);
    EXPECT_EQ(Access::blockCount(), 0);
}

// --- Deep depths ---------------------------------------------------------------------------

constexpr std::uint32_t kLargestDepth = 4294967295u;

// An observer at depth `d`, named after it, logging into `log`.
struct AtDepth {
    AtDepth(std::uint32_t d, std::string name, Log& log) : observer(std::move(name), &log)
    {
        source.setDepth(d - 1);
        source.addObserver(observer);
    }
    // Declared before observer so that it is destroyed after it. Destroying the source first would
    // throw, because the recorder is still attached and does not accept the destruction.
    Source source;
    Recorder observer;
};

TEST_F(NotifierTest, EveryAcceptedDepthIsServedShallowestFirstAndInTurnWithinADepth)
{
    // Around the end of the lists kept by index, and far past it, up to the largest depth.
    const std::vector<std::uint32_t> depths = {200000000u, 3u,    kLargestDepth, 4096u,
                                               4095u,      4097u, 200000000u,    20u};
    Log log;
    // Held by pointer so that the nodes stay where they are when the vector grows: links go by
    // address, and a copied source takes none of them over.
    std::vector<std::unique_ptr<AtDepth>> nodes;
    for (std::size_t i = 0; i < depths.size(); ++i)
        nodes.push_back(std::make_unique<AtDepth>(depths[i], std::to_string(i), log));
    for (std::size_t i = 0; i < depths.size(); ++i)
        ASSERT_EQ(nodes[i]->observer.depth(), depths[i]);

    Notifier::blockNotifications();
    for (const auto& node : nodes)
        node->source.post();
    // Each name is an index into depths, so this reads 3, 20, 4095, 4096, 4097, then 200000000
    // twice in posting order (0 before 6), then the largest depth.
    const Log expected = {"1", "7", "4", "3", "5", "0", "6", "2"};
    std::vector<const orv::Observer*> queued;
    // The names are turned back into indexes, so the queue's contents can be checked by address
    // before anything is served.
    for (const std::string& name : expected)
        queued.push_back(&nodes[std::stoul(name)]->observer);
    EXPECT_EQ(Access::queueContents(), queued);
    EXPECT_EQ(Access::firstNonEmpty(), 3u);
    EXPECT_TRUE(Access::queueConsistent());
    Notifier::unblockNotifications();
    EXPECT_EQ(log, expected);

    // Unblocked, a posting at the largest depth goes through the queue and is served.
    log.clear();
    nodes[2]->source.post();
    EXPECT_EQ(log, Log{"2"});
}

TEST_F(NotifierTest, ADeepPostingTakesTheRoomOfAShallowOneAndGivesItBack)
{
    Log log;
    AtDepth shallow(20, "shallow", log);
    AtDepth deep(200000000u, "deep", log);
    Notifier::blockNotifications();
    shallow.source.post();
    // Taken after shallow is filed, since its depth of 20 needs a 21st list and may itself make
    // the array grow. Any change after this point would come from the deep posting.
    const std::size_t lists = Access::listCount();
    deep.source.post();
    // One deep list, in room kept for a handful: the array of lists did not grow.
    EXPECT_EQ(Access::listCount(), lists);
    EXPECT_LE(Access::deepRoom(), 16u);
    Notifier::unblockNotifications();
    EXPECT_EQ(log, (Log{"shallow", "deep"}));

    // A thousand observers at as many deep depths, queued at once: the room they took is
    // given back once they have been served.
    std::vector<std::unique_ptr<AtDepth>> many;
    // The depths run down from 107000 (i = 0) to 100007 (i = 999), all different, so every posting
    // needs a deep list of its own, shallower than those queued before it.
    for (std::uint32_t i = 0; i < 1000; ++i)
        many.push_back(std::make_unique<AtDepth>(100000 + 7 * (1000 - i), "", log));
    Notifier::blockNotifications();
    for (const auto& node : many)
        node->source.post();
    // A thousand distinct depths are waiting at once, so room for at least that many deep lists
    // must be held at this moment.
    EXPECT_GE(Access::deepRoom(), 1000u);
    EXPECT_TRUE(Access::queueConsistent());
    Notifier::unblockNotifications();
    for (const auto& node : many)
        EXPECT_EQ(node->observer.updates(), 1u);
    EXPECT_LE(Access::deepRoom(), 16u);
    EXPECT_EQ(Access::listCount(), lists);
}

TEST_F(NotifierTest, QueuedDeepObserversMoveWithTheirDepthsAndLeaveWhenDetached)
{
    Log log;
    Source high;
    high.setDepth(199999999u);
    Recorder first("first", &log);
    Recorder second("second", &log);
    Recorder third("third", &log);
    high.addObserver(first);
    high.addObserver(second);
    high.addObserver(third);
    AtDepth middle(5000, "middle", log);
    AtDepth low(7, "low", log);

    Notifier::blockNotifications();
    high.post();
    middle.source.post();
    low.source.post();
    // Detaching also drops the event second was waiting with, so it is not served at all.
    high.removeObserver(second);  // out of the middle of a deep list
    EXPECT_TRUE(Access::queueConsistent());
    // Passed on while queued: from far down to the lists kept by index, and back down.
    high.setDepth(2);
    // The new source depth of 2 puts its observers at 3. Both move together and keep their order,
    // first ahead of third.
    EXPECT_EQ(Access::list(3), (std::vector<const orv::Observer*>{&first, &third}));
    middle.source.setDepth(300000000u);
    EXPECT_EQ(Access::list(300000001u), std::vector<const orv::Observer*>{&middle.observer});
    EXPECT_TRUE(Access::list(5000).empty());
    EXPECT_TRUE(Access::queueConsistent());
    Notifier::unblockNotifications();

    // The depths at the moment of unblocking decide: 3, 3, 7 and 300000001. With the depths held
    // when the postings were made, low would have come first and middle second.
    EXPECT_EQ(log, (Log{"first", "third", "low", "middle"}));
    EXPECT_EQ(second.updates(), 0u);
}

TEST_F(NotifierTest, UnblockingWithNothingQueuedChangesNothing)
{
    const std::size_t lists = Access::listCount();
    Notifier::blockNotifications();
    Notifier::unblockNotifications();
    EXPECT_EQ(Access::listCount(), lists);
    // With no observer queued the index still equals the list count, the reading for an empty
    // queue.
    EXPECT_EQ(Access::firstNonEmpty(), lists);
}

// One posting reaches first, second and third (all of depth 1); first's update acts on the
// two that still wait for it.
struct WaitingForOnePosting {
    Log log;
    Source source;
    Source other;
    Recorder first{"first", &log};
    Recorder second{"second", &log};
    // Held by pointer so that an update can destroy it while it is still waiting to be served.
    std::unique_ptr<Recorder> third = std::make_unique<Recorder>("third", &log);
    Recorder late{"late", &log};
    Source deep;  // a plain observable: its depth set by hand orders nothing

    WaitingForOnePosting()
    {
        source.addObserver(first);
        source.addObserver(second);
        source.addObserver(*third);
        // A second route to second alone, so that it can be given another event without touching
        // first or third.
        other.addObserver(second);
        deep.setDepth(9);
    }
};

TEST_F(NotifierTest, ObserversWaitingForOnePostingSeeWhatAnEarlierUpdateDid)
{
    struct Case {
        const char* what;
        std::function<void(WaitingForOnePosting&)> act;
        Log served;
        std::size_t secondsBatch;  // 0: second not served
    };
    // An event for an observer still waiting joins its batch, so second gets 2 events in one
    // update. The posting from the same source also queues first anew, since its batch is already
    // being served, and it comes after third. An observer attached late misses the posting already
    // made. The two cases that change second's own depth expect it to stay ahead of third.
    const std::vector<Case> cases{
        {"posts to second again", [](WaitingForOnePosting& w) { w.other.postTag(7); },
         Log{"first", "second", "third"}, 2},
        {"destroys third", [](WaitingForOnePosting& w) { w.third.reset(); }, Log{"first", "second"},
         1},
        {"attaches another", [](WaitingForOnePosting& w) { w.source.addObserver(w.late); },
         Log{"first", "second", "third"}, 1},
        {"detaches second", [](WaitingForOnePosting& w) { w.source.removeObserver(w.second); },
         Log{"first", "third"}, 0},
        {"sets second's depth", [](WaitingForOnePosting& w) { w.second.setDepth(5); },
         Log{"first", "second", "third"}, 1},
        {"posts from the same source", [](WaitingForOnePosting& w) { w.source.postTag(7); },
         Log{"first", "second", "third", "first"}, 2},
        // Last: a depth copied by assignment turns the direct serving off for the process.
        {"copies a depth into second",
         [](WaitingForOnePosting& w) { w.second.copyDepth(w.deep.node()); },
         Log{"first", "second", "third"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WaitingForOnePosting w;
        // The flag lives in the lambda and limits the action to the first update. Without it, the
        // case that posts from the same source would serve first again and again and never come to
        // rest.
        w.first.onUpdate = [&w, &c, acted = false]() mutable {
            if (!acted) {
                acted = true;
                c.act(w);
            }
        };
        w.source.post();
        EXPECT_EQ(w.log, c.served);
        EXPECT_EQ(w.second.updates(), c.secondsBatch == 0 ? 0u : 1u);
        // The batch is looked at only if there is exactly one, so a failed count above does not
        // lead to reading a missing element.
        if (c.secondsBatch != 0 && w.second.updates() == 1) {
            EXPECT_EQ(w.second.batches[0].size(), c.secondsBatch);
        }
        EXPECT_TRUE(Access::queueEmpty());
    }
}

TEST_F(NotifierTest, ObserversLeftWaitingByAThrowingUpdateStayQueuedInTheirOrder)
{
    WaitingForOnePosting w;
    w.first.onUpdate = [] { throw UpdateFailure(); };
    EXPECT_THROW(w.source.post(), UpdateFailure);
    EXPECT_EQ(w.log, Log{"first"});
    EXPECT_EQ(Access::pendingCount(w.second), 1u);
    // Neither observer had its turn, so both remain filed at depth 1 in order of attachment, ready
    // for the next run.
    EXPECT_EQ(Access::list(1), (std::vector<const orv::Observer*>{&w.second, w.third.get()}));

    w.first.onUpdate = nullptr;
    w.other.post();
    // The event from other joins the batch second already has and does not send it behind third.
    // first is not served again, as its failed batch is gone.
    EXPECT_EQ(w.log, (Log{"first", "second", "third"}));
    EXPECT_EQ(w.second.batches[0].size(), 2u);
}

}  // namespace
