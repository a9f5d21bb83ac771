// A chain of 100,000 lazy objects: depth changes, cycle checks, a wave and the teardown all
// walk it without one level of recursion per link.

#include <orv/LazyObject.h>

#include "NotifyTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using namespace notifytest;
using orv::Notifier;

constexpr std::size_t kChainLength = 100000;

// A lean chain link: counts its deliveries.
class Link : public orv::LazyObject {
public:
    using orv::LazyObject::updateLater;
    using orv::Notifier::Node::depth;

    void watch(const orv::Observable& input) { input.addObserver(*this); }
    void unwatch(const orv::Observable& input) { input.removeObserver(*this); }
    const orv::Observable& asObservable() const { return *this; }
    orv::Observer& asObserver() { return *this; }

    std::size_t deliveries = 0;

protected:
    using orv::LazyObject::update;
    void update(EventIterator begin, EventIterator end) override
    {
        ++deliveries;
        orv::LazyObject::update(begin, end);
    }
};

class DeepGraphTest : public NotifyTest {
protected:
    // Built head first: each new link goes below the last, so no depth above it changes.
    void SetUp() override
    {
        chain.reserve(kChainLength);
        for (std::size_t i = 0; i < kChainLength; ++i) {
            chain.push_back(std::make_unique<Link>());
            if (i > 0)
                chain[i]->watch(chain[i - 1]->asObservable());
        }
    }

    // Tail first: every link goes with no dependents left.
    void TearDown() override
    {
        while (!chain.empty())
            chain.pop_back();
        NotifyTest::TearDown();
    }

    void expectDepthsFrom(std::uint32_t headDepth)
    {
        for (std::size_t i = 0; i < chain.size(); ++i)
            if (chain[i]->depth() != headDepth + i) {
                ADD_FAILURE() << "link " << i << " has depth " << chain[i]->depth();
                return;
            }
    }

    std::vector<std::unique_ptr<Link>> chain;
};

TEST_F(DeepGraphTest, TheHeadTakesANewDepthAndAWavePassesThroughInOneRun)
{
    Source input;
    input.setDepth(4);
    chain.front()->watch(input);  // every depth below the head changes
    expectDepthsFrom(5);

    input.setDepth(9);
    expectDepthsFrom(10);

    input.post();
    for (const auto& link : chain)
        ASSERT_EQ(link->deliveries, 1u);

    chain.front()->unwatch(input);
    expectDepthsFrom(0);
}

TEST_F(DeepGraphTest, ACycleThroughTheWholeChainIsFoundAndUndone)
{
    Source input;
    chain.front()->watch(input);
    Notifier::blockNotifications();
    chain[kChainLength / 2]->updateLater();  // something pending half-way down

    expectThrows<std::logic_error>(
        [&] { chain.back()->asObservable().addObserver(chain.front()->asObserver()); },
        "Observable::addObserver: the attachment would close a cycle");
    expectDepthsFrom(1);
    EXPECT_EQ(Access::queueContents(),
              std::vector<const orv::Observer*>{&chain[kChainLength / 2 + 1]->asObserver()});
    Notifier::unblockNotifications();
    EXPECT_EQ(chain.back()->deliveries, 1u);
    chain.front()->unwatch(input);
}

}  // namespace
