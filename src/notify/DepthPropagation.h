// DepthPropagation.h - internal: depths kept right as the graph changes, and cycle checks

#ifndef ORV_SRC_NOTIFY_DEPTHPROPAGATION_H
#define ORV_SRC_NOTIFY_DEPTHPROPAGATION_H

#include <orv/Notifier.h>
#include <orv/Observable.h>
#include <orv/Observer.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orv {

namespace detail {

/// Keeps every depth right while the graph changes, at about the same cost per link whatever
/// the shape or the order of the changes. Not part of the library's interface.
///
/// Two ways of passing a change on, which give the same depths:
///
/// - Deferred, while nothing is queued and every depth is the one its inputs give: a change
///   marks the observers below it stale (stopping at those already stale) instead of
///   recomputing them; a stale depth is recomputed from the inputs when it is next read or
///   needed to file the observer. Neither walk allocates or recurses.
/// - At once, otherwise (observers are queued, or a depth set by hand or copied is in force):
///   the change walks down the graph with an explicit stack, in the order of the recursive
///   definition (an observer takes its new depth, its own observers follow front to back,
///   and only then is it filed again), moving queued observers to the lists of their new
///   depths. Every depth change is logged and the queue moves are held back until the whole
///   change has gone through, so a failure is undone from the log, the queue never touched.
///   Stale observers stay stale: none of them is queued, and their depths are recomputed
///   from inputs that are right.
///
/// Cycles are refused before anything changes. While the depths order the graph, an observer
/// that is no shallower than the observable cannot lie upstream of it, and otherwise only
/// the observers below it that are shallower than the observable are looked at; while a
/// depth set by hand or copied is in force, everything below the observer is.
class DepthPropagation {
public:
    /// How an attachment passes its change on, decided before the link is made.
    enum class Mode { Deferred, AtOnce };
    /// What a detach does when the posting served straight from its observable's slots
    /// cannot be filed first: fail with nothing changed, or let the posting go on from the
    /// slots (where nothing may fail: the destructors).
    enum class IfFilingFails { Throw, ServeFromSlots };

    /// Checks that `observer` may be attached to `observable` and brings up to date
    /// what the change reads. Throws the cycle error or the overflow error, with nothing changed.
    static Mode beforeAttach(const Observable& observable, Observer& observer);
    /// The link has been made: passes the change of the observer's depth on. Deferred, this
    /// cannot fail; at once, it may throw (std::bad_alloc), with every depth as before.
    static void afterAttach(const Observable& observable, Observer& observer, Mode mode);

    /// Before a link is undone: makes the queue show every waiting observer. Returns how
    /// the change will be passed on, and the depth of `observable` for afterDetach. Throws
    /// std::bad_alloc, with nothing changed, as `ifFails` says.
    static Mode beforeDetach(const Observable& observable, std::uint32_t& observableDepth,
                             IfFilingFails ifFails);
    /// The link from an observable of depth `observableDepth` has gone; `fell` says that
    /// the observable's own observer part was destroyed first, its depth fallen to 0
    /// without being passed on. Allocates nothing and cannot fail.
    static void afterDetach(std::uint32_t observableDepth, Observer& observer, Mode mode,
                            bool fell) noexcept;

    /// A posting from `observable` has failed before any observer got it: every lazy object
    /// below it is marked out of date, so none of them goes on with a value its inputs no
    /// longer give. Allocates nothing.
    static void postingFailed(const Observable& observable) noexcept;

    /// `node`'s depth set to `depth` by hand; see Notifier::Node::setDepth.
    static void setByHand(Notifier::Node& node, std::uint32_t depth);
    /// `node`'s depth copied from another node's, not passed on.
    static void copied(Notifier::Node& node, std::uint32_t depth) noexcept;
    /// The observer part of a node has been made (its depth copied, perhaps).
    static void observerMade(Observer& observer) noexcept;
    /// The observer part of `observer`'s node is being destroyed, its links still there: its
    /// observers keep the depths they have now.
    static void observerLeaving(Observer& observer) noexcept;
    /// ... and its links are gone: its depth falls to 0 without being passed on.
    static void observerLeft(Observer& observer) noexcept;
    /// `node` is being destroyed.
    static void nodeGone(Notifier::Node& node) noexcept;

    /// The depth of `node`, recomputed first if it is stale.
    static std::uint32_t depthOf(const Notifier::Node& node) noexcept
    {
        if (node.depthStale)
            bringUpToDate(*node.observerPart);  // only observers are ever stale
        return node.depth_;
    }
    static std::uint32_t depthOf(const Observer& observer) noexcept
    {
        const Notifier::Node& node = nodeOf(observer);
        if (node.depthStale)
            bringUpToDate(observer);
        return node.depth_;
    }
    /// The depth `observer` holds now: kStaleDepth while it is stale.
    static std::uint32_t heldDepth(const Observer& observer) noexcept
    {
        return nodeOf(observer).depth_;
    }
    /// Recomputes the depth of `observer` if it is stale, and those above it that it needs.
    /// A depth brought up to date is no change of the observer, so it may be const.
    static void bringUpToDate(const Observer& observer) noexcept;

    /// What a stale observer's depth reads until it is recomputed: a depth compared with
    /// what it should be differs from it, unless that is the largest depth too.
    static constexpr std::uint32_t kStaleDepth = ~std::uint32_t{0};

