/*
 * Checks the links between observables and observers: attaching and detaching, the events a
 * posting carries, the depths that follow from the links, what destroying an observable does to
 * them, and the refusal of attachments that would close a cycle. Links are read from both sides
 * through Access, because each side keeps its own record and the two must agree. Many tests hold a
 * block while they work, so that events stay pending and can be inspected before an unblock
 * delivers them. Where destruction is expected to fail, the observable is created with new, so
 * that the exception leaves a delete expression that can be caught.
 */
#include <orv/Observable.h>

#include "NotifyTestSupport.h"

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace {

using namespace notifytest;
using orv::Notifier;

static_assert(!std::is_constructible_v<orv::Observable>);                     // a base only
static_assert(!std::is_constructible_v<orv::Event, const orv::Observable&>);  // derived only
static_assert(std::is_constructible_v<orv::StateChangedEvent, const orv::Observable&>);
// The destructor reports an observer that does not accept the destruction by throwing. If it were
// noexcept, that exception would end the process.
static_assert(!noexcept(std::declval<orv::Observable&>().~Observable()));

using ObservableTest = NotifyTest;

// The result is in order of attachment, so callers can compare it with a written list.
std::vector<const orv::Observer*> observersOf(const orv::Observable& observable)
{
    return Access::observersOf(observable);
}

TEST_F(ObservableTest, AttachingTwiceKeepsOneLinkAndDetachingAStrangerDoesNothing)
{
    Source source;
    Recorder a;
    Recorder b;
    source.addObserver(a);
    source.addObserver(b);
    source.addObserver(a);
    // The repeated attachment neither adds an entry nor moves a to the end.
    EXPECT_EQ(observersOf(source), (std::vector<const orv::Observer*>{&a, &b}));
    EXPECT_EQ(Access::observablesOf(a).size(), 1u);
    EXPECT_EQ(a.depth(), 1u);

    Recorder stranger;
    source.removeObserver(stranger);
    EXPECT_EQ(observersOf(source).size(), 2u);

    source.post();
    EXPECT_EQ(a.updates(), 1u);
    // A doubled link would show here as two events in the batch.
    EXPECT_EQ(a.batches[0].size(), 1u);
}

TEST_F(ObservableTest, PostsInOrderOfAttachmentAndTheSameDefaultEventEveryTime)
{
    Log log;
    Source source;
    Recorder first("first", &log);
    Recorder second("second", &log);
    source.addObserver(first);
    source.addObserver(second);

    source.post();
    EXPECT_EQ(log, (Log{"first", "second"}));
    ASSERT_EQ(first.batches[0].size(), 1u);
    // The recorder keeps only addresses. Reading the event after delivery works because the
    // default event is kept by its source, which is still alive.
    EXPECT_EQ(&first.batches[0][0]->source(), &source);
    EXPECT_NE(dynamic_cast<const orv::StateChangedEvent*>(first.batches[0][0]), nullptr);

    Notifier::blockNotifications();
    source.post();
    source.post();
    Notifier::unblockNotifications();
    ASSERT_EQ(second.updates(), 2u);
    // Postings under a block are not merged: the batch has two entries, both pointing at the same
    // event object.
    ASSERT_EQ(second.batches[1].size(), 2u);
    EXPECT_EQ(second.batches[1][0], second.batches[1][1]);
    EXPECT_EQ(second.batches[1][0], first.batches[0][0]);  // one event object, ever
}

TEST_F(ObservableTest, RejectsAnEventOfAnotherSourceOrNoEventBeforeAnythingChanges)
{
    Source source;
    Source other;
    Recorder observer;
    source.addObserver(observer);
    // With the block in force, an event queued by mistake would stay pending and be seen by the
    // checks below instead of being delivered at once.
    Notifier::blockNotifications();

    expectThrows<std::logic_error>(
        [&] { source.post(std::make_shared<TaggedEvent>(other, 1)); },
        "Observable::notifyObservers: event has an incorrect source attribute");
    // nullptr converts to an empty shared_ptr, so this calls the overload that takes an event and
    // not the plain posting.
    expectThrows<std::invalid_argument>([&] { source.post(nullptr); },
                                        "Observable::notifyObservers: null event");
    EXPECT_EQ(Access::pendingCount(observer), 0u);
    EXPECT_FALSE(Access::isFiled(observer));
    Notifier::unblockNotifications();
    EXPECT_EQ(observer.updates(), 0u);
}

TEST_F(ObservableTest, CopiesAndAssignmentsTakeNoLinksOver)
{
    Source original;
    Recorder observer;
    original.addObserver(observer);

    Source copy(original);
    EXPECT_FALSE(copy.hasObservers());
    copy.post();
    EXPECT_EQ(observer.updates(), 0u);

    Recorder copyWatcher;
    copy.addObserver(copyWatcher);
    copy.post();
    ASSERT_EQ(copyWatcher.updates(), 1u);
    EXPECT_EQ(&copyWatcher.batches[0][0]->source(), &copy);  // its own event

    // Assignment works in neither direction: copy keeps the watcher it had and does not gain the
    // observer of original.
    copy = original;
    EXPECT_EQ(observersOf(copy), std::vector<const orv::Observer*>{&copyWatcher});
    EXPECT_EQ(observersOf(original), std::vector<const orv::Observer*>{&observer});
}

TEST_F(ObservableTest, SettingTheDepthPassesItToTheObservers)
{
    Source source;
    Recorder a;
    Recorder b;
    source.addObserver(a);
    source.addObserver(b);
    source.setDepth(5);
    EXPECT_EQ(a.depth(), 6u);
    EXPECT_EQ(b.depth(), 6u);
    source.setDepth(0);
    // The depth comes down again as well: it follows the source's current depth and is not the
    // highest value ever seen.
    EXPECT_EQ(a.depth(), 1u);
}

TEST_F(ObservableTest, IsIndirectObserverOfIsAlwaysFalse)
{
    Source source;
    Recorder observer;
    // lazy is destroyed before observer at the end of the test and is still linked to it, which
    // would throw if the observer did not accept it.
    observer.acceptDestruction = true;
    Lazy lazy;
    source.addObserver(observer);
    lazy.watch(source);
    lazy.addObserver(observer);
    // observer watches lazy, which watches source, so a real indirect link exists among the nine
    // pairs asked about. The answer is false for that one too, and for a node asked about itself.
    const std::vector<const orv::Notifier::Node*> nodes{&source.node(), &observer.node(),
                                                        &lazy.node()};
    for (const orv::Notifier::Node* asked : nodes)
        for (const orv::Notifier::Node* given : nodes)
            EXPECT_FALSE(asked->isIndirectObserverOf(*given));
}

// --- Destruction ---------------------------------------------------------------------------

TEST_F(ObservableTest, DestructionTellsAnAcceptingObserverAndDetachesIt)
{
    Source keeper;
    Recorder observer;
    observer.acceptDestruction = true;
    keeper.addObserver(observer);
    keeper.setDepth(2);
    const orv::Observable* address = nullptr;
    {
        Source doomed;
        // Kept only to be compared later; it is not followed once doomed is gone.
        address = &doomed;
        doomed.setDepth(6);
        doomed.addObserver(observer);
        ASSERT_EQ(observer.depth(), 7u);
        // Taken inside the scope and released after it, so doomed is destroyed while its events
        // are still waiting.
        Notifier::blockNotifications();
        doomed.post();
        // The keeper's event lies between two from doomed, so the events to drop have to be picked
        // by their source and not cut from one end.
        keeper.post();
        doomed.post();
    }
    EXPECT_EQ(observer.destroyedSources, std::vector<const orv::Observable*>{address});
    // Recomputed from the observable that is left: keeper is at 2, so the observer goes from 7 to
    // 3.
    EXPECT_EQ(observer.depth(), 3u);
    EXPECT_EQ(Access::observablesOf(observer), std::vector<const orv::Observable*>{&keeper});
    EXPECT_EQ(Access::pendingCount(observer), 1u);  // only the keeper's event is left
    EXPECT_TRUE(Access::isQueued(observer));
    Notifier::unblockNotifications();
    ASSERT_EQ(observer.updates(), 1u);
    EXPECT_EQ(&observer.batches[0][0]->source(), &keeper);
}

TEST_F(ObservableTest, DestructionTellsEveryObserverEvenWhenEachDetachesItself)
{
    // Each observer detaches itself from inside observableDestroyed. Taking "the observer
    // now first" after that would skip every second one; all four must be told.
    Recorder observers[4];
    {
        Source doomed;
        for (Recorder& observer : observers) {
            observer.acceptDestruction = true;
            observer.onDestroyed = [&doomed, &observer] { doomed.removeObserver(observer); };
            doomed.addObserver(observer);
        }
    }
    for (const Recorder& observer : observers) {
        // Exactly one entry means that the observer was neither passed over nor told twice.
        EXPECT_EQ(observer.destroyedSources.size(), 1u);
        EXPECT_TRUE(Access::observablesOf(observer).empty());
    }
}

TEST_F(ObservableTest, AComplainingObserverBehindASelfDetachingOneStillMakesDestructionFail)
{
    Recorder selfDetaching;
    selfDetaching.acceptDestruction = true;
    Recorder complaining;  // keeps the default observableDestroyed
    // A delete expression frees the memory even when the destructor throws, so the failed
    // destruction below leaks nothing.
    auto* doomed = new Source;
    selfDetaching.onDestroyed = [&] { doomed->removeObserver(selfDetaching); };
    doomed->addObserver(selfDetaching);
    doomed->addObserver(complaining);

    expectThrows<std::logic_error>([&] { delete doomed; },
                                   "Observable with live observers has been destroyed");
    // The link is removed although this observer's refusal is what made the destruction fail; a
    // link left here would point at freed memory.
    EXPECT_TRUE(Access::observablesOf(complaining).empty());
}

TEST_F(ObservableTest, AThrowingObserverLeavesNoObserverLinkedToTheDeadObservable)
{
    Source keeper;
    Recorder told;
    told.acceptDestruction = true;
    Recorder complaining;
    Recorder untold;
    untold.acceptDestruction = true;
    // A living source for untold, so that its later state can be told apart from that of an
    // observer with no links left.
    keeper.addObserver(untold);

    Notifier::blockNotifications();
    auto* doomed = new Source;
    doomed->setDepth(9);
    doomed->addObserver(told);
    doomed->addObserver(complaining);
    doomed->addObserver(untold);
    // Queued under the block, so all three observers hold an event from doomed when it is deleted.
    doomed->post();
    expectThrows<std::logic_error>([&] { delete doomed; },
                                   "Observable with live observers has been destroyed");
    // Every link is gone on both sides, the events of the dead observable dropped, the
    // depths recomputed; the one after the thrower was not told.
    EXPECT_EQ(told.destroyedSources.size(), 1u);
    EXPECT_TRUE(untold.destroyedSources.empty());
    for (const Recorder* observer : {&told, &complaining}) {
        EXPECT_TRUE(Access::observablesOf(*observer).empty());
        // With no observable left, the depth falls from 10 back to 0.
        EXPECT_EQ(observer->depth(), 0u);
        EXPECT_FALSE(Access::isFiled(*observer));
    }
    EXPECT_EQ(Access::observablesOf(untold), std::vector<const orv::Observable*>{&keeper});
    // keeper is at depth 0, so the observer returns to 1 from the 10 it had below doomed.
    EXPECT_EQ(untold.depth(), 1u);
    EXPECT_EQ(Access::pendingCount(untold), 0u);

    keeper.post();
    Notifier::unblockNotifications();  // nothing touches the freed observable (ASan)
    // The only event delivered is the keeper's, which shows that untold still works normally after
    // the failed destruction.
    EXPECT_EQ(untold.updates(), 1u);
    EXPECT_EQ(complaining.updates(), 0u);
}

TEST_F(ObservableTest, DestructionDuringUnwindingDetachesEveryObserverAndThrowsNothing)
{
    Recorder complaining;
    Recorder accepting;
    accepting.acceptDestruction = true;
    try {
        Source doomed;
        doomed.addObserver(complaining);
        doomed.addObserver(accepting);
        // Leaving the block destroys doomed while this exception is in flight. A second one
        // escaping from its destructor would call std::terminate.
        throw std::runtime_error("first");
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "first");  // not replaced, and the process lives on
    }
    EXPECT_TRUE(Access::observablesOf(complaining).empty());
    EXPECT_TRUE(Access::observablesOf(accepting).empty());
    // accepting was attached behind the complaining observer and is told all the same, unlike in a
    // destruction that throws, where those after the thrower are not.
    EXPECT_EQ(accepting.destroyedSources.size(), 1u);
}

