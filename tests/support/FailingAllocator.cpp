// FailingAllocator.cpp - the replaced global allocation functions and their counters

#include "FailingAllocator.h"

#include <cstdlib>
#include <new>

namespace alloctest {

namespace {

// One thread: the tests of this program run no threads of their own.
long long live = 0;
std::size_t countdown = 0;  // 0: disarmed; else the allocations left until the failing one
bool failed = false;

// With countdown at 3, two calls bring it to 2 and then 1 and pass; the third brings it to 0,
// records the failure and returns true. Zero also means disarmed, so the calls after that pass
// again.
bool failNow() noexcept
{
    if (countdown == 0)
        return false;
    if (--countdown != 0)
        return false;
    failed = true;
    return true;
}

void* allocate(std::size_t size, std::size_t alignment) noexcept
{
    // Asked before anything is taken from the heap, so an injected failure leaves live as it was
    // and has nothing to give back.
    if (failNow())
        return nullptr;
    // malloc(0) may return null, which the callers would take for a failure, while a zero-size new
    // must yield a non-null pointer.
    if (size == 0)
        size = 1;
    void* memory = nullptr;
    // The plain forms pass alignment 0 and so take malloc, whose memory suits types aligned up to
    // max_align_t. Larger alignments go to posix_memalign, whose memory free() also accepts, so
    // release() serves both.
    if (alignment <= alignof(std::max_align_t)) {
        memory = std::malloc(size);
    } else if (posix_memalign(&memory, alignment, size) != 0) {
        memory = nullptr;
    }
    if (memory != nullptr)
        ++live;
    return memory;
}

void* allocateOrThrow(std::size_t size, std::size_t alignment)
{
    void* memory = allocate(size, alignment);
    if (memory == nullptr)
        throw std::bad_alloc();
    return memory;
}

void release(void* memory) noexcept
{
    // Deleting null is legal, and allocate() counted nothing for it; counting it here would make
    // live too low.
    if (memory == nullptr)
        return;
    --live;
    std::free(memory);
}

// Kept where the optimizer cannot see through it, so that the probe allocation is made.
void* volatile probe = nullptr;

}  // namespace

void armFailureAt(std::size_t k) noexcept
{
    countdown = k;
    // A result left by an earlier arming would otherwise come back from the next disarm(). With k
    // = 0 the allocator stays disarmed.
    failed = false;
}

bool disarm() noexcept
{
    countdown = 0;
    return failed;
}

long long liveAllocations() noexcept
{
    return live;
}

bool injectionWorks() noexcept
{
    armFailureAt(1);
    // The nothrow form turns the injected failure into a null pointer, so no exception meets this
    // noexcept function. If another operator new is in force, countdown stays at 1 and failed
    // stays false. The arming above replaces a countdown already running.
    probe = ::operator new(16, std::nothrow);
    const bool worked = disarm();
    ::operator delete(probe);
    probe = nullptr;
    return worked;
}

}  // namespace alloctest

using alloctest::allocate;
using alloctest::allocateOrThrow;
using alloctest::release;

// NOLINTBEGIN(misc-new-delete-overloads)
void* operator new(std::size_t size)
{
    return allocateOrThrow(size, 0);
}
void* operator new[](std::size_t size)
{
    return allocateOrThrow(size, 0);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocate(size, static_cast<std::size_t>(alignment));
}

void operator delete(void* memory) noexcept
{
    release(memory);
}
void operator delete[](void* memory) noexcept
{
    release(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept
{
    release(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept
{
    release(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    release(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    release(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept
{
    release(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept
{
    release(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept
{
    release(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept
{
    release(memory);
}
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept
{
    release(memory);
}
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept
{
    release(memory);
}
// NOLINTEND(misc-new-delete-overloads)
