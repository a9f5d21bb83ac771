// Delivery.cpp - the path every notification takes: posting, filing, serving
//
// Posting an event, filing an observer in the queue, taking the next one out and handing it
// its batch live in this one file, so that they call each other directly (and mostly inline)
// instead of through the shared library's symbol table. The rarer operations on the graph
// (attaching, detaching, depth changes) are in the files of their classes.

#include <orv/LazyObject.h>
#include <orv/Notifier.h>
#include <orv/Observable.h>
#include <orv/Observer.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace orv {

// Here, next to the posting that asks for it on every change: once the scheduler exists it
// is found without the first-use check.
Notifier* Notifier::live()
{
    if (current)
        return current;
    return gone ? nullptr : &instance();
}

// --- Posting -------------------------------------------------------------------------------

// Taken by value, as the interface has it; posting hands it down by reference.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void Observable::notifyObservers(std::shared_ptr<const Event> event) const
{
    if (!event)
        throw std::invalid_argument("Observable::notifyObservers: null event");
    if (&event->source() != this)
        throw std::logic_error(
            "Observable::notifyObservers: event has an incorrect source attribute");
    post(event);
}

void Observable::notifyObservers() const
{
    // The observers hold the default event without owning it, so that no count changes per
    // delivery: this observable owns it, and its destructor takes every pending copy back
    // before it lets the event go (and hands it to the batch being served, if that still
    // refers to it). A shared pointer with no owner is copied and released without a count.
    post(std::shared_ptr<const Event>(std::shared_ptr<const Event>(), defaultEvent.get()));
}

void Observable::post(const std::shared_ptr<const Event>& event) const
{
    Notifier* scheduler = Notifier::live();
    // Every observer has the event before the first is served; no code of theirs runs here.
    Observer* const* slot = observers.data() + leadingGaps;
    Observer* const* const end = observers.data() + observers.size();
    for (; slot != end; ++slot)
        if (Observer* observer = *slot)
            observer->addEvent(event, scheduler);
    if (scheduler)
        scheduler->notify();
}

void Observer::addEvent(const std::shared_ptr<const Event>& event, Notifier* scheduler)
{
    pendingEvents.push_back(event);
    if (queued || !scheduler)
        return;
    const std::uint32_t depth = static_cast<const Node&>(*this).depth();
    if (depth < scheduler->queue.size()) {
        scheduler->fileAt(this, depth);  // the usual case: the list exists, nothing can fail
        return;
    }
    try {
        scheduler->growFor(depth);
    } catch (...) {
        pendingEvents.pop_back();  // queued exactly when pending, even when filing fails
        throw;
    }
    scheduler->fileAt(this, depth);
}

// --- The queue -----------------------------------------------------------------------------

void Notifier::growFor(std::uint32_t depth)
{
    const std::size_t needed = std::size_t{depth} + 1;
    if (needed <= queue.size())
        return;
    const bool wasEmpty = queuedCount == 0;
    queue.resize(needed);
    if (wasEmpty)
        firstNonEmpty = static_cast<std::uint32_t>(needed);
}

void Notifier::fileAt(Observer* observer, std::uint32_t depth) noexcept
{
    QueueList& list = queue[depth];
    Observer* const back = list.back;
    observer->queuePrev = back;
    observer->queueNext = nullptr;
    observer->queueDepth = depth;
    observer->queued = true;
    if (back)
        back->queueNext = observer;
    else
        list.front = observer;
    list.back = observer;
    ++queuedCount;
    if (depth < firstNonEmpty)
        firstNonEmpty = depth;
}

void Notifier::enqueue(Observer* observer)
{
    const std::uint32_t depth = static_cast<const Node&>(*observer).depth_;
    growFor(depth);
    fileAt(observer, depth);
}

void Notifier::dequeue(Observer* observer) noexcept
{
    // The list the observer was filed in, whatever its depth has become since.
    QueueList& list = queue[observer->queueDepth];
    if (observer->queuePrev)
        observer->queuePrev->queueNext = observer->queueNext;
    else
        list.front = observer->queueNext;
    if (observer->queueNext)
        observer->queueNext->queuePrev = observer->queuePrev;
    else
        list.back = observer->queuePrev;
    observer->queuePrev = nullptr;
    observer->queueNext = nullptr;
    taken(observer);
}

Observer* Notifier::dequeue() noexcept
{
    advanceFirstNonEmpty();
    // The front of its list: nothing before it to unlink.
    QueueList& list = queue[firstNonEmpty];
    Observer* const observer = list.front;
    Observer* const next = observer->queueNext;
    list.front = next;
    if (next)
        next->queuePrev = nullptr;
    else
        list.back = nullptr;
    observer->queueNext = nullptr;
    taken(observer);
    return observer;
}

void Notifier::taken(Observer* observer) noexcept
{
    observer->queued = false;
    --queuedCount;
    // During a run the next dequeue() advances the index. Scanning here would walk every
    // empty list up to the end each time a chain's link is served before it posts onward.
    if (!running)
        advanceFirstNonEmpty();
    else if (queuedCount == 0)
        firstNonEmpty = static_cast<std::uint32_t>(queue.size());
}

void Notifier::advanceFirstNonEmpty() noexcept
{
    if (queuedCount == 0) {
        firstNonEmpty = static_cast<std::uint32_t>(queue.size());
        return;
    }
    while (!queue[firstNonEmpty].front)
        ++firstNonEmpty;
}

// --- Serving -------------------------------------------------------------------------------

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
            scheduler.advanceFirstNonEmpty();  // exact again for whatever is left queued
        }
    };
    blockCount = 1;
    running = true;
    const RunBlock runBlock{*this};

    // Serve the shallowest observer first, and read the queue afresh on every pass: an update
    // may queue observers at any depth, a shallower one being served next.
    while (queuedCount != 0)
        dequeue()->notify(batch);
}

void Observer::notify(std::vector<std::shared_ptr<const Event>>& batchBuffer)
{
    if (pendingEvents.empty())
        return;
    // The batch lives in the scheduler, so it outlives an observer that deletes itself in
    // its update; swapping keeps both buffers' capacity.
    batchBuffer.swap(pendingEvents);
    struct Release {
        std::vector<std::shared_ptr<const Event>>& batch;
        ~Release() { batch.clear(); }
    };
    const Release release{batchBuffer};
    update(EventIterator(batchBuffer.cbegin()), EventIterator(batchBuffer.cend()));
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