TEST_F(ObservableTest, DestroyingAnObservableWithAPlainObserverThrowsTheLogicError)
{
    Recorder observer;
    auto* doomed = new Source;
    doomed->addObserver(observer);
    expectThrows<std::logic_error>([&] { delete doomed; },
                                   "Observable with live observers has been destroyed");
    EXPECT_TRUE(Access::observablesOf(observer).empty());
}

TEST_F(ObservableTest, AnObserverThatDeletesItselfWhenToldIsNotTouchedAgain)
{
    auto* selfDeleting = new Recorder;
    selfDeleting->acceptDestruction = true;
    // The observer is gone as soon as this returns, so the destruction of doomed may not read it
    // again, not even to remove the link, and still has to reach next.
    selfDeleting->onDestroyed = [selfDeleting] { delete selfDeleting; };
    Recorder next;
    next.acceptDestruction = true;
    {
        Source doomed;
        doomed.addObserver(*selfDeleting);
        doomed.addObserver(next);
    }
    EXPECT_EQ(next.destroyedSources.size(), 1u);
}

// --- Cycles --------------------------------------------------------------------------------

struct GraphSnapshot {
    std::vector<std::uint32_t> depths;
    std::vector<std::vector<const orv::Observer*>> observers;
    std::vector<std::vector<const orv::Observable*>> observables;
    std::vector<const orv::Observer*> queue;
    std::vector<std::vector<const orv::Event*>> pending;

