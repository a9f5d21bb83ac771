#include <orv/Computed.h>
#include <orv/Effect.h>
#include <orv/FunctionObserver.h>
#include <orv/Value.h>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <vector>

namespace {

using DeepChainTest = orvtest::TypedTest;

using orv::Computed;
using orv::Value;

#ifdef ORV_TYPED_LONG_RUNS
constexpr std::size_t kLength = 1000000;
#else
constexpr std::size_t kLength = 100000;
#endif

// A chain of computed values, each one more than the one before it, each read once as it is
// built. A change at its head is read at its end on the default stack: bringing the end up to
// date walks the chain without recursing once per link.
TEST_F(DeepChainTest, TheEndOfALongChainIsReadAfterAChangeAtItsHead)
{
    Value<long> head(0);
    std::vector<std::unique_ptr<Computed<long>>> chain;
    chain.reserve(kLength);
    chain.push_back(std::make_unique<Computed<long>>([&head] { return head.get() + 1; }));
    ASSERT_EQ(chain.back()->get(), 1);
    for (std::size_t i = 1; i < kLength; ++i) {
        const Computed<long>& before = *chain.back();
        chain.push_back(std::make_unique<Computed<long>>([&before] { return before.get() + 1; }));
        chain.back()->get();
    }
    const long length = static_cast<long>(kLength);
    EXPECT_EQ(chain.back()->get(), length);

    head.set(10);
    EXPECT_EQ(chain.back()->get(), length + 10);
    EXPECT_EQ(chain[kLength / 2]->get(), static_cast<long>(kLength / 2) + 11);
    head.set(20);
    EXPECT_EQ(chain[kLength / 2]->get(), static_cast<long>(kLength / 2) + 21);
    EXPECT_EQ(chain.back()->get(), length + 20);

    // An observer at the end is told through every link, and reads the end up to date.
    std::vector<long> seen;
    {
        orv::FunctionObserver show({*chain.back()}, [&] { seen.push_back(chain.back()->get()); });
        head.set(30);
    }
    EXPECT_EQ(seen, std::vector<long>{length + 30});

    while (!chain.empty())
        chain.pop_back();  // tail first: every link goes with no dependents left
}

// A chain whose links each read a shared rate first, then the link before: a change of the
// rate makes every link run, and each run reads the link before it only after the rate has
// changed. The end is still read on the default stack, with each link run once.
TEST_F(DeepChainTest, AChainWhoseLinksReadAChangedValueFirstIsReadOnTheDefaultStack)
{
    Value<long> rate(1);
    std::size_t runs = 0;
    std::vector<std::unique_ptr<Computed<long>>> chain;
    chain.reserve(kLength);
    for (std::size_t i = 0; i < kLength; ++i) {
        const Computed<long>* before = chain.empty() ? nullptr : chain.back().get();
        chain.push_back(std::make_unique<Computed<long>>([&rate, &runs, before] {
            ++runs;
            return rate.get() + (before ? before->get() : 0);
        }));
        chain.back()->get();
    }
    const long length = static_cast<long>(kLength);
    EXPECT_EQ(chain.back()->get(), length);

    runs = 0;
    rate.set(3);
    EXPECT_EQ(chain.back()->get(), 3 * length);
    EXPECT_EQ(runs, kLength);

    while (!chain.empty())
        chain.pop_back();
}

// A chain never read: each link's function reads the one before for the first time, so runs
// nest in runs. Past a couple of hundred, the innermost is cut off and taken up again near the
// bottom of the stack: the end reads on the default stack, with each link run twice at most,
// also as the first read of an observer or an effect attached to the end.
TEST_F(DeepChainTest, TheEndOfAChainNeverReadIsReadOnTheDefaultStack)
{
    enum class First { Read, Observer, Effect };
    for (const First first : {First::Read, First::Observer, First::Effect}) {
        SCOPED_TRACE(static_cast<int>(first));
        Value<long> head(0);
        std::vector<int> runs(kLength);
        std::vector<std::unique_ptr<Computed<long>>> chain;
        chain.reserve(kLength);
        for (std::size_t i = 0; i < kLength; ++i) {
            const Computed<long>* before = chain.empty() ? nullptr : chain.back().get();
            chain.push_back(std::make_unique<Computed<long>>([&head, &runs, before, i] {
                ++runs[i];
                return (before ? before->get() : head.get()) + 1;
            }));
        }
        const long length = static_cast<long>(kLength);
        std::vector<long> seen;
        std::unique_ptr<orv::FunctionObserver> observer;
        std::unique_ptr<orv::Effect> effect;
        switch (first) {
        case First::Read:
            EXPECT_EQ(chain.back()->get(), length);
            break;
        case First::Observer:
            observer = std::make_unique<orv::FunctionObserver>(
                std::initializer_list<orv::FunctionObserver::Source>{*chain.back()},
                [&] { seen.push_back(chain.back()->get()); });
            break;
        case First::Effect:
            effect = std::make_unique<orv::Effect>([&] { seen.push_back(chain.back()->get()); });
            EXPECT_EQ(seen, std::vector<long>{length});
            break;
        }
        EXPECT_LE(*std::max_element(runs.begin(), runs.end()), 2);
        EXPECT_EQ(std::count(runs.begin(), runs.end(), 0), 0);
        head.set(5);
        if (first != First::Read) {
            EXPECT_EQ(seen.back(), length + 5);
        }
        EXPECT_EQ(chain.back()->get(), length + 5);
        effect.reset();
        observer.reset();
        while (!chain.empty())
            chain.pop_back();
    }
}

// Destroying every input of one computed value, in either order, costs a constant per input,
// and leaves the value giving what its function gives without them.
TEST_F(DeepChainTest, DestroyingTheInputsOfOneValueInEitherOrder)
{
    for (const bool frontFirst : {true, false}) {
        std::vector<std::unique_ptr<Value<int>>> inputs;
        for (std::size_t i = 0; i < kLength; ++i)
            inputs.push_back(std::make_unique<Value<int>>(1));
        Computed<long> sum([&] {
            long total = 0;
            for (const auto& input : inputs)
                if (input)
                    total += input->get();
            return total;
        });
        EXPECT_EQ(sum.get(), static_cast<long>(kLength));
        for (std::size_t k = 0; k < kLength / 2; ++k)
            inputs[frontFirst ? k : kLength - 1 - k].reset();
        EXPECT_EQ(sum.get(), static_cast<long>(kLength - kLength / 2));
        inputs.clear();
        EXPECT_EQ(sum.get(), 0);
    }
}

}  // namespace
