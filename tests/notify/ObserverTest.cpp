/*
 * Checks how observers are attached, queued and served, mostly by attaching a few objects,
 * blocking notifications, posting, and comparing what the observers recorded once the block is
 * lifted. While a block is held, postings stay in the observers' pending lists, and Access can
 * read the queue before any delivery. Without a block, a posting delivers before it returns, so
 * the results can be checked on the next line. The block and the queue are shared by the whole
 * program, so a test that blocks has to unblock again before it ends.
 */
#include <orv/Observer.h>

#include "GraphAccess.h"
#include "NotifyTestSupport.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace {

using namespace notifytest;
using orv::Notifier;

using EventIterator = orv::Observer::EventIterator;
// An event is handed out by const reference because the observers of one posting share the same
// event object, and none may change it for the next.
static_assert(std::is_same_v<decltype(*std::declval<EventIterator>()), const orv::Event&>);
static_assert(std::is_same_v<std::iterator_traits<EventIterator>::value_type, orv::Event>);
// Forward iterators allow several passes over a batch. Walker below depends on that: it walks the
// range, then measures it again with std::distance.
static_assert(std::is_same_v<EventIterator::iterator_category, std::forward_iterator_tag>);
static_assert(!std::is_constructible_v<orv::Observer>);  // a base only
// A destructor is noexcept unless declared otherwise, so this pins down that Observer's may throw.
// A derived class that declares its own destructor noexcept would no longer compile against it.
static_assert(!noexcept(std::declval<orv::Observer&>().~Observer()));

using ObserverTest = NotifyTest;

// Overrides only the plain update(): the default update(begin, end) calls it once per batch.
class UpdateCounter : public orv::Observer {
public:
    int calls = 0;

protected:
    using orv::Observer::update;
    // Overriding one overload of update hides the other by name, so the using-declaration keeps
    // both visible.
    void update() override { ++calls; }
};

// An observer of a class that moves its own depth, while it may be queued.
class DepthSetter : public Recorder {
public:
    // Sets the depth without any change of links. A pending observer therefore stays filed in the
    // list of its former depth until it is taken out or its depth is recomputed.
    void moveTo(std::uint32_t depth) { setDepth(depth); }
};

TEST_F(ObserverTest, DepthIsOneMoreThanTheDeepestObservable)
{
    Source a;
    Source b;
    b.setDepth(3);
    Recorder observer;
    EXPECT_EQ(observer.depth(), 0u);
    a.addObserver(observer);
    b.addObserver(observer);
    // The deepest observable counts, not the last one attached or the number of them: max(0, 3) +
    // 1 = 4. Without b it is 0 + 1 = 1, and with no observable left it returns to 0.
    EXPECT_EQ(observer.depth(), 4u);
    b.removeObserver(observer);
    EXPECT_EQ(observer.depth(), 1u);
    a.removeObserver(observer);
    EXPECT_EQ(observer.depth(), 0u);
}

TEST_F(ObserverTest, APendingObserverWhoseDepthChangesGoesToTheBackOfItsNewList)
{
    Source shallow;
    Source deep;
    deep.setDepth(3);
    Recorder mover("mover");
    Recorder waiting("waiting");
    shallow.addObserver(mover);
    deep.addObserver(waiting);

    // The block keeps both observers in their lists, mover at depth 1 and waiting at depth 4, so
    // that the move between lists can be seen.
    Notifier::blockNotifications();
    shallow.post();
    deep.post();
    ASSERT_EQ(Access::list(1), std::vector<const orv::Observer*>{&mover});

    deep.addObserver(mover);  // depth 1 -> 4, behind the observer already waiting there
    EXPECT_TRUE(Access::list(1).empty());
    EXPECT_EQ(Access::list(4), (std::vector<const orv::Observer*>{&waiting, &mover}));
    EXPECT_TRUE(Access::isQueued(mover));

    Log log;
    mover.log = &log;
    waiting.log = &log;
    Notifier::unblockNotifications();
    // Lists are served from the lowest depth up and each in order of arrival. Left at depth 1,
    // mover would have come first; having joined list 4 behind waiting, it comes second.
    EXPECT_EQ(log, (Log{"waiting", "mover"}));
}

