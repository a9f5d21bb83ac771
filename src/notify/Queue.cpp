// Queue.cpp - the observers waiting to be served: what is not on the delivery path

#include "Queue.h"

#include <cstddef>
#include <cstdint>

namespace orv::detail {

void ObserverQueue::makeRoomPast(std::uint32_t depth)
{
    if (depth < kShallowLists) {
        const bool wasEmpty = count == 0;
        shallow.resize(std::size_t{depth} + 1);
        if (wasEmpty)
            firstShallow = static_cast<std::uint32_t>(shallow.size());
        return;
    }
    deep.reserve(deepFiled + promised + 1);
    ++promised;
}

ObserverQueue::List& ObserverQueue::deepList(std::uint32_t& depth) noexcept
{
    ++deepFiled;
    if (promised != 0)
        --promised;
    const auto it = findDeep(depth);
    if (it != deep.end() && it->depth == depth)
        return it->list;
    // Only after filing where no room could be made: served last, in the deepest list.
    if (deep.size() == deep.capacity()) {
        if (deep.empty()) {
            --deepFiled;
            depth = static_cast<std::uint32_t>(shallow.size() - 1);
            return shallow[depth];
        }
        depth = deep.front().depth;
        return deep.front().list;
    }
    return deep.insert(it, DeepList{depth, List{}})->list;
}

}  // namespace orv::detail
