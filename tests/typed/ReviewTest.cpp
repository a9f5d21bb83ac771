// Nodes moved, destroyed or reassigned while the engine is busy with them: during their own
// run, while they are served, while a wave that reads them is delivered.

#include <orv/Computed.h>
#include <orv/Effect.h>
#include <orv/Notifier.h>
#include <orv/Value.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using orv::Computed;
using orv::Effect;
using orv::Value;

// An effect served by a wave destroys itself in its function.
TEST(BusyNodeTest, AnEffectDestroysItselfWhenServed)
{
    Value<int> source(0);
    int runs = 0;
    std::unique_ptr<Effect> effect;
    effect = std::make_unique<Effect>([&] {
        ++runs;
        if (source.get() == 1)
            effect.reset();
    });
    source.set(1);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(effect, nullptr);
    source.set(2);
    EXPECT_EQ(runs, 2);
}

// A vector of effects grows from inside the function of one of them: the running effect is
// moved to the new storage and the old one is destroyed while its function runs.
TEST(BusyNodeTest, AnEffectIsMovedAndTheOldObjectDestroyedDuringItsRun)
{
    Value<int> source(0);
    std::vector<int> saw;
    std::vector<Effect> effects;
    effects.reserve(1);
    effects.emplace_back([&source, &saw, &effects] {
        const int now = source.get();
        saw.push_back(now);
        if (now == 1)
            effects.emplace_back([] {});
    });
    source.set(1);
    ASSERT_EQ(effects.size(), 2u);
    source.set(2);
    EXPECT_EQ(saw.back(), 2);
}

// A computed value moved while its function runs (not destroyed): the object moved to is
// readable afterwards and gives the value of the function now.
TEST(BusyNodeTest, AComputedValueMovedDuringItsRunIsReadableAfterwards)
{
    Value<int> source(1);
    std::unique_ptr<Computed<int>> moved;
    Computed<int>* original = nullptr;
    auto holder = std::make_unique<Computed<int>>([&]() -> int {
        const int now = source.get();
        if (now == 2 && !moved)
            moved = std::make_unique<Computed<int>>(std::move(*original));
        return now * 10;
    });
    original = holder.get();
    EXPECT_EQ(holder->get(), 10);
    source.set(2);
    holder->get();  // runs the function, which moves the node away
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->get(), 20);
    source.set(3);
    EXPECT_EQ(moved->get(), 30);
    holder.reset();
    source.set(4);
    EXPECT_EQ(moved->get(), 40);
}

// Move assignment onto a value that an effect reads: the effect runs again when the value
// leaves its old place, and must end up reading the new one.
TEST(BusyNodeTest, MoveAssignmentOntoAValueThatAnEffectReads)
{
    Value<int> target(1);
    Value<int> other(5);
    std::vector<int> saw;
    Effect effect([&] { saw.push_back(target.get()); });
    target = std::move(other);
    EXPECT_EQ(target.peek(), 5);
    target.set(7);
    EXPECT_EQ(saw.back(), 7);
}

TEST(BusyNodeTest, MoveAssignmentOntoAComputedValueThatAnEffectReads)
{
    Value<int> a(1), b(2);
    Computed<int> target([&] { return a.get(); });
    Computed<int> other([&] { return b.get() * 100; });
    std::vector<int> saw;
    Effect effect([&] { saw.push_back(target.get()); });
    target = std::move(other);
    b.set(3);
    EXPECT_EQ(target.get(), 300);
    EXPECT_EQ(saw.back(), 300);
}

}  // namespace