    /// Every depth is the one its inputs give: no depth set by hand or copied is in force.
    static bool depthsExact() noexcept { return counts.inexact == 0; }

    /// While an observer is told of the destruction of an observable whose observer part
    /// fell first, its depth (and its siblings') still come from the depth before the fall:
    /// changes made meanwhile are passed on at once, which recomputes them as they are.
    class FallenNotice {
    public:
        explicit FallenNotice(bool fallen) noexcept : fell(fallen)
        {
            if (fell)
                ++counts.fallenNotices;
        }
        ~FallenNotice()
        {
            if (fell)
                --counts.fallenNotices;
        }
        FallenNotice(const FallenNotice&) = delete;
        FallenNotice& operator=(const FallenNotice&) = delete;

    private:
        bool fell;
    };

    DepthPropagation() = default;

private:
    // Why a node's depth may differ from the one its inputs give: flags, combined with |.
    enum class Inexact : unsigned char { None = 0, SetByHand = 1, Copied = 2 };
    friend constexpr Inexact operator|(Inexact a, Inexact b) noexcept
    {
        return static_cast<Inexact>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
    }
    friend constexpr Inexact operator&(Inexact a, Inexact b) noexcept
    {
        return static_cast<Inexact>(static_cast<unsigned>(a) & static_cast<unsigned>(b));
    }
    // Which walk a cycle check takes below the new observer.
    enum class CycleSearch { ShallowerThanTarget, EverythingBelow };

    struct DepthChange {
        Notifier::Node* node;
        std::uint32_t oldDepth;
        Inexact was;
    };
    struct QueueMove {
        Observer* observer;
        std::uint32_t depth;
        bool file;  // false: take it out of the queue
    };
    // What the whole process shares: one object, constant-initialised, with nothing to
    // destroy.
    struct Counts {
        std::size_t observers = 0;      // live observer parts: no path is longer
        std::size_t inexact = 0;        // nodes whose depth was set by hand or copied
        std::size_t fallenNotices = 0;  // see FallenNotice
    };

    static Counts counts;

    static Notifier::Node& nodeOf(Observer& observer) noexcept { return observer; }
    static const Notifier::Node& nodeOf(const Observer& observer) noexcept { return observer; }
    static const Notifier::Node& nodeOf(const Observable& observable) noexcept
    {
        return observable;
    }

    /// The scheduler's scratch room, or `local` once the scheduler is gone.
    static DepthPropagation& scratch(DepthPropagation& local);
    static bool deferrable() noexcept;
    static void fileSlotRun();
    static Inexact inexactOf(const Notifier::Node& node) noexcept;
    /// Records why the depth of `node` may differ from what its inputs give, keeping the
    /// count of such nodes.
    static void setInexact(Notifier::Node& node, Inexact why) noexcept;
    /// What the walk does at an observer it reaches.
    enum class Step {
        Skip,              // nothing below it
        Descend,           // on to its observers
        DescendThenLeave,  // on to its observers, then leave(observer) once they are done
    };
    /// The one walk down the graph, depth first, in the order of the slots: from
    /// `rootObserver` (reached first) when it is given, else from the observers of
    /// `rootObservable`. `enter(Observer&)` returns the Step to take at each observer reached
    /// (an observer reached along several paths is entered each time), `leave(Observer&)`
    /// runs for those entered with DescendThenLeave, after everything below them. The
    /// stack threads through the observers; what `enter` or `leave` throws passes through,
    /// the stack emptied.
    template <class Enter, class Leave>
    static void walk(Observer* rootObserver, const Observable* rootObservable, Enter enter,
                     Leave leave);
    static void noLeave(Observer&) noexcept {}
    static void markBelow(const Observable& observable) noexcept;
    static void bringUpToDateBelow(const Observable& observable);
    static void fromObserver(Observer& observer);
    static void lowerAtOnce(Observer& observer) noexcept;
    static void rejectCycle(const Observable& observable, Observer& observer);

    /// The depth the inputs of `observer` give it, wide enough never to wrap.
    static std::uint64_t inputsGive(const Observer& observer) noexcept;

    void drive(Observer* root, const Observable* rootObservable, const char* overflow);
    /// drive()'s step at an observer: takes the depth its inputs give, logged.
    Step enterChange(Observer& observer);
    void rollBack() noexcept;
    void applyQueueMoves(Notifier* scheduler) noexcept;
    void walkBelow(Observer& start, const Notifier::Node& target, CycleSearch search,
                   std::uint32_t targetDepth);
    std::uint32_t inputDepth(const Observer& observer) const;

    // While it lives, a walk that must reach each observer once marks those it visits
    // (walkSeen, listed in `visited`); when it goes, they are unmarked, however the walk
    // ended.
    class Visiting {
    public:
        explicit Visiting(DepthPropagation& marking) noexcept : room(marking) {}
        ~Visiting();
        Visiting(const Visiting&) = delete;
        Visiting& operator=(const Visiting&) = delete;

    private:
        DepthPropagation& room;
    };

    std::vector<DepthChange> depthLog;
    std::vector<QueueMove> queueLog;
    std::vector<Observer*> visited;
    const char* overflowMessage = nullptr;  // the error a depth past 2^32 - 1 raises now
};

}  // namespace detail
}  // namespace orv

#endif  // ORV_SRC_NOTIFY_DEPTHPROPAGATION_H
