// FailingAllocator.h - a global operator new that fails the k-th allocation on request
//
// The test program replaces every form of the global operator new and delete (plain, array,
// nothrow, aligned, sized). Each allocation is counted while the allocator is armed; the k-th
// one fails, with std::bad_alloc or, for the nothrow forms, a null pointer, and only that one:
// later allocations succeed again, as they would once memory is freed elsewhere. Every live
// allocation is counted, so a test sees what an operation leaves allocated.
//
// A tool that replaces this program's operator new with its own takes these functions out of
// play: nothing is counted and nothing fails, which injectionWorks() reports. Valgrind's
// memcheck by default replaces only the standard library's, and these stay in force.

#ifndef ORV_TESTS_SUPPORT_FAILINGALLOCATOR_H
#define ORV_TESTS_SUPPORT_FAILINGALLOCATOR_H

#include <cstddef>

namespace alloctest {

/// From now on, the `k`-th allocation (counting from 1) fails; one failure only.
void armFailureAt(std::size_t k) noexcept;

/// Stops counting; true when the armed failure happened.
bool disarm() noexcept;

/// The allocations made through the replaced functions and not yet freed.
long long liveAllocations() noexcept;

/// True when a failure armed here really makes an allocation fail (false under a tool that
/// replaces operator new itself).
bool injectionWorks() noexcept;

}  // namespace alloctest

#endif  // ORV_TESTS_SUPPORT_FAILINGALLOCATOR_H
