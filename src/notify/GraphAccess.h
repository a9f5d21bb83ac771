// GraphAccess.h - internal: read-only views of the observation graph for the library's own code

#ifndef ORV_SRC_NOTIFY_GRAPHACCESS_H
#define ORV_SRC_NOTIFY_GRAPHACCESS_H

#include <orv/LazyObject.h>
#include <orv/Notifier.h>
#include <orv/Observable.h>
#include <orv/Observer.h>

#include <cstddef>

namespace orv {

/// What the library's own tools (writers of the graph, adaptors of observers) may read of
/// the graph without changing it. Not part of the library's interface.
class GraphAccess {
public:
    /// `visit(const Observer&)` for each observer of `observable`, in the order of attachment.
    template <class Visit>
    static void forEachObserver(const Observable& observable, Visit visit)
    {
        for (std::size_t slot = observable.leadingGaps; slot < observable.observers.size(); ++slot)
            if (const Observer* observer = observable.observers[slot])
                visit(*observer);
    }

    /// `visit(const Observable&)` for each observable of `observer`, in the order of
    /// attachment.
    template <class Visit>
    static void forEachObservable(const Observer& observer, Visit visit)
    {
        for (const Observer::Attachment& attachment : observer.observables)
            visit(*attachment.observable);
    }

    /// The number of events waiting to be delivered to `observer`.
    static std::size_t pendingCount(const Observer& observer) noexcept
    {
        std::size_t count = observer.pendingEvents.size();
        // A posting served straight from its observable's slots counts for those not yet
        // served.
        const Notifier* scheduler = Notifier::ifCreated();
        if (scheduler && scheduler->slotRun.observable) {
            const std::size_t attachment = observer.findAttachment(scheduler->slotRun.observable);
            if (attachment != observer.observables.size() &&
                observer.observables[attachment].slot >= scheduler->slotRun.next)
                ++count;
        }
        return count;
    }

    /// True when `lazy` is out of date: its next updateNow() recomputes.
    static bool outOfDate(const LazyObject& lazy) noexcept { return lazy.needsUpdate; }
};

}  // namespace orv

#endif  // ORV_SRC_NOTIFY_GRAPHACCESS_H
