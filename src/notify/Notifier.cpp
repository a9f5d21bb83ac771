// Notifier.cpp - the scheduler's life, its blocks and the queries on its queue; graph nodes

#include <orv/Notifier.h>
#include <orv/Observable.h>
#include <orv/Observer.h>

#include "Delivery.h"
#include "DepthPropagation.h"

#include <exception>
#include <memory>
#include <stdexcept>

namespace orv {

Notifier* Notifier::current = nullptr;
bool Notifier::gone = false;

Notifier::Node::Node(const Node& other) noexcept : depth_(other.depth()) {}

Notifier::Node::~Node() noexcept(false)
{
    detail::DepthPropagation::nodeGone(*this);
}

std::uint32_t Notifier::Node::depth() const noexcept
{
    return detail::DepthPropagation::depthOf(*this);
}

// The depth is copied without being passed on: the observers of this node keep theirs.
// NOLINTNEXTLINE(bugprone-unhandled-self-assignment,cert-oop54-cpp)
Notifier::Node& Notifier::Node::operator=(const Node& other) noexcept
{
    const std::uint32_t d = other.depth();
    if (d != depth())
        detail::DepthPropagation::copied(*this, d);
    return *this;
}

void Notifier::Node::setDepth(std::uint32_t d)
{
    if (d != depth())
        detail::DepthPropagation::setByHand(*this, d);
}

bool Notifier::Node::isIndirectObserverOf(const Node&) const
{
    return false;
}

Notifier::Notifier() : blockCount(0), propagation(std::make_unique<detail::DepthPropagation>())
{
    static_assert(sizeof(detail::SlotRun) <= kSlotRunSize &&
                  alignof(detail::SlotRun) <= alignof(void*));
    static_assert(sizeof(detail::ObserverQueue) <= kQueueSize &&
                  alignof(detail::ObserverQueue) <= alignof(void*));
    new (slotRunStorage) detail::SlotRun(*this);
    batch.reserve(16);
    new (queueStorage) detail::ObserverQueue();  // last: nothing after it may fail
    current = this;
}

Notifier::~Notifier()
{
    // Observers that outlive the scheduler (static storage duration) see `gone` and leave
    // the queue alone; nothing here is told.
    current = nullptr;
    gone = true;
    slotRun().~SlotRun();
    queue().~ObserverQueue();
}

Notifier& Notifier::instance()
{
    static Notifier scheduler;  // thread-safe first-use creation; destroyed at exit
    return scheduler;
}

void Notifier::blockNotifications()
{
    if (Notifier* scheduler = getOrCreate())
        scheduler->doBlockNotifications();
}

void Notifier::unblockNotifications()
{
    if (Notifier* scheduler = getOrCreate())
        scheduler->doUnblockNotifications();
}

bool Notifier::releaseBlockQuietly() noexcept
{
    Notifier* scheduler = ifCreated();
    if (!scheduler || scheduler->blockCount == 0 ||
        (scheduler->running && scheduler->blockCount == 1))
        return false;
    --scheduler->blockCount;
    return true;
}

Batch::Batch() : uncaughtAtStart(std::uncaught_exceptions())
{
    Notifier::blockNotifications();
}

Batch::~Batch() noexcept(false)
{
    if (ended)
        return;
    if (std::uncaught_exceptions() > uncaughtAtStart) {
        // Unwinding: a second exception would end the process. What was gathered waits for
        // the next run.
        Notifier::releaseBlockQuietly();
        return;
    }
    end();
}

void Batch::end()
{
    if (ended)
        return;
    ended = true;
    Notifier::unblockNotifications();
}

void Notifier::doBlockNotifications() noexcept
{
    ++blockCount;
}

void Notifier::doUnblockNotifications()
{
    // A run's own block is not the caller's: releasing it would start a nested run, and a
    // count below zero would stop delivery for good.
    if (blockCount == 0 || (running && blockCount == 1))
        throw std::logic_error("Notifier::unblockNotifications: no block in force");
    if (--blockCount == 0)
        notify();
}

bool Notifier::queueEmpty() const noexcept
{
    return queue().empty();
}

bool Notifier::isQueued(const Observer* observer) const noexcept
{
    return observer->queued && observer->queueDepth == detail::DepthPropagation::depthOf(*observer);
}

bool Notifier::queueConsistent() const noexcept
{
    return queue().consistent();
}

}  // namespace orv
