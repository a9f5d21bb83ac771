// orv/Notifier.h - the scheduler that delivers change notifications, and the graph's nodes
//
// Observables (orv/Observable.h) post events to their observers (orv/Observer.h); every
// observer with pending events waits in the scheduler's queue, filed under its depth in the
// observation graph. A delivery run serves the shallowest observer first (first come, first
// served within one depth) and hands it its whole batch of pending events at once, so an
// object computed from others (orv/LazyObject.h) is brought up to date once per wave, after
// all of its sources.
//
// Applications see one thing of it: a batch, which gathers the changes made while it lasts
// into one wave. orv::Batch is the guard for it; blockNotifications() and
// unblockNotifications() are the same as a pair of calls:
//
//     {
//         orv::Batch batch;
//         width.set(640);   // queued, not delivered
//         height.set(480);
//     }                     // each dependent is served once, here
//
// The scheduler is created on first use and destroyed at process exit; it takes no lock, so
// everything of change propagation is used from one thread at a time.

#ifndef ORV_NOTIFIER_H
#define ORV_NOTIFIER_H

#include <orv/Export.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace orv {

class Event;
class LazyObject;
class Observable;
class Observer;

/// The engine's internal classes: declared here only to be named as friends.
namespace detail {
class DepthPropagation;  // depth changes travelling down the graph, cycle checks
class GraphAccess;       // read-only views of the graph, for the graph writer
class SlotRun;           // a posting served straight from its observable's slots
class ObserverQueue;     // the observers waiting to be served, by depth
class TypedEngine;       // serves typed values in the same runs, by depth
}  // namespace detail

/// The single scheduler of change notifications in the process.
///
/// An observer is queued exactly when it has pending events. A run takes the queued observer
/// of smallest depth (the one queued first among equal depths) and lets it process its whole
/// batch; the queue is read afresh on every pass, so observers queued by an update are served
/// in the same run, a shallower one next. A run holds one block of its own while it runs, and
/// a request for delivery made during a run (or while blocked) only queues.
///
/// Filing and taking out an observer are constant-time list operations. Not thread-safe.
class ORV_EXPORT Notifier {
public:
    /// The common virtual base of every participant in the observation graph: its depth.
    ///
    /// An observer's depth is one more than the greatest depth of the observables it watches
    /// (0 when it watches none); a plain observable has depth 0 unless it is set explicitly.
    class ORV_EXPORT Node {
    public:
        /// Copies the depth of `other`.
        Node(const Node& other) noexcept;

        /// Nothing further; declared to permit exceptions, as ~Observable may throw.
        virtual ~Node() noexcept(false);

        /// The depth in the observation graph.
        ///
        /// Depths below a change of the graph are brought up to date when they are first
        /// asked for, here or when an observer is queued; the value is always the one the
        /// graph gives now.
        std::uint32_t depth() const noexcept;

        /// Stores `d`, if it differs from the depth, and passes the change on to the
        /// observers of this node (when it is an observable), which recompute theirs.
        ///
        /// The change travels down the graph iteratively, however deep it is. An observer
        /// that sets its own depth keeps its place in the queue until its next recomputation
        /// (an attach or a detach, or a change of an input's depth). A depth set below what
        /// an observer's inputs give still lets no cycle through: while such a depth is in
        /// force, every attachment looks downstream of the new observer for the observable
        /// before it links them. Throws std::overflow_error("Notifier::Node::setDepth: a
        /// depth would pass the largest value") when a depth below this node would pass
        /// 2^32 - 1, and what passing the change on throws (std::bad_alloc), in both cases
        /// with every depth as it was.
        void setDepth(std::uint32_t d);

        /// False: none of the library's classes observes anything indirectly.
        virtual bool isIndirectObserverOf(const Node& node) const;

    protected:
        /// Depth 0.
        Node() noexcept = default;

        /// Copies the depth; does not pass the change on.
        Node& operator=(const Node& other) noexcept;

    private:
        friend class Observable;                // registers itself as the observable part
        friend class LazyObject;                // registers itself as the lazy part
        friend class detail::DepthPropagation;  // the one writer of depths and their marks
        friend class detail::GraphAccess;       // reads the parts, for the graph writer

        // First, next to the virtual table pointer: every delivery reads the depth.
        std::uint32_t depth_ = 0;
        // Why this node's depth is not the one its inputs give, if it is not: set by hand
        // (an observer's), or copied from another node while links made it matter. While
        // any node is so marked, depth changes travel at once and cycle checks walk.
        bool depthSetByHand = false;
        bool depthCopied = false;
        // The observer part of this node has been destroyed while observers were attached:
        // its depth fell to 0 without being passed on.
        bool observerPartFell = false;
        // The depth of the observer part may be out of date: a change above has not been
        // passed down this far, and the depth reads 2^32 - 1 until it is recomputed from
        // the inputs, when next needed. Never set while the observer is queued.
        bool depthStale = false;
        // The parts of the object this node belongs to, set by their constructors and
        // cleared by their destructors: the graph reaches an object's observable, observer
        // and lazy sides through them.
        Observable* observablePart = nullptr;
        Observer* observerPart = nullptr;
        LazyObject* lazyPart = nullptr;
    };

    /// Adds one block: until the matching unblock, events are gathered and nothing is
    /// delivered.
    ///
    /// The first use creates the scheduler; if that fails, std::bad_alloc is thrown with no
    /// block added. Otherwise nothing is allocated.
    static void blockNotifications();