TEST_F(ObserverTest, ThreePostingsMakeOneBatchAndOneDefaultUpdate)
{
    Source source;
    Recorder recorder;
    UpdateCounter counter;
    source.addObserver(recorder);
    source.addObserver(counter);

    Notifier::blockNotifications();
    source.postTag(1);
    source.postTag(2);
    source.postTag(3);
    Notifier::unblockNotifications();

    EXPECT_EQ(counter.calls, 1);
    // Batching joins deliveries, not events: the three postings stay separate entries, oldest
    // first, within a single update.
    ASSERT_EQ(recorder.updates(), 1u);
    EXPECT_EQ(recorder.tags[0], (std::vector<int>{1, 2, 3}));
}

TEST_F(ObserverTest, DetachingDropsOnlyTheEventsOfThatObservable)
{
    struct Case {
        bool bothPost;        // the other observable has posted too
        std::size_t pending;  // left after the detachment
    };
    for (const Case c : {Case{false, 0}, Case{true, 1}}) {
        Source detached;
        Source other;
        Recorder observer;
        detached.addObserver(observer);
        other.addObserver(observer);
        Notifier::blockNotifications();
        detached.post();
        if (c.bothPost)
            other.post();
        // With bothPost set, the pending list is now detached, other, detached. Removal has to
        // filter on both sides of the entry that stays, so cutting off one end of the list would
        // not pass.
        detached.post();

        detached.removeObserver(observer);
        EXPECT_EQ(Access::pendingCount(observer), c.pending);
        EXPECT_EQ(Access::isFiled(observer), c.pending != 0);
        Notifier::unblockNotifications();
        // The same number serves for updates because it is 0 or 1 here: no event means no update,
        // and one event makes one batch.
        EXPECT_EQ(observer.updates(), c.pending);
        if (c.pending != 0) {
            EXPECT_EQ(&observer.batches[0][0]->source(), &other);
        }
    }
}

TEST_F(ObserverTest, AnEventPostedDuringItsOwnUpdateIsServedAgainInTheSameRun)
{
    Source source;
    Recorder observer;
    source.addObserver(observer);
    // The recorder counts an update before it calls onUpdate, so updates() is 1 in the first call.
    // The condition also ends the exchange: without it, each update would post again without end.
    observer.onUpdate = [&] {
        if (observer.updates() == 1)
            source.postTag(2);
    };

    source.postTag(1);

    ASSERT_EQ(observer.updates(), 2u);
    EXPECT_EQ(observer.tags[1], std::vector<int>{2});
}

TEST_F(ObserverTest, DestroyingAPendingObserverLeavesTheQueueAndEveryList)
{
    Source a;
    Source b;
    Recorder survivor;
    a.addObserver(survivor);
    Notifier::blockNotifications();
    {
        // The inner scope ends while the block is still held, so the destructor meets an observer
        // that has two links and events waiting from both observables.
        Recorder doomed;
        a.addObserver(doomed);
        b.addObserver(doomed);
        a.post();
        b.post();
        ASSERT_TRUE(Access::isQueued(doomed));
    }
    EXPECT_EQ(Access::observersOf(a), std::vector<const orv::Observer*>{&survivor});
    EXPECT_FALSE(b.hasObservers());
    EXPECT_EQ(Access::queueContents(), std::vector<const orv::Observer*>{&survivor});
    Notifier::unblockNotifications();
    EXPECT_EQ(survivor.updates(), 1u);
}

TEST_F(ObserverTest, ACopyStartsUnattachedWithNothingPending)
{
    Source source;
    Recorder original;
    source.addObserver(original);
    Notifier::blockNotifications();
    source.post();

    // Links are kept on both sides, in the observer and in its observables. A copy that took over
    // only its own side would name observables that do not list it.
    Recorder copy(original);
    EXPECT_TRUE(Access::observablesOf(copy).empty());
    EXPECT_EQ(Access::pendingCount(copy), 0u);
    EXPECT_FALSE(Access::isFiled(copy));
    EXPECT_EQ(Access::observersOf(source), std::vector<const orv::Observer*>{&original});

    copy = original;  // assignment takes nothing over either
    EXPECT_TRUE(Access::observablesOf(copy).empty());
    Notifier::unblockNotifications();
    EXPECT_EQ(original.updates(), 1u);
    EXPECT_EQ(copy.updates(), 0u);
}

