// Queue.cpp - the observers waiting to be served: what is not on the delivery path

#include "Queue.h"

#include <cstddef>
#include <cstdint>

namespace orv::detail {

void ObserverQueue::growShallow(std::uint32_t depth)
{
    const bool wasEmpty = count == 0;
    shallow.resize(std::size_t{depth} + 1);
    if (wasEmpty)
        firstShallow = static_cast<std::uint32_t>(shallow.size());
}

void ObserverQueue::promiseDeep()
{
    deep.reserve(deepFiled + promised + 1);
    ++promised;
}

}  // namespace orv::detail
