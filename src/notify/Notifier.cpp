// Notifier.cpp - the scheduler's life, its blocks and the queries on its queue; graph nodes

#include <orv/Notifier.h>
#include <orv/Observable.h>
#include <orv/Observer.h>

#include "DepthPropagation.h"

#include <memory>
#include <stdexcept>

namespace orv {

Notifier* Notifier::current = nullptr;
bool Notifier::gone = false;

Notifier::Node::~Node() noexcept(false) = default;

// The depth is copied without being passed on, so the observers of this node may now lie
// above it by less than one: the depths no longer order the graph.
// NOLINTNEXTLINE(bugprone-unhandled-self-assignment,cert-oop54-cpp)
Notifier::Node& Notifier::Node::operator=(const Node& other) noexcept
{
    if (other.depth_ != depth_) {
        // An observer keeps the place it has in the queue now. Filing a slot run fails only
        // when memory runs out; its observers then wait unfiled and are served by their new
        // depths, which is all that can go differently.
        try {
            Notifier::settleIfCreated();
        } catch (...) {
        }
        depth_ = other.depth_;
        DepthPropagation::depthCopied();
    }
    return *this;
}

void Notifier::Node::setDepth(std::uint32_t d)
{
    if (d == depth_)
        return;
    Notifier::settleIfCreated();  // an observer keeps the place it has in the queue now
    const std::uint32_t old = depth_;
    const bool wasSetByHand = depthSetByHand;
    depth_ = d;
    DepthPropagation::depthSetByHand(*this);
    try {
        updateObserverDepths();
    } catch (...) {
        depth_ = old;
        if (!wasSetByHand)
            DepthPropagation::recomputed(*this);
        throw;
    }
}

bool Notifier::Node::isIndirectObserverOf(const Node&) const
{
    return false;
}

void Notifier::Node::updateObserverDepths() {}

Notifier::Notifier()
        : queue(kInitialLists), firstNonEmpty(kInitialLists), blockCount(0),
          propagation(std::make_unique<DepthPropagation>())
{
    batch.reserve(16);
    current = this;
}

Notifier::~Notifier()
{
    // Observers that outlive the scheduler (static storage duration) see `gone` and leave
    // the queue alone; nothing here is told.
    current = nullptr;
    gone = true;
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
    return firstNonEmpty == queue.size();
}

bool Notifier::isQueued(const Observer* observer) const noexcept
{
    return observer->queued && observer->queueDepth == DepthPropagation::depthOf(*observer);
}

bool Notifier::queueConsistent() const noexcept
{
    std::size_t first = 0;
    while (first < queue.size() && !queue[first].front)
        ++first;
    return first == firstNonEmpty;
}

}  // namespace orv
