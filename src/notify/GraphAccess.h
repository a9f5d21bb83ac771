// GraphAccess.h - internal: read-only views of the observation graph for the library's own code
//
// The graph writer reads links, pending counts and out-of-date flags that the graph classes
// keep private. All of that reading goes through this one class, a friend of Notifier,
// Observable, Observer and LazyObject, so that a change of their insides is a change of this
// file alone. Nothing here changes the graph or calls a virtual function of the application's
// classes. The tests' own window on the engine (NotifierTestAccess, which they define) reads
// through this class too: it is named here, and in no installed header.

#ifndef ORV_SRC_NOTIFY_GRAPHACCESS_H
#define ORV_SRC_NOTIFY_GRAPHACCESS_H

#include <orv/LazyObject.h>
#include <orv/Notifier.h>
#include <orv/Observable.h>
#include <orv/Observer.h>

#include "Delivery.h"
#include "Queue.h"
#include "SchedulerQueue.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <typeinfo>
#include <vector>

namespace orv::detail {

class NotifierTestAccess;  // defined by the tests only

/// What the library's own tools (writers of the graph, adaptors of observers) may read of
/// the graph without changing it. Not part of the library's interface.
class GraphAccess {
public:
    /// The parts one object of the graph has: an observable, an observer, or both (a lazy
    /// object, or a class of the application's that derives from both); null where it has
    /// none. `node` is the depth they share, `object` the whole object's address.
    struct Parts {
        const Notifier::Node* node = nullptr;
        const Observable* observable = nullptr;
        const Observer* observer = nullptr;
        const LazyObject* lazy = nullptr;
        const void* object = nullptr;
        const std::type_info* type = nullptr;  // the whole object's class
    };

    static const Notifier::Node& nodeOf(const Observable& observable) noexcept
    {
        return observable;
    }
    static const Notifier::Node& nodeOf(const Observer& observer) noexcept { return observer; }

    /// The parts of the object that `part` belongs to, as its node records them.
    template <class Part>
    static Parts partsOf(const Part& part)
    {
        const Notifier::Node& node = nodeOf(part);
        Parts parts;
        parts.node = &node;
        parts.observable = node.observablePart;
        parts.observer = node.observerPart;
        parts.lazy = node.lazyPart;
        parts.object = dynamic_cast<const void*>(&part);
        parts.type = &typeid(part);
        return parts;
    }

    /// The observable part of `lazy` (a protected base, reached here as a friend).
    static const Observable& observableOf(const LazyObject& lazy) noexcept { return lazy; }

    /// `visit(const Observer&)` for each observer of `observable`, in the order of attachment.
    template <class Visit>
    static void forEachObserver(const Observable& observable, Visit visit)
    {
        for (std::size_t slot = observable.firstLiveSlot(); slot < observable.observers.size();
             slot = observable.liveSlotFrom(slot + 1))
            visit(*observable.observers[slot]);
    }

    /// `visit(const Observable&)` for each observable of `observer`, in the order of
    /// attachment.
    template <class Visit>
    static void forEachObservable(const Observer& observer, Visit visit)
    {
        for (std::size_t i = observer.liveAttachmentFrom(0); i < observer.observables.size();
             i = observer.liveAttachmentFrom(i + 1))
            visit(*observer.observables[i].observable);
    }

    /// The number of events waiting to be delivered to `observer`, counting the one a
    /// posting served straight from its observable's slots still holds for it.
    static std::size_t pendingCount(const Observer& observer) noexcept
    {
        std::size_t count = observer.pendingEvents.size();
        if (const Notifier* scheduler = Notifier::ifCreated())
            count += scheduler->slotRun().pendingFor(observer);
        return count;
    }

    /// True when `lazy` is out of date: its next updateNow() recomputes.
    static bool outOfDate(const LazyObject& lazy) noexcept { return lazy.needsUpdate; }

    /// Marks `lazy` out of date, without posting: for the library's own recovery from a
    /// posting that failed.
    static void markOutOfDate(const LazyObject& lazy) noexcept { lazy.needsUpdate = true; }

private:
    // The tests' window: the private state as it is, for their checks.
    friend class NotifierTestAccess;

    using Events = std::vector<std::shared_ptr<const Event>>;

    /// Where an observer stands in the scheduler's queue.
    struct QueueLinks {
        bool queued;
        std::uint32_t depth;  // the list it is filed in, while queued
        const Observer* prev;
        const Observer* next;
    };

    static Notifier& scheduler() { return Notifier::instance(); }
    static void fileSlotRun(Notifier& s) { s.fileSlotRun(); }
    static int blockCount(const Notifier& s) noexcept { return s.blockCount; }
    static ObserverQueue& queue(Notifier& s) noexcept { return s.queue(); }
    static bool queueEmpty(const Notifier& s) noexcept { return s.queue().empty(); }
    static bool queueConsistent(const Notifier& s) noexcept { return s.queue().consistent(); }
    // Queued, and in the list of the depth it has now.
    static bool isQueued(const Notifier&, const Observer& o) noexcept
    {
        return o.queued && o.queueDepth == nodeOf(o).depth();
    }
    static const SlotRun& slotRun(const Notifier& s) noexcept { return s.slotRun(); }
    static const Events& batch(const Notifier& s) noexcept { return s.batch; }

    static QueueLinks queueLinks(const Observer& o) noexcept
    {
        return {o.queued, o.queueDepth, o.queuePrev, o.queueNext};
    }
    static const Events& pendingEvents(const Observer& o) noexcept { return o.pendingEvents; }
    static const auto& attachments(const Observer& o) noexcept { return o.observables; }
    static std::size_t liveObservables(const Observer& o) noexcept { return o.liveObservables; }
    static std::size_t findAttachment(const Observer& o, const Observable& observable) noexcept
    {
        return o.findAttachment(&observable);
    }
    static const std::vector<Observer*>& slots(const Observable& o) noexcept { return o.observers; }
    static const std::vector<std::size_t>& slotAttachments(const Observable& o) noexcept
    {
        return o.attachments;
    }
    static std::size_t liveObservers(const Observable& o) noexcept { return o.liveObservers; }
};

}  // namespace orv::detail

#endif  // ORV_SRC_NOTIFY_GRAPHACCESS_H
