// Observer.cpp - an observer's life, its list of observables and its default updates

#include <orv/Notifier.h>
#include <orv/Observable.h>
#include <orv/Observer.h>

#include "DepthPropagation.h"
#include "Queue.h"
#include "SchedulerQueue.h"

#include <algorithm>
#include <stdexcept>

namespace orv {

using detail::DepthPropagation;

Observer::Observer() noexcept
{
    DepthPropagation::observerMade(*this);
}

// Node() as the default constructor would give it; nothing is taken from the other observer.
// Named, so that GCC does not ask for the copy constructor of the base.
// NOLINTNEXTLINE(bugprone-copy-constructor-init)
Observer::Observer(const Observer&) noexcept : Node()  // NOLINT(readability-redundant-member-init)
{
    DepthPropagation::observerMade(*this);
}

// Changes nothing, so assigning an observer to itself is harmless too.
// NOLINTNEXTLINE(bugprone-unhandled-self-assignment,cert-oop54-cpp)
Observer& Observer::operator=(const Observer&) noexcept
{
    return *this;
}

Observer::~Observer() noexcept(false)
{
    // Leaves the queue and every observable's list. No code of anybody else's runs and no
    // observable is told. The end state is that of detaching from each observable in turn,
    // the depth not passed on; it falls with the last of them to 0, so that a lazy object's
    // observable part, destroyed next, detaches its observers from a node of depth 0.
    if (queued) {
        if (Notifier* scheduler = Notifier::ifCreated())
            scheduler->queue().remove(this);
    }
    pendingEvents.clear();
    DepthPropagation::observerLeaving(*this);
    pinned = true;  // the entries stay put while this walks them
    for (std::size_t i = observables.size(); i-- != 0;)
        if (const Observable* observable = observables[i].observable)
            observable->unlink(*this, observables[i].slot);
    DepthPropagation::observerLeft(*this);
    Notifier::pendingCapacityChanged(pendingEvents.capacity(), 0);
}

void Observer::update() {}

void Observer::update(EventIterator, EventIterator)
{
    update();
}

void Observer::observableDestroyed(const Observable&)
{
    throw std::logic_error("Observable with live observers has been destroyed");
}

std::size_t Observer::findAttachment(const Observable* observable) const noexcept
{
    // The shorter list tells: an observer of many observables asks the observable, an
    // observable of many observers is looked for in the observer's own list.
    if (liveObservables <= observable->liveObservers) {
        for (std::size_t i = liveAttachmentFrom(0); i < observables.size();
             i = liveAttachmentFrom(i + 1))
            if (observables[i].observable == observable)
                return i;
        return kNoAttachment;
    }
    const std::size_t slot = observable->slotOf(*this);
    return slot == Observable::kNoSlot ? kNoAttachment : observable->attachments[slot];
}

void Observer::removeObservable(std::size_t attachment) noexcept
{
    const Observable* const observable = observables[attachment].observable;
    observables[attachment].observable = nullptr;
    --liveObservables;
    compactObservables();

    if (pendingEvents.empty())
        return;
    pendingEvents.erase(std::remove_if(pendingEvents.begin(), pendingEvents.end(),
                                       [observable](const std::shared_ptr<const Event>& event) {
                                           return &event->source() == observable;
                                       }),
                        pendingEvents.end());
    if (pendingEvents.empty() && queued) {
        if (Notifier* scheduler = Notifier::ifCreated())
            scheduler->queue().remove(this);
    }
}

void Observer::compactObservables() noexcept
{
    if (pinned)
        return;
    if (liveObservables == 0) {
        observables.clear();
        return;
    }
    const std::size_t gaps = observables.size() - liveObservables;
    if (gaps < 16 || gaps < liveObservables)
        return;
    // Close the gaps, keeping the order, and tell each observable where this observer now
    // keeps it.
    std::size_t to = 0;
    for (std::size_t from = liveAttachmentFrom(0); from < observables.size();
         from = liveAttachmentFrom(from + 1)) {
        observables[to] = observables[from];
        observables[to].observable->attachments[observables[to].slot] = to;
        ++to;
    }
    observables.resize(to);
}

bool Observer::isIndirectlyObserverOf(const Notifier::Node& node) const
{
    for (std::size_t i = liveAttachmentFrom(0); i < observables.size();
         i = liveAttachmentFrom(i + 1)) {
        const Notifier::Node& observable = *observables[i].observable;
        if (&observable == &node || observable.isIndirectObserverOf(node))
            return true;
    }
    return false;
}

}  // namespace orv
