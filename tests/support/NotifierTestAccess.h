// NotifierTestAccess.h - the tests' window on the scheduler's and the graph's private state

#ifndef ORV_TESTS_SUPPORT_NOTIFIERTESTACCESS_H
#define ORV_TESTS_SUPPORT_NOTIFIERTESTACCESS_H

#include <orv/Notifier.h>
#include <orv/Observable.h>
#include <orv/Observer.h>

#include "../../src/notify/Delivery.h"
#include "../../src/notify/GraphAccess.h"
#include "../../src/notify/Queue.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace orv::detail {

// Reads what the public interface never shows, through the library's internal view of the
// graph. Every query of the queue or of pending events first has the scheduler file the
// observers of a posting it is serving straight from the observable's slots, so the queue
// shows every waiting observer; the rest reads the state as it is.
class NotifierTestAccess {
    using G = GraphAccess;

public:
    // The shallow lists, which the queue keeps in an array; and the depth served next, or
    // the number of shallow lists when nothing is queued.
    static std::size_t listCount() { return G::queue(settled()).shallowLists(); }
    static std::uint32_t firstNonEmpty()
    {
        ObserverQueue& queue = G::queue(settled());
        return queue.empty() ? static_cast<std::uint32_t>(queue.shallowLists())
                             : queue.frontDepth();
    }
    static std::size_t deepRoom() { return G::queue(settled()).deepRoom(); }
    static int blockCount() { return G::blockCount(G::scheduler()); }
    static bool queueEmpty() { return G::queueEmpty(settled()); }
    static bool queueConsistent() { return G::queueConsistent(settled()); }
    static bool isQueued(const Observer& observer) { return G::isQueued(settled(), observer); }

    // Filed in some list, whichever; `filedAt` is that list. The observers still waiting in
    // a slot run are not filed yet.
    static bool isFiled(const Observer& observer)
    {
        settled();
        return G::queueLinks(observer).queued;
    }
    static bool filedNow(const Observer& observer) { return G::queueLinks(observer).queued; }
    static std::uint32_t filedAt(const Observer& observer) { return G::queueLinks(observer).depth; }

    // Some observer is filed in a list shallower than `depth`, or waits in a slot run at a
    // shallower depth.
    static bool queuedBelow(std::uint32_t depth)
    {
        Notifier& scheduler = G::scheduler();
        if (G::slotRun(scheduler).waitsBelow(depth))
            return true;
        bool below = false;
        G::queue(scheduler).forEachList(
            [&](std::uint32_t d, const Observer* front, const Observer*) {
                below = below || (d < depth && front);
            });
        return below;
    }

    // The observers filed in the list of `depth`, front to back.
    static std::vector<const Observer*> list(std::size_t depth)
    {
        std::vector<const Observer*> entries;
        G::queue(settled()).forEachList(
            [&](std::uint32_t d, const Observer* front, const Observer*) {
                if (d == depth)
                    for (const Observer* o = front; o; o = G::queueLinks(*o).next)
                        entries.push_back(o);
            });
        return entries;
    }

    // Every observer in the queue, in the order the scheduler would serve them now.
    static std::vector<const Observer*> queueContents()
    {
        std::vector<const Observer*> entries;
        G::queue(settled()).forEachList([&](std::uint32_t, const Observer* front, const Observer*) {
            for (const Observer* o = front; o; o = G::queueLinks(*o).next)
                entries.push_back(o);
        });
        return entries;
    }

    // Walks every list of the queue, shallowest first: `visit(observer, listIndex,
    // linkedBack)` for each entry, then `visit(nullptr, listIndex, backIsLast)` at the end of
    // each list.
    template <class Visit>
    static void forEachQueued(Visit visit)
    {
        G::queue(settled()).forEachList(
            [&](std::uint32_t d, const Observer* front, const Observer* back) {
                const Observer* previous = nullptr;
                for (const Observer* o = front; o; o = G::queueLinks(*o).next) {
                    visit(o, std::size_t{d}, G::queueLinks(*o).prev == previous);
                    previous = o;
                }
                visit(nullptr, std::size_t{d}, back == previous);
            });
    }

    static std::size_t pendingCount(const Observer& observer)
    {
        settled();
        return G::pendingEvents(observer).size();
    }
    static const std::vector<std::shared_ptr<const Event>>& pendingEvents(const Observer& observer)
    {
        settled();
        return G::pendingEvents(observer);
    }
    static std::vector<const Event*> pending(const Observer& observer)
    {
        std::vector<const Event*> events;
        for (const auto& event : pendingEvents(observer))
            events.push_back(event.get());
        return events;
    }

    // The room for pending events that the observer holds, and the scheduler's batch.
    static std::size_t pendingCapacity(const Observer& observer)
    {
        return G::pendingEvents(observer).capacity();
    }
    static std::size_t batchCapacity() { return G::batch(settled()).capacity(); }

    template <class Visit>
    static void forEachObservable(const Observer& observer, Visit visit)
    {
        for (const auto& attachment : G::attachments(observer))
            if (attachment.observable)
                visit(attachment.observable);
    }
    static std::vector<const Observable*> observablesOf(const Observer& observer)
    {
        std::vector<const Observable*> list;
        forEachObservable(observer, [&](const Observable* o) { list.push_back(o); });
        return list;
    }

    template <class Visit>
    static void forEachObserver(const Observable& observable, Visit visit)
    {
        for (const Observer* o : G::slots(observable))
            if (o)
                visit(o);
    }
    static std::vector<const Observer*> observersOf(const Observable& observable)
    {
        std::vector<const Observer*> list;
        forEachObserver(observable, [&](const Observer* o) { list.push_back(o); });
        return list;
    }

    // Every observer lists the observable at the slot that the observable keeps it in, and
    // the observable keeps the place of its entry in the observer's list; the live counts
    // on both sides match the entries.
    static bool slotsMirrored(const Observable& observable)
    {
        const std::vector<Observer*>& slots = G::slots(observable);
        const std::vector<std::size_t>& places = G::slotAttachments(observable);
        std::size_t live = 0;
        if (places.size() != slots.size())
            return false;
        for (std::size_t slot = 0; slot < slots.size(); ++slot) {
            const Observer* o = slots[slot];
            if (!o)
                continue;
            ++live;
            const std::size_t index = places[slot];
            const auto& entries = G::attachments(*o);
            if (index >= entries.size() || entries[index].observable != &observable ||
                entries[index].slot != slot || G::findAttachment(*o, observable) != index)
                return false;
        }
        return live == G::liveObservers(observable);
    }

    static bool attachmentsCounted(const Observer& observer)
    {
        std::size_t live = 0;
        for (const auto& attachment : G::attachments(observer))
            if (attachment.observable)
                ++live;
        return live == G::liveObservables(observer);
    }

private:
    static Notifier& settled()
    {
        Notifier& scheduler = G::scheduler();
        G::fileSlotRun(scheduler);
        return scheduler;
    }
};

}  // namespace orv::detail

#endif  // ORV_TESTS_SUPPORT_NOTIFIERTESTACCESS_H