// --- Changing the graph during delivery ------------------------------------------------------

TEST_F(ObserverTest, AnObserverDetachedDuringDeliveryIsNotServed)
{
    Source source;
    Recorder first;
    Recorder second;
    source.addObserver(first);
    source.addObserver(second);
    // Both observers have depth 1 and first was attached first, so second is still waiting for
    // this very posting when its link is cut.
    first.onUpdate = [&] { source.removeObserver(second); };

    source.post();
    EXPECT_EQ(first.updates(), 1u);
    EXPECT_EQ(second.updates(), 0u);
}

TEST_F(ObserverTest, AnObserverDestroyedInsideAnotherUpdateIsNotServed)
{
    Source source;
    Recorder first;
    auto second = std::make_unique<Recorder>();
    Recorder third;
    source.addObserver(first);
    source.addObserver(*second);
    source.addObserver(third);
    // The middle one of three observers goes, so third shows that the run carries on past the gap
    // rather than stopping at it.
    first.onUpdate = [&] { second.reset(); };

    source.post();
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(third.updates(), 1u);
    EXPECT_EQ(Access::observersOf(source), (std::vector<const orv::Observer*>{&first, &third}));
}

TEST_F(ObserverTest, AnObserverMayDeleteItselfInsideItsUpdate)
{
    Source source;
    // Held by a plain pointer because the callback below becomes the owner; a smart pointer here
    // would delete it a second time.
    auto* selfDeleting = new Recorder;
    Recorder after;
    source.addObserver(*selfDeleting);
    source.addObserver(after);
    // The delete also destroys the onUpdate member that holds this lambda, so nothing may follow
    // it in the body, not even a use of the capture.
    selfDeleting->onUpdate = [selfDeleting] { delete selfDeleting; };

    Notifier::blockNotifications();
    source.postTag(1);
    source.postTag(2);  // a batch of two, released after the update (ASan checks it)
    Notifier::unblockNotifications();
    EXPECT_EQ(after.updates(), 1u);
    EXPECT_EQ(Access::observersOf(source), std::vector<const orv::Observer*>{&after});
}

TEST_F(ObserverTest, SettingItsOwnDepthWhilePendingLeavesNoDanglingQueueEntry)
{
    Source source;
    Recorder other;
    source.addObserver(other);
    Notifier::blockNotifications();
    {
        DepthSetter setter;
        source.addObserver(setter);
        source.post();
        // The observer's depth now says 7 while its queue entry is in list 1. Its destructor runs
        // at the end of this scope, and looking in list 7 would leave a dead pointer behind in
        // list 1.
        setter.moveTo(7);  // still filed in the list of depth 1
        EXPECT_TRUE(Access::isFiled(setter));
    }
    // Taking it out found it where it was filed: nothing dangles in the list of depth 1.
    EXPECT_EQ(Access::list(1), std::vector<const orv::Observer*>{&other});
    EXPECT_TRUE(Access::queueConsistent());
    Notifier::unblockNotifications();
    EXPECT_EQ(other.updates(), 1u);

    // The next recomputation puts it back where its depth says.
    DepthSetter setter;
    setter.acceptDestruction = true;  // outlives `deeper`
    source.addObserver(setter);
    Notifier::blockNotifications();
    source.post();
    setter.moveTo(9);
    Source deeper;
    deeper.setDepth(2);
    // Attaching recomputes the depth from the observables alone: max(0, 2) + 1 = 3. The 9 set by
    // hand is lost, and the pending entry moves from list 1 to list 3.
    deeper.addObserver(setter);
    EXPECT_EQ(setter.depth(), 3u);
    EXPECT_TRUE(Access::isQueued(setter));
    EXPECT_EQ(Access::list(3), std::vector<const orv::Observer*>{&setter});
    Notifier::unblockNotifications();
    EXPECT_EQ(setter.updates(), 1u);
}

