// GraphAccess.h - read-only access to the observation graph for the graph writer (internal)
//
// The graph writer reads links, pending counts and out-of-date flags that the graph classes
// keep private. All of that reading goes through this one class, a friend of Observable,
// Observer and LazyObject, so that a change of their insides is a change of this file alone.
// Nothing here changes the graph or calls a virtual function of the application's classes.

#ifndef ORV_SRC_NOTIFY_GRAPHACCESS_H
#define ORV_SRC_NOTIFY_GRAPHACCESS_H

#include <orv/LazyObject.h>
#include <orv/Notifier.h>
#include <orv/Observable.h>
#include <orv/Observer.h>

#include <cstddef>
#include <typeinfo>

namespace orv {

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

    static Parts partsOf(const Observable& observable);
    static Parts partsOf(const Observer& observer);
    static Parts partsOf(const LazyObject& lazy);

    /// Calls `f(const Observer&)` for each observer of `observable`, in the order of
    /// attachment.
    template <class F>
    static void forEachObserver(const Observable& observable, F f)
    {
        for (const Observer* observer : observable.observers)
            if (observer)  // a detached observer leaves an empty slot
                f(*observer);
    }

    /// Calls `f(const Observable&)` for each observable of `observer`, in the order of
    /// attachment.
    template <class F>
    static void forEachObservable(const Observer& observer, F f)
    {
        for (const Observer::Attachment& attachment : observer.observables)
            f(*attachment.observable);
    }

    static std::size_t pendingCount(const Observer& observer) noexcept
    {
        return observer.pendingEvents.size();
    }

    static bool outOfDate(const LazyObject& lazy) noexcept { return lazy.needsUpdate; }
};

}  // namespace orv

#endif  // ORV_SRC_NOTIFY_GRAPHACCESS_H
