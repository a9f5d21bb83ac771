// TestSupportTest.cpp - the fixtures' checks see each state a test may leave behind, and only
// those: a block held, an observer queued, a posting half-served from an observable's slots,
// a typed value's function still running; nothing at all when everything is at rest.

#include "TestSupport.h"

#include <orv/Computed.h>
#include <orv/Effect.h>
#include <orv/Notifier.h>
#include <orv/Observable.h>
#include <orv/Observer.h>
#include <orv/Value.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using orv::Notifier;

class Source : public orv::Observable {
public:
    void post() const { notifyObservers(); }
};

class Probe : public orv::Observer {
public:
    std::function<void()> onUpdate;

protected:
    using orv::Observer::update;
    void update(EventIterator, EventIterator) override
    {
        if (onUpdate)
            onUpdate();
    }
};

// The messages of the failures that `check` reports, kept from the test's own result.
std::vector<std::string> failuresOf(void (*check)())
{
    ::testing::TestPartResultArray results;
    {
        const ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        check();
    }
    std::vector<std::string> messages;
    for (int i = 0; i < results.size(); ++i)
        messages.emplace_back(results.GetTestPartResult(i).message());
    return messages;
}

// Each of `expected` is in one of `messages`, and there are no others.
void expectReported(const std::vector<std::string>& messages,
                    const std::vector<std::string>& expected)
{
    EXPECT_EQ(messages.size(), expected.size()) << ::testing::PrintToString(messages);
    for (const std::string& part : expected) {
        bool found = false;
        for (const std::string& message : messages)
            found = found || message.find(part) != std::string::npos;
        EXPECT_TRUE(found) << "no failure says \"" << part << "\" among "
                           << ::testing::PrintToString(messages);
    }
}

const char* const kBlocked = "a block is still held";
const char* const kWaiting = "an observer still waits";
const char* const kQueued = "an observer is still queued";
const char* const kRunning = "a typed value's function is still running";
const char* const kRecording = "a run still records the reads";
const char* const kTypedWaiting = "a typed value or effect still waits";

using TestSupportTest = orvtest::TypedTest;

TEST_F(TestSupportTest, ExpectThrowsTellsTheClassAndTheMessageApart)
{
    const auto logic = [] { throw std::logic_error("refused"); };
    const auto domain = [] { throw std::domain_error("refused"); };  // derived from logic_error

    orvtest::expectThrows<std::logic_error>(logic, "refused");
    orvtest::expectThrows<std::logic_error>(domain, "refused", orvtest::Derived::Accepted);
    EXPECT_NONFATAL_FAILURE(orvtest::expectThrows<std::logic_error>(domain, "refused"),
                            "a class derived from the one expected");
    EXPECT_NONFATAL_FAILURE(orvtest::expectThrows<std::logic_error>(logic, "other"), "other");
    EXPECT_NONFATAL_FAILURE(orvtest::expectThrows<std::logic_error>([] {}, "refused"),
                            "no exception");
}

TEST_F(TestSupportTest, AtRestNothingIsReported)
{
    Source source;
    Probe probe;
    source.addObserver(probe);
    source.post();
    expectReported(failuresOf(orvtest::expectSchedulerAtRest), {});
    expectReported(failuresOf(orvtest::expectTypedAtRest), {});
}

TEST_F(TestSupportTest, ABlockAndTheObserversItHoldsBackAreReported)
{
    Source source;
    Probe probe;
    source.addObserver(probe);

    Notifier::blockNotifications();
    expectReported(failuresOf(orvtest::expectSchedulerAtRest), {kBlocked});
    source.post();
    expectReported(failuresOf(orvtest::expectSchedulerAtRest), {kBlocked, kWaiting, kQueued});
    expectReported(failuresOf(orvtest::expectTypedAtRest), {kBlocked, kWaiting, kQueued});
    Notifier::unblockNotifications();
}

// The first observer looks while the second still waits for the posting, served straight
// from the observable's slots; the run holds its own block meanwhile.
TEST_F(TestSupportTest, APostingHalfServedFromTheSlotsIsReported)
{
    Source source;
    Probe first;
    Probe second;
    source.addObserver(first);
    source.addObserver(second);
    std::vector<std::string> seen;
    first.onUpdate = [&] { seen = failuresOf(orvtest::expectSchedulerAtRest); };
    source.post();
    expectReported(seen, {kBlocked, kWaiting, kQueued});
}

TEST_F(TestSupportTest, AnEffectWaitingForItsWaveIsReported)
{
    orv::Value<int> value(1);
    const orv::Effect effect([&] { value.get(); });
    {
        const orv::Batch batch;
        value.set(2);
        expectReported(failuresOf(orvtest::expectTypedAtRest), {kBlocked, kTypedWaiting});
    }
    expectReported(failuresOf(orvtest::expectTypedAtRest), {});
}

TEST_F(TestSupportTest, ARunningFunctionOfATypedValueIsReported)
{
    std::vector<std::string> seen;
    const orv::Computed<int> value([&] {
        seen = failuresOf(orvtest::expectTypedAtRest);
        return 1;
    });
    EXPECT_EQ(value.get(), 1);
    expectReported(seen, {kRunning, kRecording});
}

}  // namespace