TEST_F(ObserverTest, TheEventIteratorWalksTheBatch)
{
    Source source;
    struct Walker : orv::Observer {
        std::vector<int> tags;
        std::vector<const orv::Observable*> sources;

    protected:
        using orv::Observer::update;
        void update(EventIterator begin, EventIterator end) override
        {
            for (EventIterator it = begin; it != end;) {
                sources.push_back(&it->source());
                // Postfix increment has to return the old position, so `before` still names the
                // entry whose source was stored above. If it returned the new one, the first tag
                // would be lost and the last step would read past the batch.
                const EventIterator before = it++;
                tags.push_back(dynamic_cast<const TaggedEvent&>(*before).tag);
            }
            EXPECT_EQ(std::distance(begin, end), 2);
        }
    } walker;
    source.addObserver(walker);
    Notifier::blockNotifications();
    source.postTag(4);
    source.postTag(5);
    Notifier::unblockNotifications();
    EXPECT_EQ(walker.tags, (std::vector<int>{4, 5}));
    EXPECT_EQ(walker.sources, (std::vector<const orv::Observable*>{&source, &source}));
}

// Counts the live objects of its type, to show when the library lets a posted event go.
struct CountedEvent : orv::Event {
    explicit CountedEvent(const orv::Observable& source) : orv::Event(source) { ++alive; }
    // An implicit copy would not raise the counter, yet its destructor would lower it, so copying
    // is ruled out to keep the count exact.
    CountedEvent(const CountedEvent&) = delete;
    CountedEvent& operator=(const CountedEvent&) = delete;
    ~CountedEvent() override { --alive; }
    static int alive;
};
int CountedEvent::alive = 0;

