#include "TestSupport.h"

#include <orv/TypedNode.h>

#include "NotifierTestAccess.h"

#include <cstdint>
#include <limits>

namespace orvtest {

namespace {

using Access = orv::detail::NotifierTestAccess;

// The typed values' count of the functions running and the run that records reads, as the
// inline read path sees them.
struct TypedRuns : orv::TypedNode {
    static std::uint32_t running() { return nestedRuns; }
    static bool recording() { return tracker != nullptr; }
    static std::size_t queued() { return waiting(); }
};

}  // namespace

void expectSchedulerAtRest()
{
    EXPECT_EQ(Access::blockCount(), 0) << "a block is still held, or a run is in progress";
    // Asked before anything files the observers that a posting served straight from an
    // observable's slots still owes, which the queries below do.
    EXPECT_FALSE(Access::queuedBelow(std::numeric_limits<std::uint32_t>::max()))
        << "an observer still waits, in the queue or in a posting served from its "
           "observable's slots";
    EXPECT_TRUE(Access::queueEmpty()) << "an observer is still queued";
    EXPECT_TRUE(Access::queueConsistent()) << "the queue's first non-empty list is wrong";
}

void expectTypedAtRest()
{
    expectSchedulerAtRest();
    EXPECT_EQ(TypedRuns::running(), 0U) << "a typed value's function is still running";
    EXPECT_FALSE(TypedRuns::recording()) << "a run still records the reads of typed values";
    EXPECT_EQ(TypedRuns::queued(), 0U) << "a typed value or effect still waits to be served";
}

}  // namespace orvtest
