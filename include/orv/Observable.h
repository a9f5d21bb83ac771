// orv/Observable.h - the subject of change notifications, and the events it posts
//
// An application's model class derives from Observable and calls notifyObservers() when its
// state changes. Every attached observer (orv/Observer.h) gets the event appended to its
// pending list, in the order of attachment, and the scheduler (orv/Notifier.h) then serves
// the observers shallowest first, each with its whole batch:
//
//     class Temperature : public orv::Observable {
//     public:
//         void set(double celsius) { value = celsius; notifyObservers(); }
//         double get() const { return value; }
//     private:
//         double value = 0;
//     };
//
//     Temperature t;
//     t.addObserver(display);      // display derives from orv::Observer
//     t.set(21.5);                 // display's update() has run when this returns
//
// Events are handled through shared pointers to constant events, so one event object can
// wait in many observers' lists at once; notifyObservers() posts the observable's own
// StateChangedEvent, the same object every time.
//
// WARNING: an observable destroyed while observers are attached tells each of them through
// observableDestroyed(), whose default throws std::logic_error. The exception leaves the
// observable's destructor, which ends the process when that destructor runs inside another
// destructor that lets nothing out (a smart pointer's, a container's). Detach such observers
// first, or give them an observableDestroyed() that accepts.

#ifndef ORV_OBSERVABLE_H
#define ORV_OBSERVABLE_H

#include <orv/Export.h>
#include <orv/Notifier.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace orv {

class Observer;

/// The polymorphic base of every notification: it names the observable it is about.
///
/// Only derived classes create events. Receivers tell kinds of events apart by their
/// dynamic type.
class ORV_EXPORT Event {
public:
    /// Changes nothing: the source is fixed at construction.
    Event& operator=(const Event& other) noexcept;
    virtual ~Event();

    /// The observable that posted this event.
    const Observable& source() const noexcept { return source_; }

protected:
    /// An event about `source`.
    explicit Event(const Observable& source) noexcept : source_(source) {}

    /// An event about the same source as `other`.
    Event(const Event& other) noexcept = default;

private:
    const Observable& source_;
};

/// The event an observable posts when it is given no other: "my state has changed".
class ORV_EXPORT StateChangedEvent : public Event {
public:
    /// An event saying that the state of `source` has changed.
    explicit StateChangedEvent(const Observable& source) noexcept : Event(source) {}
    /// An event about the same source as `other`.
    StateChangedEvent(const StateChangedEvent& other) noexcept = default;
    /// Changes nothing: the source is fixed at construction.
    StateChangedEvent& operator=(const StateChangedEvent& other) noexcept;
    ~StateChangedEvent() override;
};

/// The subject side of change propagation: keeps its observers and posts events to them.
///
/// Observers are kept in the order of attachment, each once; a link exists on both sides
/// (the observer lists this observable too) or on neither. The graph stays acyclic: an
/// attachment that would close a cycle is rejected. Copies start unattached and share
/// nothing with the original.
///
/// Destruction tells every observer, front to back, through its observableDestroyed() and
/// detaches it right after. If one of them throws, every observer still attached is
/// detached before that exception leaves (the later ones untold); while another exception
/// is propagating, the destructor tells and detaches every observer and throws nothing.
///
/// Attaching, detaching and destroying cost about the same per link whatever the shape of
/// the graph (an observer of a million observables, an observable of a million observers,
/// a long chain built or torn down in either order). Not thread-safe.
class ORV_EXPORT Observable : protected virtual Notifier::Node {
public:
    /// Tells and detaches every observer (see the class comment).
    ///
    /// Throws what an observer's observableDestroyed() throws; the default one throws
    /// std::logic_error("Observable with live observers has been destroyed").
    ///
    /// Allocates nothing once it has begun: when every observer accepts the destruction it
    /// throws nothing, whatever memory is left, and every depth below is right.
    ~Observable() noexcept(false) override;

    /// Attaches `observer`, at the back; attaching it again has no effect.
    ///
    /// The observer's depth becomes at least this observable's depth plus one; nothing is
    /// posted or delivered. Throws std::logic_error("Observable::addObserver: the attachment
    /// would close a cycle") when the observer is this observable itself or lies upstream of
    /// it, with the graph, the depths and the queue as before the call; also when a depth set
    /// by hand (Notifier::Node::setDepth) puts an observer below its inputs. Throws
    /// std::overflow_error("Observable::addObserver: a depth would pass the largest value")
    /// when a depth would pass 2^32 - 1, with everything as before the call.
    void addObserver(Observer& observer) const;

