// Observer.cpp - an observer's life, its list of observables and its default updates

#include <orv/Notifier.h>
#include <orv/Observable.h>
#include <orv/Observer.h>

#include "DepthPropagation.h"

#include <algorithm>
#include <stdexcept>

namespace orv {

Observer::Observer() noexcept
{
    DepthPropagation::nodeOf(*this).observerPart = true;
}

// Node() as the default constructor would give it; nothing is taken from the other observer.
// Named, so that GCC does not ask for the copy constructor of the base.
// NOLINTNEXTLINE(bugprone-copy-constructor-init)
Observer::Observer(const Observer&) noexcept : Node()  // NOLINT(readability-redundant-member-init)
{
    DepthPropagation::nodeOf(*this).observerPart = true;
}

// Changes nothing, so assigning an observer to itself is harmless too.
// NOLINTNEXTLINE(bugprone-unhandled-self-assignment,cert-oop54-cpp)
Observer& Observer::operator=(const Observer&) noexcept
{
    return *this;
}

Observer::~Observer() noexcept(false)
{
    // Leaves the queue and every observable's list. No code of anybody else's runs: in this
    // phase the depth hook is the node's own, so nothing is passed on, and no observable is
    // told. The end state is that of detaching from each observable in turn; the depth falls
    // with the last of them to 0, so that a lazy object's observable part, destroyed next,
    // detaches its observers from a node of depth 0.
    if (queued) {
        if (Notifier* scheduler = Notifier::ifCreated())
            scheduler->dequeue(this);
    }
    pendingEvents.clear();
    while (!observables.empty())
        observables.back().observable->unlink(*this, observables.size() - 1);
    Notifier::Node& node = *this;
    DepthPropagation::recomputed(node);
    node.depth_ = 0;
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
    std::size_t index = 0;
    while (index < observables.size() && observables[index].observable != observable)
        ++index;
    return index;
}

void Observer::addObservable(const Observable* observable, std::size_t slot)
{
    observables.push_back({observable, slot});
}

void Observer::slotMoved(const Observable* observable, std::size_t slot) noexcept
{
    observables[findAttachment(observable)].slot = slot;
}

void Observer::removeObservable(std::size_t attachment) noexcept
{
    const Observable* const observable = observables[attachment].observable;
    observables.erase(observables.begin() + static_cast<std::ptrdiff_t>(attachment));

    if (pendingEvents.empty())
        return;
    pendingEvents.erase(std::remove_if(pendingEvents.begin(), pendingEvents.end(),
                                       [observable](const std::shared_ptr<const Event>& event) {
                                           return &event->source() == observable;
                                       }),
                        pendingEvents.end());
    if (pendingEvents.empty() && queued) {
        if (Notifier* scheduler = Notifier::ifCreated())
            scheduler->dequeue(this);
    }
}

void Observer::updateDepth()
{
    DepthPropagation::fromObserver(*this);
}

bool Observer::isIndirectlyObserverOf(const Notifier::Node& node) const
{
    for (const Attachment& attachment : observables) {
        const Notifier::Node& observable = *attachment.observable;
        if (&observable == &node || observable.isIndirectObserverOf(node))
            return true;
    }
    return false;
}

}  // namespace orv
