// DepthPropagation.h - internal: depth changes travelling down the observation graph

#ifndef ORV_SRC_NOTIFY_DEPTHPROPAGATION_H
#define ORV_SRC_NOTIFY_DEPTHPROPAGATION_H

#include <orv/Notifier.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orv {

class Observable;
class Observer;

/// Recomputes depths after the graph has changed and moves the observers whose depth
/// changed to the queue lists of their new depths. Not part of the library's interface.
///
/// A change walks the graph with an explicit stack instead of one level of recursion per
/// link, so a chain of any length is safe. The order of effects is the recursive one: an
/// observer takes its new depth, its own observers follow front to back (depth first), and
/// only then is it filed again in the queue. Every depth change is logged and the queue moves
/// are held back until the whole change has gone through; a change that comes back to an
/// observer it is still passing through has found a cycle, and it (or any exception) is
/// undone from the log, the queue never touched.
class DepthPropagation {
public:
    /// Recomputes the depth of `observer` from its observables and passes a change on.
    static void fromObserver(Observer& observer);

    /// Makes every observer of `observable` recompute its depth, as above.
    static void belowObservable(Observable& observable);

    /// Throws the cycle error when `observer` is `observable`'s node or lies upstream of
    /// it. Walks the graph only while some observer holds a depth set by hand below what
    /// its inputs give; otherwise the depths themselves rule a cycle out (a change of depth
    /// that comes back to where it started finds it).
    static void rejectCycle(const Observable& observable, Observer& observer);

    /// The depth of `node`, an observer's, has just been set by hand: until it is next
    /// recomputed from its inputs it may lie below what they give.
    static void depthSetByHand(Notifier::Node& node) noexcept;

    /// A depth was copied from another node by assignment: from now on the depths no
    /// longer rule out cycles or out-of-order observers, whatever is recomputed.
    static void depthCopied() noexcept { depthsCopied = true; }

    /// The depths of every observer are above those of its observables.
    static bool depthsOrdered() noexcept { return handSetObservers == 0 && !depthsCopied; }

    /// `node`'s depth is recomputed from its inputs now, or it is being destroyed.
    static void recomputed(Notifier::Node& node) noexcept;

    /// The depth an observer's inputs give it.
    static std::uint32_t inputDepth(const Observer& observer) noexcept;

    static std::uint32_t depthOf(const Notifier::Node& node) noexcept { return node.depth_; }
    static Notifier::Node& nodeOf(Observer& observer) noexcept;

    DepthPropagation() = default;

private:
    // Either an observer that has taken its new depth and waits for its observers (observer
    // set), or an observable whose observers are being walked (observable set, next slot).
    struct Frame {
        Observer* observer;
        const Observable* observable;
        std::size_t next;
    };
    struct DepthChange {
        Notifier::Node* node;
        std::uint32_t oldDepth;
        bool wasSetByHand;
    };
    struct QueueMove {
        Observer* observer;
        std::uint32_t depth;
        bool file;  // false: take it out of the queue
    };

    static DepthPropagation& state(DepthPropagation& local);
    void drive(Observer* root, const Observable* rootObservable);
    void run();
    void begin(Observer& observer);
    void rollBack() noexcept;
    void applyQueueMoves(Notifier* scheduler) noexcept;
    void walkBelow(Observer& start, const Notifier::Node& target);
    /// The next live observer of the observable of `frame`, moving past it; null when the
    /// observable has none left.
    static Observer* nextObserver(Frame& frame) noexcept;

    static DepthPropagation* active;      // the change now travelling, if any
    static std::size_t handSetObservers;  // observers holding a depth below their inputs'
    static bool depthsCopied;

    std::vector<Frame> frames;
    std::vector<DepthChange> depthLog;
    std::vector<QueueMove> queueLog;
};

}  // namespace orv

#endif  // ORV_SRC_NOTIFY_DEPTHPROPAGATION_H
