// TestSupport.h - what the test folders share: an exception expected with its class and
// message, and fixtures that check after each test that change propagation is at rest
//
// A test that leaves a block held, an observer queued or a posting half-served hides its fault
// from itself and hands it to whatever test runs next in the same process. The fixtures below
// check, when a test ends, that nothing of the kind is left:
//
//     class LatticeTest : public orvtest::SchedulerTest {};   // observers and lazy objects
//     class SheetTest : public orvtest::TypedTest {};         // typed values
//
// A fixture with a TearDown() of its own calls the base's TearDown() last, once its objects
// are gone, as the checks are about the state they leave behind.

#ifndef ORV_TESTS_SUPPORT_TESTSUPPORT_H
#define ORV_TESTS_SUPPORT_TESTSUPPORT_H

#include <gtest/gtest.h>

#include <typeinfo>

namespace orvtest {

/// Whether expectThrows() takes an exception of a class derived from the one it expects: where
/// the library throws a class of its own that callers know only by its public base.
enum class Derived { Refused, Accepted };

/// Expects `statement()` to throw an exception of the class `Exception` (exactly, unless
/// `derived` accepts a class derived from it) whose what() is `message`.
template <class Exception, class Statement>
void expectThrows(Statement&& statement, const char* message, Derived derived = Derived::Refused)
{
    try {
        statement();
        ADD_FAILURE() << "no exception, expected " << typeid(Exception).name() << ": " << message;
    } catch (const Exception& error) {
        if (derived == Derived::Refused) {
            EXPECT_EQ(typeid(error), typeid(Exception)) << "a class derived from the one expected";
        }
        EXPECT_STREQ(error.what(), message);
    }
}

/// Expects the scheduler at rest: no block held (a run in progress holds one), no posting
/// still served straight from an observable's slots, no observer queued, and the queue's
/// index of its first non-empty list right.
void expectSchedulerAtRest();

/// Expects the scheduler at rest (expectSchedulerAtRest()) and no function of a typed value
/// running, nor a read of one recorded.
void expectTypedAtRest();

/// The fixture of tests of observables, observers and lazy objects: the scheduler is at rest
/// when each test ends.
class SchedulerTest : public ::testing::Test {
protected:
    void TearDown() override { expectSchedulerAtRest(); }
};

/// The fixture of tests of typed values: the scheduler is at rest and no function runs when
/// each test ends.
class TypedTest : public ::testing::Test {
protected:
    void TearDown() override { expectTypedAtRest(); }
};

}  // namespace orvtest

#endif  // ORV_TESTS_SUPPORT_TESTSUPPORT_H