    bool operator==(const GraphSnapshot& o) const
    {
        return depths == o.depths && observers == o.observers && observables == o.observables &&
               queue == o.queue && pending == o.pending;
    }
};

// Only lazy nodes are given; their links to a plain Source appear in the observables of each node.
// The queue is taken once, since it belongs to the scheduler and not to a node.
GraphSnapshot snapshot(const std::vector<const Lazy*>& nodes)
{
    GraphSnapshot s;
    for (const Lazy* node : nodes) {
        s.depths.push_back(node->depth());
        s.observers.push_back(Access::observersOf(node->asObservable()));
        s.observables.push_back(Access::observablesOf(node->asObserver()));
        s.pending.push_back(Access::pending(node->asObserver()));
    }
    s.queue = Access::queueContents();
    return s;
}

// Tries to make observer watch input, and expects the refusal with its exact message.
void expectCycleRejected(const Lazy& input, Lazy& observer)
{
    expectThrows<std::logic_error>([&] { input.addObserver(observer.asObserver()); },
                                   "Observable::addObserver: the attachment would close a cycle");
}

TEST_F(ObservableTest, AnAttachmentThatWouldCloseACycleIsRejectedWithEverythingAsBefore)
{
    // source -> a -> b -> c, and a -> c; b and c hold pending events, in that queue order.
    Source source;
    // Inputs are declared before the objects that watch them, so watchers are destroyed first. The
    // other way round, an observable would die with a live observer attached and throw.
    Source other;
    Lazy a("a");
    Lazy b("b");
    Lazy c("c");
    a.watch(source);
    b.watch(a.asObservable());
    c.watch(b.asObservable());
    c.watch(a.asObservable());
    b.watch(other);
    c.watch(other);
    Notifier::blockNotifications();
    // b is at depth 2 and c at 3, each with one pending event. This gives the snapshots a queue
    // and pending events to compare, not just links and depths.
    other.post();
    const std::vector<const Lazy*> nodes{&a, &b, &c};
    const GraphSnapshot before = snapshot(nodes);

    expectCycleRejected(c, a);  // through two lazy objects
    // Checked after each attempt, so a refusal that left a changed depth, a half-made link or a
    // refiled observer would be caught at the call that caused it.
    EXPECT_TRUE(snapshot(nodes) == before);
    expectCycleRejected(b, b);  // onto itself
    EXPECT_TRUE(snapshot(nodes) == before);
    expectCycleRejected(c, b);
    EXPECT_TRUE(snapshot(nodes) == before);
    EXPECT_TRUE(Access::queueConsistent());

    // b is served before c because it is shallower, so what b posts during its update joins the
    // batch c is still waiting with.
    Notifier::unblockNotifications();
    EXPECT_EQ(b.deliveries, 1u);
    EXPECT_EQ(c.deliveries, 1u);  // its events from other and from b, in one batch
    EXPECT_EQ(c.batchSizes, std::vector<std::size_t>{2});
}

