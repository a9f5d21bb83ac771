// orv/Observer.h - the receiving side of change notifications
//
// An Observer is attached to any number of observables (orv/Observable.h). Their events are
// appended to its pending list; when its turn comes in a delivery run (orv/Notifier.h) it gets
// them all at once, oldest first, through update(begin, end), whose default calls update():
//
//     class Display : public orv::Observer {
//     protected:
//         using orv::Observer::update;
//         void update(EventIterator begin, EventIterator end) override
//         {
//             for (auto it = begin; it != end; ++it)
//                 redrawFrom(it->source());
//         }
//     };
//
// The observer keeps its depth at one more than the deepest of its observables, so it is
// served after everything it depends on. An observer that may outlive one of its observables
// overrides observableDestroyed(); the default throws.

#ifndef ORV_OBSERVER_H
#define ORV_OBSERVER_H

#include <orv/Export.h>
#include <orv/Notifier.h>
#include <orv/Observable.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <type_traits>
#include <vector>

namespace orv {

/// Walks a sequence of pointers (plain or smart) and yields the objects they point to.
///
/// `Iterator` is the underlying iterator, whose elements point to `Value`s; dereferencing
/// yields a `Value&`. A forward iterator: increments and comparisons act on the underlying
/// iterator.
template <class Iterator, class Value>
class IndirectIterator {
public:
    using iterator_category = std::forward_iterator_tag;  ///< A forward iterator.
    using value_type = std::remove_cv_t<Value>;           ///< The objects pointed to.
    /// The distance type of the underlying iterator.
    using difference_type = typename std::iterator_traits<Iterator>::difference_type;
    using pointer = Value*;    ///< What `->` yields.
    using reference = Value&;  ///< What `*` yields.

    IndirectIterator() = default;

    /// An iterator at the element `it` of the underlying sequence.
    explicit IndirectIterator(Iterator it) : current(it) {}

    /// The object the current element points to.
    reference operator*() const { return **current; }

    /// The address of the object the current element points to.
    pointer operator->() const { return &**current; }

    /// Moves to the next element.
    IndirectIterator& operator++()
    {
        ++current;
        return *this;
    }

    /// Moves to the next element; returns the iterator as it was.
    IndirectIterator operator++(int)
    {
        IndirectIterator before = *this;
        ++current;
        return before;
    }

    /// True when both stand at the same element of the underlying sequence.
    friend bool operator==(const IndirectIterator& a, const IndirectIterator& b)
    {
        return a.current == b.current;
    }

    /// The negation of ==.
    friend bool operator!=(const IndirectIterator& a, const IndirectIterator& b)
    {
        return !(a == b);
    }

private:
    Iterator current{};
};

/// The receiving side of change propagation: gets its pending events as one batch.
///
/// Invariants, whenever an operation of the library has finished: the observer is queued
/// exactly when it has pending events; every pending event comes from one of its observables;
/// its depth is one more than the deepest of its observables (0 when it has none). Links are
/// mirrored on both sides. A copy starts attached to nothing, with no pending events.
///
/// Destruction detaches the observer from every observable, dropping its pending events;
/// no observable is told. An observer may destroy itself, or others, inside its update.
///
/// A pending list keeps its room from one batch to the next, so a steady flow of events
/// allocates nothing once warm. Room for more than 64 events is kept only while the large
/// lists of all observers together stay within room for 2^18 events; beyond that, each
/// large batch gives its memory back once served, so a wave's peak is not held for good.
/// Not thread-safe.
class ORV_EXPORT Observer : protected virtual Notifier::Node {
public:
    /// The type of the arguments of update(begin, end): yields `const Event&`.
    using EventIterator =
        IndirectIterator<std::vector<std::shared_ptr<const Event>>::const_iterator, const Event>;