    /// Releases one block; releasing the last one delivers everything gathered, before this
    /// returns.
    ///
    /// Throws std::logic_error("Notifier::unblockNotifications: no block in force") when the
    /// caller holds no block (none is in force, or only a running delivery's own), with
    /// nothing changed. An exception from an update in the run it starts passes through; the
    /// observers still queued are served by the next run. A failed allocation in that run is
    /// such an exception: the block is released, and the observers still queued keep their
    /// events for the next run.
    static void unblockNotifications();

    /// Releases the queue without telling any observer. Observers and observables that live
    /// longer (objects of static storage duration) may still be destroyed afterwards.
    ~Notifier();

    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

private:
    friend class Observable;                // files the observers of a posting, starts runs
    friend class Observer;                  // files itself with its first event, or leaves
    friend class detail::DepthPropagation;  // moves queued observers whose depths change
    friend class detail::GraphAccess;       // read-only: what a slot run holds for whom
    friend class detail::SlotRun;           // serves through the batch, files into the queue
    friend class detail::TypedEngine;       // starts runs, which serve its queue too
    friend class Batch;                     // releases its block without a run when unwinding

    // Room for more events than this in one pending list is large. The large lists keep
    // their room while all of it together stays within the budget; beyond it, a served batch
    // gives its memory back, so the peak of a large wave does not stay allocated.
    static constexpr std::size_t kSmallPendingCapacity = 64;
    static constexpr std::size_t kLargePendingBudget = std::size_t{1} << 18;

    /// A pending list's room went from `before` to `after` events.
    static void pendingCapacityChanged(std::size_t before, std::size_t after) noexcept;
    /// A batch with room for more than the small number of events has been served and
    /// emptied: it gives its memory back if the large lists exceed their budget.
    static void servedLargeBatch(std::vector<std::shared_ptr<const Event>>& batch) noexcept;

    Notifier();

    /// The single scheduler, created on the first call.
    static Notifier& instance();

    /// The scheduler, created on first use; null once it has been destroyed at process exit.
    static Notifier* getOrCreate();

    /// The scheduler if it has been created and not yet destroyed, else null; never
    /// creates it.
    static Notifier* ifCreated() noexcept { return current; }

    void notify();
    bool typedGoesFirst();
    /// Releases one block of the caller's without starting a run: what was gathered waits
    /// for the next run. False when no block of the caller's is in force.
    static bool releaseBlockQuietly() noexcept;
    void doBlockNotifications() noexcept;
    void doUnblockNotifications();
    /// Files the observers of a posting served straight from its observable's slots, if
    /// there is one, so the queue and the pending lists show everything.
    void fileSlotRun()
    {
        if (slotRunLive)
            fileLiveSlotRun();
    }
    void fileLiveSlotRun();

    /// Lets the batch being served refer to `event` without owning it, once its owner is
    /// gone: gives every such entry an owning copy.
    void adoptInBatch(const std::shared_ptr<const Event>& event) noexcept;

    static Notifier* current;  // the scheduler while it exists
    static bool gone;          // the scheduler has been destroyed (process exit)

    // The observers waiting to be served (detail::ObserverQueue), held in place so that the
    // delivery path reaches it without a further pointer (queue()).
    static constexpr std::size_t kQueueSize = 96;
    alignas(void*) unsigned char queueStorage[kQueueSize];
    detail::ObserverQueue& queue() noexcept;
    const detail::ObserverQueue& queue() const noexcept;
    int blockCount;
    bool running = false;                  // a run is in progress, holding its own block
    bool slotRunLive = false;              // as slotRun().active(), read without its class
    std::size_t largePendingCapacity = 0;  // the room of the large pending lists and batch
    // The batch handed to the observer being served: swapped with its pending list, so both
    // keep their capacity and no event changes owner on the way.
    std::vector<std::shared_ptr<const Event>> batch;
    // A posting served straight from its observable's slots, while nothing else is queued:
    // it alone knows which observers of that observable still wait for the event. Held in
    // place, so the delivery path reaches it without a further pointer (slotRun()).
    static constexpr std::size_t kSlotRunSize = 96;
    alignas(void*) unsigned char slotRunStorage[kSlotRunSize];
    detail::SlotRun& slotRun() noexcept;
    const detail::SlotRun& slotRun() const noexcept;
    /// A posting is served straight from its observable's slots.
    bool slotRunActive() const noexcept { return slotRunLive; }
    /// `observable` is being destroyed: a slot run over its slots ends with them.
    void observableGone(const Observable& observable) noexcept;
    // The scratch room of depth changes and cycle checks, reused from one to the next.
    std::unique_ptr<detail::DepthPropagation> propagation;
};

/// A blocked section as a guard: delivery is blocked from its construction until it ends, so
/// that every change made meanwhile makes one wave. Guards nest.
///
///     {
///         orv::Batch batch;
///         width.set(640);
///         height.set(480);
///     }   // each dependent is served once, here
///
/// It ends when it is destroyed, or earlier by end(). Ending the outermost batch delivers what
/// was gathered, and an exception from an update passes through (out of end(), or out of the
/// destructor), with the batch ended all the same. A guard destroyed while an exception
/// propagates lets nothing out: it ends without delivering, and what it gathered is delivered
/// by the next wave (the next change, or the end of an enclosing batch); no block is left in
/// force and no change is lost. Neither copied nor moved.
class ORV_EXPORT Batch {
public:
    /// Adds one block (Notifier::blockNotifications()); throws std::bad_alloc when the
    /// scheduler cannot be created, with no block added.
    Batch();

    /// Ends the batch, if end() has not: see the class.
    ~Batch() noexcept(false);

    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    /// Releases the block now; releasing the last one delivers everything gathered, and an
    /// exception from an update passes through, with the block released all the same. Does
    /// nothing the second time.
    void end();

private:
    int uncaughtAtStart;
    bool ended = false;
};

}  // namespace orv

#endif  // ORV_NOTIFIER_H
