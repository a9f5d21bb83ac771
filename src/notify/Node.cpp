// Node.cpp - a node of the observation graph: its depth, as the depth owner keeps it

#include <orv/Notifier.h>

#include "DepthPropagation.h"

#include <cstdint>

namespace orv {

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

}  // namespace orv