TEST_F(ObserverTest, APostedEventLivesUntilTheLastObserverHasDoneWithIt)
{
    Source source;
    Recorder first;
    Recorder second;
    source.addObserver(first);
    source.addObserver(second);
    std::vector<int> aliveInUpdates;
    first.onUpdate = [&] { aliveInUpdates.push_back(CountedEvent::alive); };
    second.onUpdate = first.onUpdate;

    // Served at once: alive in both batches, gone when the second is released.
    source.post(std::make_shared<CountedEvent>(source));
    // One live object in both updates, not two: the observers share the posted event rather than
    // each getting a copy.
    EXPECT_EQ(aliveInUpdates, (std::vector<int>{1, 1}));
    EXPECT_EQ(CountedEvent::alive, 0);

    // Pending: kept by whichever observer still has it.
    Notifier::blockNotifications();
    source.post(std::make_shared<CountedEvent>(source));
    // Both observers held the event; this drops the first one's share, so the count stays at 1
    // through second alone.
    source.removeObserver(first);
    EXPECT_EQ(CountedEvent::alive, 1);
    Notifier::unblockNotifications();
    EXPECT_EQ(aliveInUpdates, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(CountedEvent::alive, 0);

    // Dropped with the last pending copy, before any delivery.
    Notifier::blockNotifications();
    source.post(std::make_shared<CountedEvent>(source));
    // first was detached earlier, so second is the only holder here and its removal frees the
    // event while the block is still in force.
    source.removeObserver(second);
    EXPECT_EQ(CountedEvent::alive, 0);
    Notifier::unblockNotifications();
    EXPECT_EQ(aliveInUpdates.size(), 3u);
}

TEST_F(ObserverTest, TheBatchOutlivesAnObservableDestroyedInsideTheUpdate)
{
    // The default event of the observable destroyed here is in the batch twice; the update
    // still walks every entry (under the sanitizers a freed event would show).
    auto doomed = std::make_unique<Source>();
    struct Destroyer : orv::Observer {
        // Points at the test's own owning pointer, so that update() can destroy the observable and
        // the test can see it become null.
        std::unique_ptr<Source>* victim = nullptr;
        int fromVictim = 0;

    protected:
        using orv::Observer::update;
        void update(EventIterator begin, EventIterator end) override
        {
            // Taken before the reset, since get() gives null afterwards. From then on the address
            // is only compared, never followed.
            const orv::Observable* const address = victim->get();
            victim->reset();
            for (EventIterator it = begin; it != end; ++it) {
                const orv::Event& event = *it;
                fromVictim +=
                    &event.source() == address && typeid(event) == typeid(orv::StateChangedEvent);
            }
        }
        // The empty override accepts that an observable dies while this observer is still attached
        // to it, which is just what update() brings about.
        void observableDestroyed(const orv::Observable&) override {}
    } destroyer;
    destroyer.victim = &doomed;
    doomed->addObserver(destroyer);
    Notifier::blockNotifications();
    doomed->post();
    doomed->post();
    Notifier::unblockNotifications();
    EXPECT_EQ(doomed, nullptr);
    EXPECT_EQ(destroyer.fromVictim, 2);
}

TEST_F(ObserverTest, LargeBatchesGiveTheirMemoryBackOnceServedBeyondABudget)
{
    // 400 observers, 1,000 postings in one blocked section: 400,000 events waiting, more
    // than the room the large pending lists may keep together.
    constexpr std::size_t kObservers = 400;
    constexpr int kPostings = 1000;
    Source source;
    // Sized once and never grown: the source refers to these elements by address, and copies made
    // by a reallocation would start unattached.
    std::vector<Recorder> observers(kObservers);
    for (Recorder& observer : observers)
        source.addObserver(observer);
    // Adds up capacity rather than size, in the shared batch buffer and in each observer's pending
    // list, because a served list is empty yet may still hold its memory.
    const auto roomHeld = [&] {
        std::size_t room = Access::batchCapacity();
        for (const Recorder& observer : observers)
            room += Access::pendingCapacity(observer);
        return room;
    };
    Notifier::blockNotifications();
    for (int i = 0; i < kPostings; ++i)
        source.post();
    EXPECT_GE(roomHeld(), kObservers * kPostings);

    Notifier::unblockNotifications();
    for (const Recorder& observer : observers) {
        ASSERT_EQ(observer.updates(), 1u);
        EXPECT_EQ(observer.batches[0].size(), static_cast<std::size_t>(kPostings));
    }
    // What stays is the budget of 2^18 events and one list's room beyond it.
    EXPECT_LE(roomHeld(), (std::size_t{1} << 18) + 2048);
}

TEST_F(ObserverTest, GraphAccessShowsLinksInOrderAndWhatWaits)
{
    // a -> first, second; b -> second. While first is served, second still waits for a's
    // posting, whether or not the scheduler has filed it yet.
    Source a;
    Source b;
    Recorder first;
    Recorder second;
    Lazy lazy;
    a.addObserver(first);
    a.addObserver(second);
    b.addObserver(second);
    lazy.watch(a);
    std::vector<const orv::Observer*> observers;
    orv::detail::GraphAccess::forEachObserver(
        a, [&](const orv::Observer& o) { observers.push_back(&o); });
    EXPECT_EQ(observers, (std::vector<const orv::Observer*>{&first, &second, &lazy.asObserver()}));
    std::vector<const orv::Observable*> observables;
    orv::detail::GraphAccess::forEachObservable(
        second, [&](const orv::Observable& o) { observables.push_back(&o); });
    EXPECT_EQ(observables, (std::vector<const orv::Observable*>{&a, &b}));

    std::vector<std::size_t> whileFirstIsServed;
    first.onUpdate = [&] {
        whileFirstIsServed = {orv::detail::GraphAccess::pendingCount(first),
                              orv::detail::GraphAccess::pendingCount(second)};
    };
    EXPECT_TRUE(orv::detail::GraphAccess::outOfDate(lazy));
    a.post();
    // An observer's events leave its pending list before its update runs, so first already shows 0
    // from inside its own callback while second still shows 1.
    EXPECT_EQ(whileFirstIsServed, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(orv::detail::GraphAccess::pendingCount(second), 0u);
    lazy.refresh();
    EXPECT_FALSE(orv::detail::GraphAccess::outOfDate(lazy));
}

}  // namespace
