// SchedulerQueue.h - internal: the scheduler's queue, reached in place

#ifndef ORV_SRC_NOTIFY_SCHEDULERQUEUE_H
#define ORV_SRC_NOTIFY_SCHEDULERQUEUE_H

#include <orv/Notifier.h>

#include "Queue.h"

#include <new>

namespace orv {

// The queue lives in the scheduler's own storage, so the delivery path reaches it without a
// further pointer.
inline detail::ObserverQueue& Notifier::queue() noexcept
{
    return *std::launder(reinterpret_cast<detail::ObserverQueue*>(queueStorage));
}

inline const detail::ObserverQueue& Notifier::queue() const noexcept
{
    return *std::launder(reinterpret_cast<const detail::ObserverQueue*>(queueStorage));
}

}  // namespace orv

#endif  // ORV_SRC_NOTIFY_SCHEDULERQUEUE_H
