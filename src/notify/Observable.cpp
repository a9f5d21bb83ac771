// Observable.cpp - events; an observable's life, attaching and detaching its observers

#include <orv/Notifier.h>
#include <orv/Observable.h>
#include <orv/Observer.h>

#include "DepthPropagation.h"

#include <exception>

namespace orv {

using detail::DepthPropagation;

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

Observable::Observable() : defaultEvent(std::make_shared<const StateChangedEvent>(*this))
{
    static_cast<Notifier::Node&>(*this).observablePart = this;
}

// Node() as the default constructor would give it: the depth is not copied. Named, so that
// GCC does not ask for the copy constructor of the base.
// NOLINTNEXTLINE(bugprone-copy-constructor-init)
Observable::Observable(const Observable&)
        : Node(),  // NOLINT(readability-redundant-member-init)
          defaultEvent(std::make_shared<const StateChangedEvent>(*this))
{
    static_cast<Notifier::Node&>(*this).observablePart = this;
}

// NOLINTNEXTLINE(bugprone-unhandled-self-assignment,cert-oop54-cpp)
Observable& Observable::operator=(const Observable&) noexcept
{
    return *this;
}

Observable::~Observable() noexcept(false)
{
    pin();  // the slots stay put while this destructor walks them; never released
    // A slot run over these slots ends with them; until then it may still be filed, for
    // the observers that are told of this destruction may post or change the graph. And
    // the node forgets this part, whatever happens.
    struct Leave {
        Observable& observable;
        ~Leave()
        {
            if (Notifier* scheduler = Notifier::ifCreated())
                scheduler->observableGone(observable);
            static_cast<Notifier::Node&>(observable).observablePart = nullptr;
        }
    };
    const Leave leave{*this};
    // The observers' copies of the default event do not own it (see notifyObservers()).
    // Detaching takes back every pending one; only the batch of an update running now (this
    // observable destroyed inside it) may still refer to the event, and it adopts it, so
    // that the event lives until that batch is released, as a posted event does.
    if (Notifier* scheduler = Notifier::ifCreated())
        scheduler->adoptInBatch(defaultEvent);

    // The observer part of this object, if it has one, was destroyed first: its depth fell
    // to 0 without being passed on.
    const bool fell = static_cast<const Notifier::Node&>(*this).observerPartFell;

    // Unwinding already: a second exception would end the process. Every observer is still
    // told, but what it throws is dropped.
    if (std::uncaught_exceptions() > 0) {
        while (liveObservers != 0) {
            const std::size_t slot = firstLiveSlot();
            Observer* observer = observers[slot];
            try {
                const DepthPropagation::FallenNotice notice(fell);
                observer->observableDestroyed(*this);
            } catch (...) {
            }
            if (slot < observers.size() && observers[slot] == observer)
                detach(slot, fell);
        }
        return;
    }

    while (liveObservers != 0) {
        const std::size_t slot = firstLiveSlot();
        Observer* observer = observers[slot];
        try {
            {
                const DepthPropagation::FallenNotice notice(fell);
                observer->observableDestroyed(*this);
            }
            // The observer just told leaves now, unless it has already left (or is gone):
            // a slot, once emptied, is never filled again.
            if (slot < observers.size() && observers[slot] == observer)
                detach(slot, fell);
        } catch (...) {
            // Nothing may point at this observable once it is gone: detach the rest untold.
            detachAllQuietly(fell);
            throw;
        }
    }
}

void Observable::addObserver(Observer& observer) const
{
    // Attached at most once: the shorter of the two lists tells.
    if (observer.findAttachment(this) != Observer::kNoAttachment)
        return;
    const DepthPropagation::Mode mode = DepthPropagation::beforeAttach(*this, observer);
    if (observers.size() == observers.capacity()) {
        observers.reserve(observers.empty() ? 1 : 2 * observers.size());
        attachments.reserve(observers.capacity());
    } else if (attachments.capacity() < observers.capacity()) {
        attachments.reserve(observers.capacity());
    }
    const std::size_t slot = observers.size();
    const std::size_t attachment = observer.observables.size();
    observer.observables.push_back({this, slot});  // the one step that may still fail
    observers.push_back(&observer);
    attachments.push_back(attachment);
    ++observer.liveObservables;
    ++liveObservers;
    try {
        DepthPropagation::afterAttach(*this, observer, mode);
    } catch (...) {
        // Undone exactly: the depths are as before, and so are both lists.
        observers.pop_back();
        attachments.pop_back();
        observer.observables.pop_back();
        --observer.liveObservables;
        --liveObservers;
        throw;
    }
}

void Observable::removeObserver(Observer& observer) const
{
    const std::size_t attachment = observer.findAttachment(this);
    if (attachment == Observer::kNoAttachment)
        return;
    std::uint32_t depth = 0;
    const DepthPropagation::Mode mode =
        DepthPropagation::beforeDetach(*this, depth, DepthPropagation::IfFilingFails::Throw);
    // From here on nothing allocates and nothing fails.
    unlink(observer, observer.observables[attachment].slot);
    DepthPropagation::afterDetach(depth, observer, mode, false);
}

std::size_t Observable::slotOf(const Observer& observer) const noexcept
{
    for (std::size_t slot = firstLiveSlot(); slot < observers.size(); slot = liveSlotFrom(slot + 1))
        if (observers[slot] == &observer)
            return slot;
    return kNoSlot;
}

// The one way a link goes: this observable empties the observer's slot, the observer
// forgets the observable and its events from it. The observer's depth is left to the
// caller, which recomputes it, passes it on or, while the observer is destroyed, lets it
// fall.
void Observable::unlink(Observer& observer, std::size_t slot) const noexcept
{
    const std::size_t attachment = attachments[slot];
    observers[slot] = nullptr;
    --liveObservers;
    observer.removeObservable(attachment);
    compactObservers();
}

void Observable::detach(std::size_t slot, bool fell) const noexcept
{
    Observer& observer = *observers[slot];
    std::uint32_t depth = 0;
    const DepthPropagation::Mode mode = DepthPropagation::beforeDetach(
        *this, depth, DepthPropagation::IfFilingFails::ServeFromSlots);
    unlink(observer, slot);
    DepthPropagation::afterDetach(depth, observer, mode, fell);
}

void Observable::detachAllQuietly(bool fell) const noexcept
{
    // Only from the destructor, which holds its pin on the slots.
    while (liveObservers != 0)
        detach(firstLiveSlot(), fell);
}

void Observable::compactObservers() const noexcept
{
    // The slots stay put while a walk pins them; the last to end compacts.
    if (pins != 0)
        return;
    if (liveObservers == 0) {
        observers.clear();
        attachments.clear();
        leadingGaps = 0;
        return;
    }
    const std::size_t gaps = observers.size() - liveObservers;
    if (gaps < 16 || gaps < liveObservers)
        return;
    // Close the gaps, keeping the order, and tell each observer its new slot.
    std::size_t to = 0;
    for (std::size_t from = firstLiveSlot(); from < observers.size();
         from = liveSlotFrom(from + 1)) {
        Observer* observer = observers[from];
        observers[to] = observer;
        attachments[to] = attachments[from];
        observer->observables[attachments[to]].slot = to;
        ++to;
    }
    observers.resize(to);
    attachments.resize(to);
    leadingGaps = 0;
}

}  // namespace orv
