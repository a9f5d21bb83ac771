// HandLoops.cpp - the concrete receivers of the hand-written loops

#include "HandLoops.h"

namespace orvbench {

namespace {

// Implements the receivers that the hand-written loops call: one counts single calls, the other
// takes a whole batch and counts the events about its watched source.
class CountingReceiver final : public FloorReceiver {
public:
    void handle() override { ++count; }
    std::uint64_t calls() const override { return count; }

private:
    std::uint64_t count = 0;
};

}  // namespace

FloorReceiver::~FloorReceiver() = default;

std::vector<std::unique_ptr<FloorReceiver>> makeFloorReceivers(std::size_t count)
{
    std::vector<std::unique_ptr<FloorReceiver>> receivers;
    receivers.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        receivers.push_back(std::make_unique<CountingReceiver>());
    return receivers;
}

HandReceiver::~HandReceiver() = default;

void HandReceiver::process(Events::const_iterator begin, Events::const_iterator end)
{
    // Counts the call even when the range is empty.
    ++batches;
    // The comparison adds 1 for a match and 0 otherwise.
    for (auto it = begin; it != end; ++it)
        events += (*it)->source == watched;
}

}  // namespace orvbench
