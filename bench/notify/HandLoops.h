// HandLoops.h - the receivers of the hand-written loops that the orv scenarios are held to
//
// The concrete receivers live in HandLoops.cpp, out of sight of the loops that call them, so
// that the compiler cannot turn the floor's virtual call into an inlined increment.

#ifndef ORV_BENCH_NOTIFY_HANDLOOPS_H
#define ORV_BENCH_NOTIFY_HANDLOOPS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace orvbench {

/// The receiving end of the floor: one virtual call per notification.
class FloorReceiver {
public:
    virtual ~FloorReceiver();
    virtual void handle() = 0;
    virtual std::uint64_t calls() const = 0;
};

/// `count` receivers that count their calls.
std::vector<std::unique_ptr<FloorReceiver>> makeFloorReceivers(std::size_t count);

struct HandEvent {
    const void* source;
};

/// The receiving end of the hand-written blocked section: a vector of events, handed over in
/// one virtual call after the section.
class HandReceiver {
public:
    using Events = std::vector<std::shared_ptr<const HandEvent>>;

    virtual ~HandReceiver();

    /// Counts the events about `watched`.
    virtual void process(Events::const_iterator begin, Events::const_iterator end);

    void deliver()
    {
        process(pending.cbegin(), pending.cend());
        pending.clear();  // keeps its capacity
    }

    Events pending;
    const void* watched = nullptr;
    std::uint64_t batches = 0;
    std::uint64_t events = 0;
};

}  // namespace orvbench

#endif  // ORV_BENCH_NOTIFY_HANDLOOPS_H
