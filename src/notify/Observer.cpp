// Observer.cpp - pending events, batches and depths of an observer

#include <orv/Notifier.h>
#include <orv/Observable.h>
#include <orv/Observer.h>

#include <algorithm>
#include <stdexcept>

namespace orv {

Observer::Observer() noexcept = default;

// Node() as the default constructor would give it; nothing is taken from the other observer.
// Named, so that GCC does not ask for the copy constructor of the base.
// NOLINTNEXTLINE(bugprone-copy-constructor-init)
Observer::Observer(const Observer&) noexcept
        : Node() {}  // NOLINT(readability-redundant-member-init)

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
    // told. The end state is that of detaching from each observable in turn.
    if (queued) {
        if (Notifier* scheduler = Notifier::existing())
            scheduler->dequeue(this);
    }
    pendingEvents.clear();
    for (const Attachment& attachment : observables) {
        const Observable& observable = *attachment.observable;
        observable.observers[attachment.slot] = nullptr;
        --observable.liveObservers;
        observable.compactObservers();
    }
    observables.clear();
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

void Observer::removeObservable(const Observable* observable) noexcept
{
    const std::size_t index = findAttachment(observable);
    if (index < observables.size())
        observables.erase(observables.begin() + static_cast<std::ptrdiff_t>(index));

    if (pendingEvents.empty())
        return;
    pendingEvents.erase(std::remove_if(pendingEvents.begin(), pendingEvents.end(),
                                       [observable](const std::shared_ptr<const Event>& event) {
                                           return &event->source() == observable;
                                       }),
                        pendingEvents.end());
    if (pendingEvents.empty() && queued) {
        if (Notifier* scheduler = Notifier::existing())
            scheduler->dequeue(this);
    }
}

std::uint32_t Observer::computeDepth() const noexcept
{
    std::uint32_t depth = 0;
    for (const Attachment& attachment : observables) {
        const std::uint32_t above =
            static_cast<const Notifier::Node&>(*attachment.observable).depth() + 1;
        depth = std::max(depth, above);
    }
    return depth;
}

void Observer::updateDepth()
{
    Notifier::propagateFrom(*this);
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
