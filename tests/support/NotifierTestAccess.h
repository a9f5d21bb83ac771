// NotifierTestAccess.h - the tests' window on the scheduler's and the graph's private state

#ifndef ORV_TESTS_SUPPORT_NOTIFIERTESTACCESS_H
#define ORV_TESTS_SUPPORT_NOTIFIERTESTACCESS_H

#include <orv/Notifier.h>
#include <orv/Observable.h>
#include <orv/Observer.h>

#include "../../src/notify/Delivery.h"
#include "../../src/notify/Queue.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace orv::detail {

// Reads what the public interface never shows. Every query of the queue or of pending events
// first has the scheduler file the observers of a posting it is serving straight from the
// observable's slots (Notifier::fileSlotRun()), so the queue shows every waiting observer; the rest
// reads the state as it is.
class NotifierTestAccess {
public:
    // The shallow lists, which the queue keeps in an array; and the depth served next, or
    // the number of shallow lists when nothing is queued.
    static std::size_t listCount() { return settled().queue().shallowLists(); }
    static std::uint32_t firstNonEmpty()
    {
        ObserverQueue& queue = settled().queue();
        return queue.empty() ? static_cast<std::uint32_t>(queue.shallowLists())
                             : queue.frontDepth();
    }
    static std::size_t deepRoom() { return settled().queue().deepRoom(); }
    static int blockCount() { return Notifier::instance().blockCount; }
    static bool queueEmpty() { return settled().queueEmpty(); }
    static bool queueConsistent() { return settled().queueConsistent(); }
    static bool isQueued(const Observer& observer) { return settled().isQueued(&observer); }

    // Filed in some list, whichever; `filedAt` is that list. The observers still waiting in
    // a slot run are not filed yet.
    static bool isFiled(const Observer& observer)
    {
        settled();
        return observer.queued;
    }
    static bool filedNow(const Observer& observer) { return observer.queued; }
    static std::uint32_t filedAt(const Observer& observer) { return observer.queueDepth; }

    // Some observer is filed in a list shallower than `depth`, or waits in a slot run at a
    // shallower depth.
    static bool queuedBelow(std::uint32_t depth)
    {
        const Notifier& scheduler = Notifier::instance();
        if (scheduler.slotRun().waitsBelow(depth))
            return true;
        bool below = false;
        scheduler.queue().forEachList([&](std::uint32_t d, const Observer* front, const Observer*) {
            below = below || (d < depth && front);
        });
        return below;
    }

    // The observers filed in the list of `depth`, front to back.
    static std::vector<const Observer*> list(std::size_t depth)
    {
        std::vector<const Observer*> entries;
        settled().queue().forEachList([&](std::uint32_t d, const Observer* front, const Observer*) {
            if (d == depth)
                for (const Observer* o = front; o; o = o->queueNext)
                    entries.push_back(o);
        });
        return entries;
    }

    // Every observer in the queue, in the order the scheduler would serve them now.
    static std::vector<const Observer*> queueContents()
    {
        std::vector<const Observer*> entries;
        settled().queue().forEachList([&](std::uint32_t, const Observer* front, const Observer*) {
            for (const Observer* o = front; o; o = o->queueNext)
                entries.push_back(o);
        });
        return entries;
    }

    // Walks every list of the queue, shallowest first: `visit(observer, listIndex, linkedBack)` for
    // each entry, then `visit(nullptr, listIndex, backIsLast)` at the end of each list.
    template <class Visit>
    static void forEachQueued(Visit visit)
    {
        settled().queue().forEachList(
            [&](std::uint32_t d, const Observer* front, const Observer* back) {
                const Observer* previous = nullptr;
                for (const Observer* o = front; o; o = o->queueNext) {
                    visit(o, std::size_t{d}, o->queuePrev == previous);
                    previous = o;
                }
                visit(nullptr, std::size_t{d}, back == previous);
            });
    }

    static std::size_t pendingCount(const Observer& observer)
    {
        settled();
        return observer.pendingEvents.size();
    }
    static const std::vector<std::shared_ptr<const Event>>& pendingEvents(const Observer& observer)
    {
        settled();
        return observer.pendingEvents;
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
        return observer.pendingEvents.capacity();
    }
    static std::size_t batchCapacity() { return settled().batch.capacity(); }

    template <class Visit>
    static void forEachObservable(const Observer& observer, Visit visit)
    {
        for (std::size_t i = observer.liveAttachmentFrom(0); i < observer.observables.size();
             i = observer.liveAttachmentFrom(i + 1))
            visit(observer.observables[i].observable);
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
        for (std::size_t slot = observable.firstLiveSlot(); slot < observable.observers.size();
             slot = observable.liveSlotFrom(slot + 1))
            visit(observable.observers[slot]);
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
        std::size_t live = 0;
        if (observable.attachments.size() != observable.observers.size())
            return false;
        for (std::size_t slot = 0; slot < observable.observers.size(); ++slot) {
            const Observer* o = observable.observers[slot];
            if (!o)
                continue;
            ++live;
            const std::size_t index = observable.attachments[slot];
            if (index >= o->observables.size() || o->observables[index].observable != &observable ||
                o->observables[index].slot != slot || o->findAttachment(&observable) != index)
                return false;
        }
        return live == observable.liveObservers;
    }

    static bool attachmentsCounted(const Observer& observer)
    {
        std::size_t live = 0;
        for (const auto& attachment : observer.observables)
            if (attachment.observable)
                ++live;
        return live == observer.liveObservables;
    }

private:
    static Notifier& settled()
    {
        Notifier& scheduler = Notifier::instance();
        scheduler.fileSlotRun();
        return scheduler;
    }
};

}  // namespace orv::detail

#endif  // ORV_TESTS_SUPPORT_NOTIFIERTESTACCESS_H
