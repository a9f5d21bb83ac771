// QtTypedPeer.cpp - the typed scenarios with Qt 6's QProperty and setBinding

#include "../notify/BenchSupport.h"
#include "TypedPeers.h"

#include <QProperty>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using Property = QProperty<quint64>;

std::size_t sizeArg(const benchmark::State& state)
{
    return static_cast<std::size_t>(state.range(0));
}

}  // namespace

bool typedbench::qtPeerBuilt() noexcept
{
    return true;
}

void typedbench::chainQt(benchmark::State& state)
{
    const std::size_t n = sizeArg(state);
    Property head(0);
    std::vector<std::unique_ptr<Property>> links;
    links.reserve(n);
    std::uint64_t evaluations = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Property* before = i ? links.back().get() : &head;
        links.push_back(std::make_unique<Property>());
        links.back()->setBinding([before, &evaluations] {
            ++evaluations;
            return before->value() + 1;
        });
        links.back()->value();
    }
    const Property& end = *links.back();
    std::uint64_t waves = 0;
    evaluations = 0;
    for (auto _ : state) {
        head = ++waves;
        benchmark::DoNotOptimize(end.value());
    }
    orvbench::reportPerIteration(state, "evaluations_per_wave", static_cast<double>(evaluations));
    orvbench::check(state, end.value() == waves + n, "the end of the chain has a wrong value");
    while (!links.empty())
        links.pop_back();
}

void typedbench::latticeQt(benchmark::State& state)
{
    const std::size_t side = sizeArg(state);
    Property source(1);
    std::vector<std::unique_ptr<Property>> cells(side * side);
    std::uint64_t evaluations = 0;
    for (std::size_t row = 0; row < side; ++row) {
        for (std::size_t column = 0; column < side; ++column) {
            const Property* up = row ? cells[(row - 1) * side + column].get() : nullptr;
            const Property* left = column ? cells[row * side + column - 1].get() : nullptr;
            const bool edge = row == 0 || column == 0;
            auto cell = std::make_unique<Property>();
            cell->setBinding([&source, &evaluations, up, left, edge] {
                ++evaluations;
                quint64 sum = edge ? source.value() : 0;
                if (up)
                    sum += up->value();
                if (left)
                    sum += left->value();
                return sum;
            });
            cell->value();
            cells[row * side + column] = std::move(cell);
        }
    }
    const Property& corner = *cells.back();
    const quint64 perUnit = corner.value();
    quint64 value = 1;
    evaluations = 0;
    for (auto _ : state) {
        source = ++value;
        benchmark::DoNotOptimize(corner.value());
    }
    orvbench::reportPerIteration(state, "evaluations_per_wave", static_cast<double>(evaluations));
    orvbench::check(state, corner.value() == perUnit * value, "the corner has a wrong value");
    while (!cells.empty())
        cells.pop_back();
}

void typedbench::sumQt(benchmark::State& state)
{
    const std::size_t n = sizeArg(state);
    std::vector<std::unique_ptr<Property>> values;
    values.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        values.push_back(std::make_unique<Property>(1));
    std::uint64_t evaluations = 0;
    Property sum;
    sum.setBinding([&] {
        ++evaluations;
        quint64 total = 0;
        for (const auto& value : values)
            total += value->value();
        return total;
    });
    sum.value();
    std::uint64_t waves = 0;
    quint64 expected = n;
    evaluations = 0;
    for (auto _ : state) {
        Property& changed = *values[waves % n];
        changed = changed.value() + 1;
        ++expected;
        benchmark::DoNotOptimize(sum.value());
        ++waves;
    }
    orvbench::reportPerIteration(state, "evaluations_per_wave", static_cast<double>(evaluations));
    orvbench::check(state, sum.value() == expected, "the sum has a wrong value");
}

void typedbench::heapQt(benchmark::State& state)
{
    constexpr std::size_t kCount = 1000;
    for (auto _ : state) {
        std::vector<std::unique_ptr<QProperty<int>>> values;
        std::vector<std::unique_ptr<QProperty<int>>> sums;
        values.reserve(2 * kCount);
        sums.reserve(kCount);
        orvbench::HeapProbe valueProbe;
        for (std::size_t i = 0; i < 2 * kCount; ++i)
            values.push_back(std::make_unique<QProperty<int>>(1));
        const orvbench::HeapUse valueUse = valueProbe.finish();
        orvbench::HeapProbe computedProbe;
        for (std::size_t i = 0; i < kCount; ++i) {
            const QProperty<int>& a = *values[2 * i];
            const QProperty<int>& b = *values[2 * i + 1];
            sums.push_back(std::make_unique<QProperty<int>>());
            sums.back()->setBinding([&a, &b] { return a.value() + b.value(); });
            sums.back()->value();
        }
        const orvbench::HeapUse computedUse = computedProbe.finish();
        state.counters["value_B"] =
            static_cast<double>(valueUse.bytes) / static_cast<double>(2 * kCount);
        state.counters["computed_B"] =
            static_cast<double>(computedUse.bytes) / static_cast<double>(kCount);
        orvbench::check(state, sums.back()->value() == 2, "a binding has a wrong value");
        while (!sums.empty())
            sums.pop_back();
    }
}