    /// Detaches from every observable, front to back, and leaves the queue. Allocates
    /// nothing and throws nothing.
    ~Observer() noexcept(false) override;

protected:
    /// Attached to nothing, no pending events.
    Observer() noexcept;

    /// As Observer(): nothing is taken from `other`.
    Observer(const Observer& other) noexcept;

    /// Changes nothing.
    Observer& operator=(const Observer& other) noexcept;

    /// Called by the default update(begin, end) once per batch; does nothing.
    virtual void update();

    /// Receives the batch of pending events, oldest first; the default calls update() once.
    ///
    /// An exception drops the batch and stops the delivery run; it reaches the code that
    /// started the run, and the observers still queued are served by the next one.
    virtual void update(EventIterator begin, EventIterator end);

    /// Called when `observable` is being destroyed while this observer is attached to it;
    /// the observer is detached right after. An override may detach itself or others.
    ///
    /// Throws std::logic_error("Observable with live observers has been destroyed").
    virtual void observableDestroyed(const Observable& observable);

private:
    friend class Notifier;                  // hands it its batch
    friend class Observable;                // the links are mirrored on both sides
    friend class detail::DepthPropagation;  // walks the inputs, marks and moves it
    friend class detail::GraphAccess;       // read-only, for the graph writer
    friend class detail::SlotRun;           // hands it its batch, or files it
    friend class detail::ObserverQueue;     // links its lists through the observers

    /// One attachment, as this observer sees it: the observable and the slot that this
    /// observer takes in that observable's list. A detached observable leaves an empty entry
    /// (a null observable), so the places of the others stay put until the list is compacted.
    struct Attachment {
        const Observable* observable;
        std::size_t slot;
    };

    static constexpr std::size_t kNoAttachment = ~std::size_t{0};

    /// The first entry from `index` on that holds an observable, or the number of entries.
    std::size_t liveAttachmentFrom(std::size_t index) const noexcept
    {
        while (index < observables.size() && !observables[index].observable)
            ++index;
        return index;
    }
    /// Where `observable` stands in this observer's list, or kNoAttachment. Looks through the
    /// shorter of the two lists.
    std::size_t findAttachment(const Observable* observable) const noexcept;
    void removeObservable(std::size_t attachment) noexcept;
    void compactObservables() noexcept;
    void growPendingEvents();
    void addEvent(const std::shared_ptr<const Event>& event, Notifier* scheduler);
    void notify(std::vector<std::shared_ptr<const Event>>& batchBuffer);
    bool isIndirectlyObserverOf(const Notifier::Node& node) const;

    // What every delivery touches comes first, next to the virtual table pointer: the
    // pending events and the links of the scheduler's queue, which runs through the
    // observers themselves.
    // WARNING: an observable's own StateChangedEvent waits here through a shared pointer that
    // owns nothing (detail::notOwning): the observable takes every such copy back before it
    // lets the event go.
    std::vector<std::shared_ptr<const Event>> pendingEvents;  // oldest first
    Observer* queuePrev = nullptr;
    Observer* queueNext = nullptr;
    std::uint32_t queueDepth = 0;  // the list it is filed in, while queued
    bool queued = false;
    // The stack of the walk down the graph, threaded through the observers: whether this
    // one is on it, and to be left once its observers are done; it links to the observer
    // below it and goes on from the slot walkNext. Apart: the mark of a walk that visits
    // each observer once (walkSeen).
    enum class OnWalk : unsigned char { No, Yes, ThenLeave };
    OnWalk onWalk = OnWalk::No;
    bool walkSeen = false;
    // The entries stay put while the destructor walks them: a detached observable only
    // empties its entry. (An observable's slots count their pins; these have one walker.)
    bool pinned = false;
    Observer* walkLink = nullptr;
    std::size_t walkNext = 0;

    std::vector<Attachment> observables;  // in the order of attachment, with empty entries
    std::size_t liveObservables = 0;
};

}  // namespace orv

#endif  // ORV_OBSERVER_H
