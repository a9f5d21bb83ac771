// Observable.cpp - events; an observable's life, attaching and detaching its observers

#include <orv/Notifier.h>
#include <orv/Observable.h>
#include <orv/Observer.h>

#include "DepthPropagation.h"

#include <exception>

namespace orv {

// The assignments of the graph classes change nothing, so assigning an object to itself is
// harmless too.
Event& Event::operator=(const Event&) noexcept  // NOLINT(cert-oop54-cpp)
{
    return *this;
}

Event::~Event() = default;

// NOLINTNEXTLINE(cert-oop54-cpp)
StateChangedEvent& StateChangedEvent::operator=(const StateChangedEvent&) noexcept
{
    return *this;
}

StateChangedEvent::~StateChangedEvent() = default;

Observable::Observable() : defaultEvent(std::make_shared<const StateChangedEvent>(*this)) {}

// Node() as the default constructor would give it: the depth is not copied. Named, so that
// GCC does not ask for the copy constructor of the base.
// NOLINTNEXTLINE(bugprone-copy-constructor-init)
Observable::Observable(const Observable&)
        : Node(),  // NOLINT(readability-redundant-member-init)
          defaultEvent(std::make_shared<const StateChangedEvent>(*this))
{}

// NOLINTNEXTLINE(bugprone-unhandled-self-assignment,cert-oop54-cpp)
Observable& Observable::operator=(const Observable&) noexcept
{
    return *this;
}

Observable::~Observable() noexcept(false)
{
    destroying = true;  // the slots stay put while this destructor walks them
    // A slot run over these slots ends with them; until then it may still be filed, for
    // the observers that are told of this destruction may post or change the graph.
    struct EndSlotRun {
        const Observable& observable;
        ~EndSlotRun()
        {
            Notifier* scheduler = Notifier::ifCreated();
            if (scheduler && scheduler->slotRunOn(&observable))
                scheduler->endSlotRun();
        }
    };
    const EndSlotRun endSlotRun{*this};
    // The observers' copies of the default event do not own it (see notifyObservers()).
    // Detaching takes back every pending one; only the batch of an update running now (this
    // observable destroyed inside it) may still refer to the event, and it adopts it, so
    // that the event lives until that batch is released, as a posted event does.
    if (Notifier* scheduler = Notifier::ifCreated())
        scheduler->adoptInBatch(defaultEvent);

    // Unwinding already: a second exception would end the process. Every observer is still
    // told, but what it throws is dropped.
    if (std::uncaught_exceptions() > 0) {
        while (liveObservers != 0) {
            const std::size_t slot = firstLiveSlot();
            Observer* observer = observers[slot];
            try {
                observer->observableDestroyed(*this);
            } catch (...) {
            }
            if (slot < observers.size() && observers[slot] == observer)
                detachQuietly(slot);
        }
        return;
    }

    while (liveObservers != 0) {
        const std::size_t slot = firstLiveSlot();
        Observer* observer = observers[slot];
        try {
            observer->observableDestroyed(*this);
            // The observer just told leaves now, unless it has already left (or is gone):
            // a slot, once emptied, is never filled again.
            if (slot < observers.size() && observers[slot] == observer) {
                unlink(*observer, observer->findAttachment(this));
                observer->updateDepth();
            }
        } catch (...) {
            // Nothing may point at this observable once it is gone: detach the rest untold.
            detachAllQuietly();
            throw;
        }
    }
}

void Observable::addObserver(Observer& observer) const
{
    // The observer's own list is short; this observable's may be very long.
    if (observer.findAttachment(this) != observer.observables.size())
        return;
    Notifier::settleIfCreated();  // a new slot must not join a posting made before
    DepthPropagation::rejectCycle(*this, observer);
    const std::size_t slot = observers.size();
    observers.push_back(&observer);
    try {
        observer.addObservable(this, slot);
    } catch (...) {
        observers.pop_back();
        throw;
    }
    ++liveObservers;
    try {
        observer.updateDepth();  // finds a cycle on its way down, with every depth restored
    } catch (...) {
        observer.removeObservable(observer.observables.size() - 1);
        observers.pop_back();
        --liveObservers;
        throw;
    }
}

void Observable::removeObserver(Observer& observer) const
{
    const std::size_t attachment = observer.findAttachment(this);
    if (attachment == observer.observables.size())
        return;
    Notifier::settleIfCreated();
    unlink(observer, attachment);
    observer.updateDepth();
}

// The one way a link goes: this observable empties the observer's slot, the observer
// forgets the observable and its events from it. The observer's depth is left to the
// caller, which recomputes it, passes it on or, while the observer is destroyed, lets it
// fall.
void Observable::unlink(Observer& observer, std::size_t attachment) const noexcept
{
    observers[observer.observables[attachment].slot] = nullptr;
    --liveObservers;
    observer.removeObservable(attachment);
    compactObservers();
}

void Observable::updateObserverDepths()
{
    DepthPropagation::belowObservable(*this);
}

std::size_t Observable::firstLiveSlot() const noexcept
{
    while (!observers[leadingGaps])
        ++leadingGaps;
    return leadingGaps;
}

void Observable::detachQuietly(std::size_t slot) const noexcept
{
    Observer* observer = observers[slot];
    unlink(*observer, observer->findAttachment(this));
    try {
        observer->updateDepth();
    } catch (...) {
        // Only an allocation failure can get here; the depth stays as it was.
    }
}

void Observable::detachAllQuietly() const noexcept
{
    destroying = true;
    while (liveObservers != 0)
        detachQuietly(firstLiveSlot());
}

void Observable::compactObservers() const noexcept
{
    // The slots stay put while the destructor walks them, or a slot run serves from them.
    if (destroying)
        return;
    if (Notifier* scheduler = Notifier::ifCreated(); scheduler && scheduler->slotRunOn(this))
        return;
    if (liveObservers == 0) {
        observers.clear();
        leadingGaps = 0;
        return;
    }
    const std::size_t gaps = observers.size() - liveObservers;
    if (gaps < 16 || gaps < liveObservers)
        return;
    // Close the gaps, keeping the order, and tell each observer its new slot.
    std::size_t to = 0;
    for (std::size_t from = leadingGaps; from < observers.size(); ++from) {
        Observer* observer = observers[from];
        if (!observer)
            continue;
        observers[to] = observer;
        observer->slotMoved(this, to);
        ++to;
    }
    observers.resize(to);
    leadingGaps = 0;
}

}  // namespace orv
