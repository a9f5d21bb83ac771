// Delivery.h - internal: a posting served straight from its observable's slots, and the
// events that pending lists hold without owning them

#ifndef ORV_SRC_NOTIFY_DELIVERY_H
#define ORV_SRC_NOTIFY_DELIVERY_H

#include <orv/Notifier.h>
#include <orv/Observable.h>
#include <orv/Observer.h>

#include "Queue.h"
#include "SchedulerQueue.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

// A branch the delivery path almost never takes, laid out away from it.
#if defined(__GNUC__) || defined(__clang__)
#define ORV_UNLIKELY(condition) __builtin_expect(static_cast<bool>(condition), 0)
#else
#define ORV_UNLIKELY(condition) (condition)
#endif

// A step of the delivery path that its few callers take inline, whatever the compiler's
// estimate of its size.
#if defined(__GNUC__) || defined(__clang__)
#define ORV_DELIVERY_INLINE inline __attribute__((always_inline))
#else
#define ORV_DELIVERY_INLINE inline
#endif

namespace orv::detail {

/// A shared pointer to `event` that owns nothing: copying and releasing it touches no count.
///
/// WARNING: the event must outlive every copy. The only such events are an observable's own
/// StateChangedEvent, which the observable owns: its destructor takes back every pending
/// copy and has the batch being served adopt an owning one (Notifier::adoptInBatch); and the
/// event of a slot run, which the run owns until the update that refers to it returns.
inline std::shared_ptr<const Event> notOwning(const Event* event) noexcept
{
    return std::shared_ptr<const Event>(std::shared_ptr<const Event>(), event);
}

/// A posting whose observers are served straight from the observable's slots, in their order,
/// instead of being filed one by one: it stands for queue entries at the front of the list
/// of the observable's depth plus one, one per live observer from slot `next` on, each with
/// the one event pending. It exists only while the queue is otherwise empty. Anything that
/// would make the difference show (a posting, a change of the graph or of a depth, a look at
/// the queue) first files it: its observers become ordinary queue entries. What is pending
/// for whom while it lasts is known here alone. Not part of the library's interface.
class SlotRun {
public:
    explicit SlotRun(Notifier& owner) noexcept : scheduler(owner) {}

    bool active() const noexcept { return observable != nullptr; }

    /// The events that `observer` still has to receive from this run: 0 or 1.
    std::size_t pendingFor(const Observer& observer) const noexcept
    {
        if (!observable)
            return 0;
        const std::size_t attachment = observer.findAttachment(observable);
        return attachment != Observer::kNoAttachment &&
                       observer.observables[attachment].slot >= next
                   ? 1
                   : 0;
    }
    /// Some observer of this run waits at a depth below `depth`.
    bool waitsBelow(std::uint32_t depth) const noexcept
    {
        return observable != nullptr && runDepth < depth;
    }

    /// Starts serving `event` to the observers of `o`, and returns true; false, with
    /// nothing changed, when `o` is at the depth below the largest, whose observers cannot
    /// be told from stale ones by their depths.
    bool begin(const Observable& o, std::shared_ptr<const Event>&& event);
    /// Serves observers until the run ends, is filed, or an update began another.
    void serve();
    /// Files the observers still waiting, if there is a run, so the queue and the pending
    /// lists show everything. Throws std::bad_alloc with nothing filed.
    void file()
    {
        if (!observable)
            return;
        // Most often the observer being served was the last: nothing is left to file.
        if (observable->liveSlotFrom(next) == observable->observers.size())
            end();
        else
            fileWaiting();
    }
    /// `o` is being destroyed: a run over its slots ends with them.
    void observableGone(const Observable& o) noexcept
    {
        if (observable == &o)
            end();
    }

private:
    void fileWaiting();
    /// Ends the run; the batch being served keeps the event it refers to until the update
    /// returns.
    void end() noexcept
    {
        if (served && event.get() == served)
            endedEvent = std::move(event);
        else
            event.reset();
        const Observable* const o = observable;
        observable = nullptr;
        scheduler.slotRunLive = false;
        o->unpin();  // compacts the slots if they are due and nothing else pins them
    }

    Notifier& scheduler;
    const Observable* observable = nullptr;  // null: there is no run
    std::shared_ptr<const Event> event;
    std::size_t next = 0;
    std::uint32_t runDepth = 0;
    const Event* served = nullptr;  // the event of the batch being served, if any
    // The event of a run that ended while one of its observers is being served: the batch
    // refers to it without owning it, so it is kept until that update returns.
    std::shared_ptr<const Event> endedEvent;
};

}  // namespace orv::detail

namespace orv {

inline detail::SlotRun& Notifier::slotRun() noexcept
{
    return *std::launder(reinterpret_cast<detail::SlotRun*>(slotRunStorage));
}

inline const detail::SlotRun& Notifier::slotRun() const noexcept
{
    return *std::launder(reinterpret_cast<const detail::SlotRun*>(slotRunStorage));
}

}  // namespace orv

#endif  // ORV_SRC_NOTIFY_DELIVERY_H