TEST_F(ObservableTest, ADepthSetByHandBelowTheInputsLetsNoCycleThrough)
{
    // source -> a -> b, and b's depth set to 0 by hand: attaching a below b gives a no new
    // depth, so no depth change can come back round to find the cycle.
    Source source;
    Lazy a("a");
    Lazy b("b");
    a.watch(source);
    b.watch(a.asObservable());
    // a is at depth 1 through source, and an input at depth 0 would also put it at 1, so the
    // refusal has to come from following the links and not from a change of depth.
    b.setDepth(0);
    const std::vector<const Lazy*> nodes{&a, &b};
    const GraphSnapshot before = snapshot(nodes);

    expectCycleRejected(b, a);
    EXPECT_TRUE(snapshot(nodes) == before);
    expectCycleRejected(b, b);
    EXPECT_TRUE(snapshot(nodes) == before);

    source.post();  // returns: each is served once
    EXPECT_EQ(a.deliveries, 1u);
    EXPECT_EQ(b.deliveries, 1u);
}

TEST_F(ObservableTest, AttachingBelowAnotherBranchIsNoCycle)
{
    // A diamond is fine: d watches b and c, which both watch a.
    Source source;
    Lazy a;
    Lazy b;
    Lazy c;
    Lazy d;
    a.watch(source);
    b.watch(a.asObservable());
    c.watch(a.asObservable());
    d.watch(b.asObservable());
    EXPECT_NO_THROW(d.watch(c.asObservable()));
    EXPECT_NO_THROW(c.watch(b.asObservable()));
    // Attaching c below b moves c from 2 to 3, and that is passed on to d, which goes from 3 to 4.
    // The longest path, source to a to b to c to d, sets the depth.
    EXPECT_EQ(d.depth(), 4u);
}

}  // namespace
