// Notifier.cpp - the scheduler's life and its blocks

#include <orv/Notifier.h>

#include "Delivery.h"
#include "DepthPropagation.h"
#include "Queue.h"

#include <exception>
#include <memory>
#include <new>
#include <stdexcept>

namespace orv {

Notifier* Notifier::current = nullptr;
bool Notifier::gone = false;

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
    std::launder(reinterpret_cast<detail::ObserverQueue*>(queueStorage))->~ObserverQueue();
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

// --- What the graph's classes ask of the scheduler ------------------------------------------

void Notifier::pendingCapacityChanged(std::size_t before, std::size_t after) noexcept
{
    if (Notifier* scheduler = current) {
        const auto large = [](std::size_t capacity) {
            return capacity > kSmallPendingCapacity ? capacity : 0;
        };
        scheduler->largePendingCapacity += large(after);
        scheduler->largePendingCapacity -= large(before);
    }
}

void Notifier::servedLargeBatch(std::vector<std::shared_ptr<const Event>>& batch) noexcept
{
    const Notifier* scheduler = current;
    if (scheduler && scheduler->largePendingCapacity > kLargePendingBudget) {
        const std::size_t capacity = batch.capacity();
        std::vector<std::shared_ptr<const Event>>().swap(batch);
        pendingCapacityChanged(capacity, 0);
    }
}

void Notifier::fileLiveSlotRun()
{
    slotRun().file();
}

void Notifier::adoptInBatch(const std::shared_ptr<const Event>& event) noexcept
{
    if (!running)
        return;
    for (std::shared_ptr<const Event>& entry : batch)
        if (entry.get() == event.get())
            entry = event;
}

void Notifier::observableGone(const Observable& observable) noexcept
{
    slotRun().observableGone(observable);
}

}  // namespace orv
