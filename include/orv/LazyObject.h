// orv/LazyObject.h - an object computed from others, recomputed only when asked
//
// A LazyObject observes its inputs and is observable by its dependents. When an input
// changes it does not recompute: it marks itself out of date and posts its own
// StateChangedEvent at once, so the change reaches its dependents later in the same delivery
// run, each served once and after all of its inputs. The derived class recomputes in
// delayedUpdate(), which runs through updateNow() at most once per change:
//
//     class Sum : public orv::LazyObject {
//     public:
//         Sum(const Cell& left, const Cell& right) : a(left), b(right)
//         {
//             a.addObserver(*this);   // Cell derives from orv::Observable
//             b.addObserver(*this);
//         }
//         double value() const { updateNow(); return total; }
//     protected:
//         void delayedUpdate() const override { total = a.value() + b.value(); }
//     private:
//         const Cell& a;
//         const Cell& b;
//         mutable double total = 0;
//     };
//
// Its Observable and Observer parts are protected bases: the derived class decides what of
// them (addObserver, to take dependents) it offers to others, with a using-declaration. A
// FunctionObserver (orv/FunctionObserver.h) and writeGraph() (orv/GraphWriter.h) take a lazy
// object as it is.

#ifndef ORV_LAZYOBJECT_H
#define ORV_LAZYOBJECT_H

#include <orv/Export.h>
#include <orv/Notifier.h>
#include <orv/Observable.h>
#include <orv/Observer.h>

namespace orv {

/// The base of objects that are computed from observables and observed in turn.
///
/// One depth serves both sides: one more than the deepest input, and below every dependent.
/// Out of date after construction, after every delivery and after a failed delayedUpdate();
/// up to date after a delayedUpdate() that returned. Every delivery posts onward, so the
/// dependents are queued in every run that reaches this object.
///
/// Destruction detaches the object from its inputs first (its pending events dropped), its
/// depth falling to 0 without being passed on; then it tells and detaches its dependents as
/// ~Observable does, and they recompute their depths from that 0. Dependents that keep the
/// default observableDestroyed() make it throw. Not thread-safe.
class ORV_EXPORT LazyObject : protected virtual Observable, protected virtual Observer {
    friend class FunctionObserver;  // takes the observable side as a source

public:
    /// Copies the out-of-date flag and the depth; attached to nothing, with its own event.
    /// Throws std::bad_alloc when that event cannot be made.
    LazyObject(const LazyObject& other);

    /// Detaches from the inputs, then tells and detaches the dependents (see the class
    /// comment). Allocates nothing: when every dependent accepts the destruction it throws
    /// nothing, whatever memory is left.
    ~LazyObject() noexcept(false) override = 0;

protected:
    /// Out of date, attached to nothing.
    LazyObject();

    /// Copies the out-of-date flag only; links, events and depth stay as they are.
    LazyObject& operator=(const LazyObject& other) noexcept;

    /// Marks this object out of date and posts its StateChangedEvent to its dependents.
    ///
    /// Outside a delivery run this delivers at once; an exception from a dependent's update
    /// passes through, with the object already out of date. A posting that fails for want
    /// of memory (std::bad_alloc) reaches no dependent, and leaves this object and every
    /// lazy object below it out of date.
    void updateLater();

    /// Runs delayedUpdate() if the object is out of date. The object counts as up to date
    /// from the moment delayedUpdate() starts, so a call made while it runs returns at once;
    /// but when a delivery reaches the object meanwhile (delayedUpdate() changed one of its
    /// inputs, say) the object is out of date again, and a call made after that runs
    /// delayedUpdate() once more, inside the running one. When delayedUpdate() returns, the
    /// object stays out of date if such a delivery came after the last recomputation.
    ///
    /// An exception from delayedUpdate() passes through and leaves the object out of date.
    /// A delayedUpdate() may destroy its own object, and may then throw: nothing of the
    /// object is touched after it.
    void updateNow() const;

    using Observer::update;

    /// As updateLater(); the events are not looked at.
    void update(EventIterator begin, EventIterator end) override;

    /// Recomputes the object's result; does nothing here.
    virtual void delayedUpdate() const;

private:
    friend class detail::GraphAccess;  // for the graph writer, and a failed posting

    mutable bool needsUpdate;
    // While delayedUpdate() runs: set by the destructor, so that updateNow() touches nothing
    // of an object that its own delayedUpdate() has destroyed.
    mutable bool* destroyedDuringUpdate = nullptr;
};

}  // namespace orv

#endif  // ORV_LAZYOBJECT_H