    /// Detaches `observer`, dropping its pending events from this observable; no effect
    /// when it is not attached.
    ///
    /// A failed allocation (std::bad_alloc) comes before anything changes: the link, the
    /// depths and the queue are as before the call. Once the link is undone nothing
    /// allocates, however far the change of depth travels.
    void removeObserver(Observer& observer) const;

protected:
    /// No observers; its own StateChangedEvent. Throws std::bad_alloc when the event cannot
    /// be made.
    Observable();

    /// As Observable(): neither the observers nor the event of `other` are taken over.
    Observable(const Observable& other);

    /// Changes nothing: the observers stay where they are.
    Observable& operator=(const Observable& other) noexcept;

    /// Appends `event` to the pending list of every observer, in the order of attachment,
    /// then delivers unless delivery is blocked or already running.
    ///
    /// Throws std::invalid_argument("Observable::notifyObservers: null event") for a null
    /// event, and std::logic_error("Observable::notifyObservers: event has an incorrect
    /// source attribute") when the event is about another observable, both before anything
    /// changes. An exception from an update passes through, every observer having the event.
    ///
    /// A failed allocation while posting (std::bad_alloc) leaves the event with no observer
    /// at all: room in every pending list and in the queue is made before it is appended
    /// anywhere. Every lazy object below this observable is then marked out of date, so that
    /// none of them goes on returning a value its inputs no longer give.
    void notifyObservers(std::shared_ptr<const Event> event) const;

    /// Posts this observable's own StateChangedEvent, as above.
    void notifyObservers() const;

    /// True when an observer is attached.
    bool hasObservers() const noexcept { return liveObservers != 0; }

private:
    friend class Observer;                  // the links are mirrored on both sides
    friend class detail::DepthPropagation;  // walks the observers to pass a depth change on
    friend class detail::GraphAccess;       // read-only, for the graph writer
    friend class detail::SlotRun;           // serves the observers straight from the slots

    static constexpr std::size_t kNoSlot = ~std::size_t{0};

    /// The first slot that holds an observer, or the number of slots. With liveSlotFrom(),
    /// the one way the observers are walked: a detached observer leaves an empty slot, and
    /// the empty slots before the first observer are counted, so that detaching from the
    /// front never walks them again.
    std::size_t firstLiveSlot() const noexcept
    {
        leadingGaps = liveSlotFrom(leadingGaps);
        return leadingGaps;
    }
    /// Calls `visit(Observer&)` for each observer, front to back, where nothing that runs
    /// meanwhile can change the list (no code of the application's).
    template <class Visit>
    void forEachObserverQuietly(Visit visit) const
    {
        Observer* const* const end = observers.data() + observers.size();
        for (Observer* const* slot = observers.data() + firstLiveSlot(); slot != end; ++slot)
            if (*slot)
                visit(**slot);
    }
    /// The first slot from `slot` on that holds an observer, or the number of slots.
    std::size_t liveSlotFrom(std::size_t slot) const noexcept
    {
        while (slot < observers.size() && !observers[slot])
            ++slot;
        return slot;
    }
    /// The slot of `observer`, or kNoSlot; looks through this observable's list.
    std::size_t slotOf(const Observer& observer) const noexcept;

    void post(std::shared_ptr<const Event>&& event) const;
    void unlink(Observer& observer, std::size_t slot) const noexcept;
    void detach(std::size_t slot, bool fell) const noexcept;
    void detachAllQuietly(bool fell) const noexcept;
    void compactObservers() const noexcept;
    void pin() const noexcept { ++pins; }
    void unpin() const noexcept
    {
        if (--pins == 0 && compactionDue())
            compactObservers();
    }
    /// The slots hold gaps enough to be closed: none is live, or the gaps are many and
    /// outnumber the observers.
    bool compactionDue() const noexcept
    {
        const std::size_t gaps = observers.size() - liveObservers;
        return gaps != 0 && (liveObservers == 0 || (gaps >= 16 && gaps >= liveObservers));
    }

    // The attached observers in the order of attachment, and beside each the place this
    // observable takes in that observer's own list. A detached observer leaves an empty
    // slot, so the slots of the others (mirrored in their own lists) stay put; the list is
    // compacted once the gaps outnumber the observers.
    mutable std::vector<Observer*> observers;
    mutable std::vector<std::size_t> attachments;
    mutable std::size_t liveObservers = 0;
    mutable std::size_t leadingGaps = 0;  // empty slots before the first observer
    // The walks that need every slot to stay put (a posting served straight from the slots,
    // the destructor): while one is live a detached observer only empties its slot, and the
    // last to end compacts the list.
    mutable std::uint32_t pins = 0;
    // This observable's own StateChangedEvent, held as the type that is posted. It is the
    // only owner while the event waits in pending lists (see notifyObservers()).
    std::shared_ptr<const Event> defaultEvent;
};

}  // namespace orv

#endif  // ORV_OBSERVABLE_H
