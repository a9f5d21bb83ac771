// LazyObject.cpp - out-of-date marking and recomputation on demand

#include <orv/LazyObject.h>

namespace orv {

LazyObject::LazyObject() : needsUpdate(true) {}

LazyObject::LazyObject(const LazyObject& other)
        : Node(other), Observable(other), Observer(other), needsUpdate(other.needsUpdate)
{}

LazyObject& LazyObject::operator=(const LazyObject& other) noexcept
{
    if (this != &other)
        needsUpdate = other.needsUpdate;
    return *this;
}

LazyObject::~LazyObject() noexcept(false) = default;

void LazyObject::updateNow() const
{
    if (!needsUpdate)
        return;
    // Cleared first: an accessor that delayedUpdate() calls returns at once.
    needsUpdate = false;
    try {
        delayedUpdate();
    } catch (...) {
        needsUpdate = true;
        throw;
    }
}

void LazyObject::delayedUpdate() const {}

}  // namespace orv
