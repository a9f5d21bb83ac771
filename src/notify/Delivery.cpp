// Delivery.cpp - the path every notification takes: posting, filing, serving
//
// This file holds members of several classes, not one: the delivery path. One posting runs
// Observable::post, Observer::addEvent, Notifier::notify, SlotRun::serve, Observer::notify and,
// for a chain, LazyObject::update back into post. Kept in one file they call each other
// directly and mostly inline; split by class, every step would be a call through the shared
// library's symbol table, on a path that costs a few nanoseconds per observer.
// Everything else of these classes lives in the file of its class: the queue in Queue.h,
// attaching and detaching in Observable.cpp, depths in DepthPropagation.cpp.

#include "Delivery.h"

#include <orv/LazyObject.h>
#include <orv/Notifier.h>
#include <orv/Observable.h>
#include <orv/Observer.h>

#include "../typed/Engine.h"
#include "DepthPropagation.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

namespace orv {

using detail::DepthPropagation;
using detail::SlotRun;

// Here, next to the posting that asks for it on every change: once the scheduler exists it
// is found without the first-use check.
Notifier* Notifier::getOrCreate()
{
    if (current)
        return current;
    return gone ? nullptr : &instance();
}

// --- Posting -------------------------------------------------------------------------------

void Observable::notifyObservers(std::shared_ptr<const Event> event) const
{
    if (!event)
        throw std::invalid_argument("Observable::notifyObservers: null event");
    if (&event->source() != this)
        throw std::logic_error(
            "Observable::notifyObservers: event has an incorrect source attribute");
    post(std::move(event));
}

void Observable::notifyObservers() const
{
    // The observers hold the default event without owning it, so that no count changes per
    // delivery: this observable owns it, and its destructor takes every pending copy back
    // before it lets the event go (and has the batch being served adopt it, if that still
    // refers to it). A shared pointer with no owner is copied and released without a count.
    post(detail::notOwning(defaultEvent.get()));
}

ORV_DELIVERY_INLINE void Observer::addEvent(const std::shared_ptr<const Event>& event,
                                            Notifier* scheduler)
{
    if (pendingEvents.size() == pendingEvents.capacity())
        growPendingEvents();
    pendingEvents.push_back(event);
    if (queued || !scheduler)
        return;
    const std::uint32_t depth = DepthPropagation::depthOf(*this);  // filed where it is now
    detail::ObserverQueue& queue = scheduler->queue();
    if (ORV_UNLIKELY(!queue.hasList(depth))) {  // the usual case: nothing to make, or to fail
        try {
            queue.makeRoom(depth);
        } catch (...) {
            pendingEvents.pop_back();  // queued exactly when pending, even when filing fails
            throw;
        }
    }
    queue.file(this, depth);
}

ORV_DELIVERY_INLINE void Observable::post(std::shared_ptr<const Event>&& event) const
{
    Notifier* scheduler = Notifier::ifCreated();
    if (!scheduler || scheduler->slotRun().active()) {
        // The first posting creates the scheduler; a posting still served straight from its
        // slots has its observers filed before anything else is queued.
        try {
            scheduler = Notifier::getOrCreate();
            if (scheduler)
                scheduler->slotRun().file();
        } catch (const std::bad_alloc&) {
            DepthPropagation::postingFailed(*this);
            throw;
        }
    }
    // Nothing else is queued and delivery may go on: the observers are served straight from
    // the slots, in their order, while they stand at the front of the queue.
    if (scheduler && scheduler->queue().empty() && liveObservers != 0 &&
        (scheduler->running || scheduler->blockCount == 0) && DepthPropagation::depthsExact() &&
        scheduler->slotRun().begin(*this, std::move(event))) {
        if (!scheduler->running)  // else the run serves it next, from the loop that called here
            scheduler->notify();
        return;
    }
    // Every observer has the event before the first is served; no code of theirs runs here.
    // When memory runs out part-way the event is taken back from those that got it, so that
    // every observer gets it or none does.
    std::size_t given = 0;
    try {
        forEachObserverQuietly([&](Observer& observer) {
            observer.addEvent(event, scheduler);
            ++given;
        });
    } catch (const std::bad_alloc&) {
        forEachObserverQuietly([&](Observer& observer) {
            if (given == 0)
                return;
            --given;
            observer.pendingEvents.pop_back();
            if (observer.pendingEvents.empty() && observer.queued && scheduler)
                scheduler->queue().remove(&observer);  // filed by this posting
        });
        DepthPropagation::postingFailed(*this);
        throw;
    }
    if (scheduler && scheduler->blockCount == 0)  // else a run further up serves them
        scheduler->notify();
}

void Observer::growPendingEvents()
{
    const std::size_t before = pendingEvents.capacity();
    pendingEvents.reserve(before == 0 ? 1 : 2 * before);
    Notifier::pendingCapacityChanged(before, pendingEvents.capacity());
}

// --- Serving straight from an observable's slots -------------------------------------------

inline bool SlotRun::begin(const Observable& o, std::shared_ptr<const Event>&& posted)
{
    // The shallowest an observer of this observable can be, while the depths are exact.
    const std::uint32_t depth =
        DepthPropagation::depthOf(static_cast<const Notifier::Node&>(o)) + 1;
    if (depth == DepthPropagation::kStaleDepth)
        return false;
    observable = &o;
    scheduler.slotRunLive = true;
    o.pin();  // the slots stay put while they are served from
    event = std::move(posted);
    next = o.firstLiveSlot();
    runDepth = depth;
    return true;
}

void SlotRun::serve()
{
    const Observable* o = observable;

    std::vector<std::shared_ptr<const Event>>& batch = scheduler.batch;
    struct Served {
        SlotRun& run;
        ~Served()
        {
            run.scheduler.batch.clear();
            run.served = nullptr;
            run.endedEvent.reset();
        }
    };
    // The batch refers to the event without owning it: the run owns it until the update
    // returns, even if it ends meanwhile.
    const Event* posted = event.get();
    served = posted;
    // A stale observer reads kStaleDepth, which no run's depth is: only when the depths
    // differ is the observer's brought up to date and compared again.
    std::uint32_t depth = runDepth;
    batch.push_back(detail::notOwning(posted));
    const Served finished{*this};
    const Observer::EventIterator first(batch.cbegin());
    const Observer::EventIterator last(batch.cend());

    for (;;) {
        const std::size_t slot = o->liveSlotFrom(next);  // the slots stay put meanwhile
        if (slot == o->observers.size()) {
            end();
            return;
        }
        Observer* const observer = o->observers[slot];
        // A deeper observer waits for every shallower one, including those that the updates
        // of this run queue: from here on the rest go through the queue.
        const std::uint32_t cached = DepthPropagation::heldDepth(*observer);
        if (ORV_UNLIKELY(cached != depth) && DepthPropagation::depthOf(*observer) != depth) {
            next = slot;
            fileWaiting();
            return;
        }
        next = slot + 1;
        observer->update(first, last);
        if (observable == o && event.get() == posted)
            continue;
        // The update ended the run, or began another. A new one is served in the same pass,
        // as the main loop would serve it next, unless typed values wait: the main loop
        // decides which goes first.
        if (!observable || detail::TypedEngine::pending != 0)
            return;
        o = observable;
        posted = event.get();
        depth = runDepth;
        batch.front() = detail::notOwning(posted);  // the update that referred to it returned
        served = posted;
        endedEvent.reset();
    }
}

void SlotRun::fileWaiting()
{
    const Observable& o = *observable;
    // Make room first, so that filing cannot fail half-way. The observers have nothing
    // pending: the queue is otherwise empty.
    detail::ObserverQueue& queue = scheduler.queue();
    for (std::size_t slot = o.liveSlotFrom(next); slot < o.observers.size();
         slot = o.liveSlotFrom(slot + 1)) {
        Observer* const observer = o.observers[slot];
        if (observer->pendingEvents.capacity() == 0)
            observer->growPendingEvents();
        queue.makeRoom(DepthPropagation::depthOf(*observer));
    }
    for (std::size_t slot = o.liveSlotFrom(next); slot < o.observers.size();
         slot = o.liveSlotFrom(slot + 1)) {
        Observer* const observer = o.observers[slot];
        observer->pendingEvents.push_back(event);
        queue.file(observer, DepthPropagation::depthOf(*observer));
    }
    end();
}

// --- Serving -------------------------------------------------------------------------------

// Inline: the run below is its only caller, once per served observer.
inline void Observer::notify(std::vector<std::shared_ptr<const Event>>& batchBuffer)
{
    if (pendingEvents.empty())
        return;
    // The batch lives in the scheduler, so it outlives an observer that deletes itself in
    // its update; swapping keeps both buffers' capacity, within the budget for large ones.
    batchBuffer.swap(pendingEvents);
    struct Release {
        std::vector<std::shared_ptr<const Event>>& batch;
        ~Release()
        {
            batch.clear();
            if (batch.capacity() > Notifier::kSmallPendingCapacity)
                Notifier::servedLargeBatch(batch);
        }
    };
    const Release release{batchBuffer};
    update(EventIterator(batchBuffer.cbegin()), EventIterator(batchBuffer.cend()));
}

// The typed values waiting are served before the observers queued here when they are no
// deeper, and never while a function of theirs runs (they wait for its outermost read).
bool Notifier::typedGoesFirst()
{
    if (detail::TypedEngine::runsInProgress() != 0)
        return false;
    const std::uint32_t typedDepth = detail::TypedEngine::frontDepth();
    SlotRun& slots = slotRun();
    if (slots.active())
        fileSlotRun();
    if (queue().empty())
        return true;
    return typedDepth <= queue().frontDepth();
}

void Notifier::notify()
{
    if (blockCount != 0)
        return;  // blocked, or a run further up the stack serves what was queued

    struct RunBlock {
        Notifier& scheduler;
        ~RunBlock()
        {
            scheduler.running = false;
            --scheduler.blockCount;
            scheduler.queue().trimDeepRoom();
        }
    };
    blockCount = 1;
    running = true;
    const RunBlock runBlock{*this};

    // Serve the shallowest observer first, and read the queue afresh on every pass: an update
    // may queue observers at any depth, a shallower one being served next.
    SlotRun& slots = slotRun();
    for (;;) {
        if (detail::TypedEngine::pending != 0 && typedGoesFirst()) {
            if (queue().empty() && !slots.active())
                detail::TypedEngine::serveWhileAlone(*this);
            else
                detail::TypedEngine::serveFront();
            continue;
        }
        if (slots.active())
            slots.serve();
        else if (!queue().empty())
            queue().takeFront()->notify(batch);
        else
            break;
    }
}

// --- Lazy objects post onward --------------------------------------------------------------

void LazyObject::updateLater()
{
    needsUpdate = true;
    notifyObservers();
}

void LazyObject::update(EventIterator, EventIterator)
{
    updateLater();
}

}  // namespace orv
