// LazyObject.cpp - a lazy object's life and its recomputation on demand

#include <orv/LazyObject.h>

namespace orv {

LazyObject::LazyObject() : needsUpdate(true)
{
    static_cast<Notifier::Node&>(*this).lazyPart = this;
}

LazyObject::LazyObject(const LazyObject& other)
        : Node(other), Observable(other), Observer(other), needsUpdate(other.needsUpdate)
{
    static_cast<Notifier::Node&>(*this).lazyPart = this;
}

LazyObject& LazyObject::operator=(const LazyObject& other) noexcept
{
    if (this != &other)
        needsUpdate = other.needsUpdate;
    return *this;
}

LazyObject::~LazyObject() noexcept(false)
{
    static_cast<Notifier::Node&>(*this).lazyPart = nullptr;
    if (destroyedDuringUpdate)
        *destroyedDuringUpdate = true;
}

void LazyObject::updateNow() const
{
    if (!needsUpdate)
        return;
    // Cleared first: an accessor that delayedUpdate() calls returns at once.
    needsUpdate = false;
    // A nested recomputation (after a delivery made the object out of date again) chains
    // its flag to this one's, so the news of a destruction reaches every level.
    bool destroyed = false;
    bool* const outer = destroyedDuringUpdate;
    destroyedDuringUpdate = &destroyed;
    try {
        delayedUpdate();
    } catch (...) {
        if (destroyed) {
            if (outer)
                *outer = true;
            throw;
        }
        destroyedDuringUpdate = outer;
        needsUpdate = true;
        throw;
    }
    if (destroyed) {
        if (outer)
            *outer = true;
        return;
    }
    destroyedDuringUpdate = outer;
}

void LazyObject::delayedUpdate() const {}

}  // namespace orv
