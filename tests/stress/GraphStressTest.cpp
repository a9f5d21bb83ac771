// GraphStressTest.cpp - a million random graph operations, and waves through a lazy lattice

#include <orv/LazyObject.h>
#include <orv/Notifier.h>
#include <orv/Observable.h>

#include "GraphInterpreter.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// A few thousand nodes under every operation the fuzz target knows, with the hooks acting
// rarely; the interpreter checks the whole graph every thousand operations and aborts on the
// first broken invariant.
TEST(GraphStressTest, MillionRandomOperationsKeepEveryInvariant)
{
    orvfuzz::GraphConfig config;
    config.maxNodes = 3000;
    config.checkEvery = 1000;
    config.hookThrow = 1;
    config.hookAct = 3;
    // Creation outweighs destruction, so the graph fills up to its size and stays there.
    config.weights = {4, 4, 3, 8, 6, 4, 2, 2, 1, 1, 2, 1, 2, 1, 1};

    orvfuzz::RandomSource bytes(20261231);
    orvfuzz::GraphInterpreter interpreter(bytes, config);
    interpreter.run(1'000'000);
    interpreter.check();
    const orvfuzz::GraphStats stats = interpreter.stats();
    interpreter.finish();
    std::printf("%zu operations: %zu nodes at most, %zu created, %zu attachments, %zu cycles "
                "rejected, %zu batches of %zu events, %zu injected throws, %zu misuses "
                "rejected, %zu recomputations\n",
                stats.operations, stats.largestGraph, stats.created, stats.attached,
                stats.cyclesRejected, stats.batches, stats.eventsDelivered, stats.injectedThrows,
                stats.misuseRejected, stats.recomputations);

    EXPECT_EQ(stats.operations, 1'000'000u);
    EXPECT_GE(stats.largestGraph, 2000u);
    // Every kind of event happened, many times.
    EXPECT_GT(stats.batches, 100'000u);
    EXPECT_GT(stats.cyclesRejected, 100u);
    EXPECT_GT(stats.injectedThrows, 100u);
    EXPECT_GT(stats.misuseRejected, 1000u);
    EXPECT_GT(stats.recomputations, 1000u);
    EXPECT_GT(stats.destroyed, 10'000u);
}

// The model every cell of the lattice is computed from.
class Number : public orv::Observable {
public:
    void set(std::uint64_t v)
    {
        value = v;
        notifyObservers();
    }
    std::uint64_t get() const { return value; }

private:
    std::uint64_t value = 0;
};

// A cell whose value is the sum of its inputs: the cell above, the cell to its left, and the
// number itself for the first row and column. It recomputes only when asked.
class Cell : public orv::LazyObject {
public:
    Cell(const Number* number, const Cell* above, const Cell* left)
            : source(number), up(above), before(left)
    {
        if (source)
            source->addObserver(*this);
        if (up)
            up->addObserver(*this);
        if (before)
            before->addObserver(*this);
    }

    std::uint64_t value() const
    {
        updateNow();
        return sum;
    }

    using orv::Observable::addObserver;

    std::size_t deliveries = 0;
    mutable std::size_t recomputations = 0;

protected:
    using orv::LazyObject::update;

    void update(EventIterator begin, EventIterator end) override
    {
        ++deliveries;
        orv::LazyObject::update(begin, end);
    }

    void delayedUpdate() const override
    {
        ++recomputations;
        sum =
            (source ? source->get() : 0) + (up ? up->value() : 0) + (before ? before->value() : 0);
    }

private:
    const Number* source;
    const Cell* up;
    const Cell* before;
    mutable std::uint64_t sum = 0;
};

// 1,000 changes through a 100 x 100 lattice: every wave delivers to each cell once and, when the
// far corner is asked for, recomputes each cell once, however many paths lead to it. Every
// tenth change is three edits gathered in one blocked section: still one wave.
TEST(GraphStressTest, LatticeCellsRecomputeOncePerWave)
{
    constexpr std::size_t kSide = 100;
    constexpr std::size_t kWaves = 1000;
    Number number;
    std::vector<std::unique_ptr<Cell>> cells(kSide * kSide);
    for (std::size_t r = 0; r < kSide; ++r)
        for (std::size_t c = 0; c < kSide; ++c) {
            const Cell* above = r > 0 ? cells[(r - 1) * kSide + c].get() : nullptr;
            const Cell* left = c > 0 ? cells[r * kSide + c - 1].get() : nullptr;
            cells[r * kSide + c] =
                std::make_unique<Cell>(r == 0 || c == 0 ? &number : nullptr, above, left);
        }

    // The corner's value per unit of the number, by the same sums done plainly (mod 2^64).
    std::vector<std::uint64_t> paths(kSide * kSide);
    for (std::size_t r = 0; r < kSide; ++r)
        for (std::size_t c = 0; c < kSide; ++c)
            paths[r * kSide + c] = (r == 0 || c == 0 ? 1 : 0) +
                                   (r > 0 ? paths[(r - 1) * kSide + c] : 0) +
                                   (c > 0 ? paths[r * kSide + c - 1] : 0);
    const std::uint64_t perUnit = paths.back();

    const Cell& corner = *cells.back();
    for (std::size_t wave = 1; wave <= kWaves; ++wave) {
        if (wave % 10 == 0) {
            orv::Notifier::blockNotifications();
            number.set(wave + 1);
            number.set(wave + 2);
            number.set(wave);
            orv::Notifier::unblockNotifications();
        } else {
            number.set(wave);
        }
        ASSERT_EQ(corner.value(), perUnit * wave) << "wave " << wave;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            ASSERT_EQ(cells[i]->deliveries, wave) << "cell " << i << ", wave " << wave;
            ASSERT_EQ(cells[i]->recomputations, wave) << "cell " << i << ", wave " << wave;
        }
    }

    // Last row first, right to left: each cell goes after the cells that watch it.
    while (!cells.empty())
        cells.pop_back();
}

}  // namespace
