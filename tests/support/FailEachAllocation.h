// FailEachAllocation.h - run an operation with its first, second, ... allocation failing
//
// failEachAllocation() makes a fresh fixture, arms the allocator so that the k-th allocation
// of the operation fails, runs the operation, disarms, hands the outcome to a check, destroys
// the fixture and compares the live allocations with those before the fixture was made. It
// does so for k = 1, 2, ... until a run meets no failure (the operation then has run whole).
// The first k whose checks fail ends the loop, so a fault is reported once, with its k.

#ifndef ORV_TESTS_SUPPORT_FAILEACHALLOCATION_H
#define ORV_TESTS_SUPPORT_FAILEACHALLOCATION_H

#include "FailingAllocator.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <new>
#include <sys/wait.h>
#include <typeinfo>
#include <unistd.h>

namespace alloctest {

/// What one run with the k-th allocation failing gave.
struct Outcome {
    std::size_t k = 0;
    bool injected = false;  ///< the k-th allocation was reached and failed
    bool threw = false;     ///< std::bad_alloc came out of the operation
};

struct FailureOptions {
    /// Run the operation once, unarmed, before the loop: caches that live as long as the
    /// process (the scheduler's lists, say) then have their size, and only what the
    /// operation itself leaves counts.
    bool warmUp = true;
    /// One run may keep memory for the rest of the process (a map built whole on first use,
    /// even if a later step of the same operation fails); every other run must give back
    /// everything.
    bool keepsMemoryOnce = false;
    /// Run each k in a child process of its own, forked before the fixture is made: what the
    /// process keeps once warm (the scheduler, its lists) is then as cold as the test left it,
    /// so the first growth of each is met too, and an operation that ends its process
    /// (std::terminate out of a destructor) fails the test instead of ending the program.
    /// No warm-up and no count of allocations then (what is made cold stays for the process).
    bool coldProcess = false;
};

/// Both ways of running a case: cold, in a process per failure, then warm, in this process.
/// Cold first, so that nothing the case did warms what the children inherit (CTest runs each
/// case in a process of its own, so nothing before it did either).
inline std::array<FailureOptions, 2> bothWays()
{
    FailureOptions warm;
    FailureOptions cold;
    cold.coldProcess = true;
    cold.warmUp = false;
    return {cold, warm};
}

/// How `options` runs a case, for the trace of a failure.
inline const char* wayName(const FailureOptions& options)
{
    return options.coldProcess ? "in a fresh process" : "warm";
}

/// The test fixture of every case: skipped where the allocator cannot inject failures.
class AllocationFailureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A tool that puts its own operator new in place of this program's leaves nothing to
        // inject, and the test would prove nothing. Valgrind's memcheck, as CI runs it, keeps
        // the program's own (it replaces the standard library's), so the failures are
        // injected there too; the release and sanitizer runs never skip.
        if (!injectionWorks())
            GTEST_SKIP() << "allocation failures cannot be injected here (operator new is "
                            "replaced by a tool); nothing is tested";
    }
};

/// Runs `operation(fixture)` on a fresh `make()` with each allocation failing in turn, and
/// `check(fixture, outcome)` after each run. Returns the number of runs.
namespace detail {

/// One run, as failEachAllocation() makes it; false when the loop is to end.
template <class Make, class Operation, class Check>
bool runOnce(std::size_t k, Make& make, Operation& operation, Check& check, Outcome& outcome)
{
    outcome.k = k;
    auto fixture = make();
    armFailureAt(k);
    try {
        operation(*fixture);
    } catch (const std::bad_alloc&) {
        outcome.threw = true;
    } catch (const std::exception& error) {
        disarm();
        ADD_FAILURE() << "unexpected " << typeid(error).name() << ": " << error.what();
        return false;
    } catch (...) {
        disarm();
        ADD_FAILURE() << "unexpected exception of an unknown type";
        return false;
    }
    outcome.injected = disarm();
    if (outcome.threw && !outcome.injected)
        ADD_FAILURE() << "std::bad_alloc although no allocation failed";
    check(*fixture, outcome);
    return true;
}

}  // namespace detail

template <class Make, class Operation, class Check>
std::size_t failEachAllocation(Make make, Operation operation, Check check,
                               const FailureOptions& options = {})
{
    if (options.coldProcess) {
        for (std::size_t k = 1;; ++k) {
            std::fflush(stdout);
            std::fflush(stderr);
            const pid_t child = fork();
            if (child < 0) {
                ADD_FAILURE() << "fork failed";
                return k;
            }
            if (child == 0) {
                // Exit status: 0 done (no failure met), 2 go on, 1 a check failed.
                SCOPED_TRACE(::testing::Message() << "with allocation " << k << " failing");
                Outcome outcome;
                const bool goOn = detail::runOnce(k, make, operation, check, outcome);
                const bool failed = ::testing::Test::HasFailure() || !goOn;
                std::fflush(stdout);
                std::fflush(stderr);
                _exit(failed ? 1 : outcome.injected ? 2 : 0);
            }
            int status = 0;
            if (waitpid(child, &status, 0) != child) {
                ADD_FAILURE() << "waitpid failed";
                return k;
            }
            if (WIFSIGNALED(status)) {
                ADD_FAILURE() << "with allocation " << k << " failing, the process ended by signal "
                              << WTERMSIG(status) << " (std::terminate gives 6)";
                return k;
            }
            const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            if (code == 0)
                return k;
            if (code != 2) {
                // 1 from the checks; anything else from a tool watching the child.
                ADD_FAILURE() << "with allocation " << k << " failing, the checks above failed "
                              << "in a fresh process (exit status " << code << ")";
                return k;
            }
        }
    }
    if (options.warmUp) {
        auto fixture = make();
        operation(*fixture);
    }
    bool kept = false;
    for (std::size_t k = 1;; ++k) {
        SCOPED_TRACE(::testing::Message() << "with allocation " << k << " failing");
        const long long before = liveAllocations();
        Outcome outcome;
        if (!detail::runOnce(k, make, operation, check, outcome))
            return k;
        if (::testing::Test::HasFailure()) {
            // The failures just reported hold memory of their own: no count can be trusted.
            return k;
        }
        if (options.keepsMemoryOnce && !kept && liveAllocations() != before) {
            kept = true;
        } else {
            EXPECT_EQ(liveAllocations(), before)
                << "allocations left behind" << (outcome.threw ? " by the failure" : "");
        }
        if (::testing::Test::HasFailure() || !outcome.injected)
            return k;
    }
}

}  // namespace alloctest

#endif  // ORV_TESTS_SUPPORT_FAILEACHALLOCATION_H
