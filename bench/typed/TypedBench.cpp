// TypedBench.cpp - typed values and computed values against Qt 6's bindable properties
//
// Every scenario runs for orv and, in the same binary and run, for Qt 6 (QProperty with
// setBinding) when the build found it:
//
//   chain      1,000 computed values in a row, each one more than the one before; a wave
//              changes the head and reads the end. lazyObjectByHand is the chain of
//              hand-written lazy objects of orv_notify_bench (a wave marks every link out of
//              date, nothing is read): the scheduler's share of the wave
//   lattice    n x n computed values, each the sum of the cell above and the cell to its left
//              (the first row and column also read the source); a wave changes the source and
//              reads the far corner. evaluations_per_wave is n*n for orv, one per path for Qt
//              (184,755 at 10 x 10; Qt runs out of memory at 30 x 30, so it runs at 10 only).
//              lazyObjectByHand is the lattice of hand-written lazy objects of
//              orv_notify_bench (a wave marks every cell out of date, nothing is read), and
//              lazyObjectRead the same lattice whose cells recompute when the corner is read
//   sum        one computed value summing 10,000 values; a wave changes one of them and reads
//              the sum (one evaluation per wave)
//   heap       the heap taken by a value of int, and by a computed int over two inputs (built
//              and read once), per object, the object's own block included
//
// The counting allocator of ../notify/BenchSupport.cpp gives the heap figures. The process
// exits with status 1 when a check fails (a wrong value, a wrong count of evaluations).
//
//     taskset -c 1 orv_typed_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only

#include <orv/Computed.h>
#include <orv/LazyObject.h>
#include <orv/Notifier.h>
#include <orv/Observable.h>
#include <orv/Value.h>

#include "../notify/BenchSupport.h"
#include "../notify/LazyParticipants.h"
#include "TypedPeers.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using orvbench::check;
using orvbench::CountingLazy;
using orvbench::Model;
using orvbench::reportPerIteration;

std::size_t sizeArg(const benchmark::State& state)
{
    return static_cast<std::size_t>(state.range(0));
}

// --- chain ---------------------------------------------------------------------------------

void chainOrv(benchmark::State& state)
{
    const std::size_t n = sizeArg(state);
    orv::Value<std::uint64_t> head(0);
    std::vector<std::unique_ptr<orv::Computed<std::uint64_t>>> links;
    links.reserve(n);
    std::uint64_t evaluations = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const orv::Computed<std::uint64_t>* before = i ? links.back().get() : nullptr;
        links.push_back(
            std::make_unique<orv::Computed<std::uint64_t>>([&head, before, &evaluations] {
                ++evaluations;
                return (before ? before->get() : head.get()) + 1;
            }));
        links.back()->get();
    }
    const orv::Computed<std::uint64_t>& end = *links.back();

    std::uint64_t waves = 0;
    evaluations = 0;
    for (auto _ : state) {
        head.set(++waves);
        benchmark::DoNotOptimize(end.get());
    }
    reportPerIteration(state, "evaluations_per_wave", static_cast<double>(evaluations));
    check(state, end.get() == waves + n, "the end of the chain has a wrong value");
    check(state, evaluations == waves * n, "a link was not evaluated once per wave");
    while (!links.empty())
        links.pop_back();  // tail first
}

// The chain of orv_notify_bench: the scheduler's share of a wave of chain/orv.
void chainLazyObjectByHand(benchmark::State& state)
{
    const std::size_t n = sizeArg(state);
    Model model;
    auto links = std::make_unique<CountingLazy[]>(n);
    links[0].watch(model);
    for (std::size_t i = 1; i < n; ++i)
        links[i].watch(links[i - 1]);
    std::uint64_t waves = 0;
    for (auto _ : state) {
        model.change();
        ++waves;
    }
    bool once = true;
    for (std::size_t i = 0; i < n; ++i)
        once = once && links[i].calls == waves;
    reportPerIteration(state, "evaluations_per_wave", 0);
    check(state, once, "a link was not served once per wave");
}

// --- lattice -------------------------------------------------------------------------------

void latticeOrv(benchmark::State& state)
{
    const std::size_t side = sizeArg(state);
    orv::Value<std::uint64_t> source(1);
    std::vector<std::unique_ptr<orv::Computed<std::uint64_t>>> cells(side * side);
    std::uint64_t evaluations = 0;
    for (std::size_t row = 0; row < side; ++row) {
        for (std::size_t column = 0; column < side; ++column) {
            const orv::Computed<std::uint64_t>* up =
                row ? cells[(row - 1) * side + column].get() : nullptr;
            const orv::Computed<std::uint64_t>* left =
                column ? cells[row * side + column - 1].get() : nullptr;
            const bool edge = row == 0 || column == 0;
            cells[row * side + column] = std::make_unique<orv::Computed<std::uint64_t>>(
                [&source, &evaluations, up, left, edge] {
                    ++evaluations;
                    std::uint64_t sum = edge ? source.get() : 0;
                    if (up)
                        sum += up->get();
                    if (left)
                        sum += left->get();
                    return sum;
                });
            cells[row * side + column]->get();
        }
    }
    const orv::Computed<std::uint64_t>& corner = *cells.back();
    const std::uint64_t perUnit = corner.get();  // the corner is linear in the source

    std::uint64_t value = 1;
    std::uint64_t waves = 0;
    evaluations = 0;
    for (auto _ : state) {
        source.set(++value);
        benchmark::DoNotOptimize(corner.get());
        ++waves;
    }
    reportPerIteration(state, "evaluations_per_wave", static_cast<double>(evaluations));
    check(state, corner.get() == perUnit * value, "the corner has a wrong value");
    check(state, evaluations == waves * side * side, "a cell was not evaluated once per wave");
    while (!cells.empty())
        cells.pop_back();
}

void latticeLazyObjectByHand(benchmark::State& state)
{
    const std::size_t side = sizeArg(state);
    const std::size_t count = side * side;
    Model model;
    auto cells = std::make_unique<CountingLazy[]>(count);
    orvbench::linkLattice(cells.get(), side, model);
    std::uint64_t waves = 0;
    for (auto _ : state) {
        model.change();
        ++waves;
    }
    bool once = true;
    for (std::size_t i = 0; i < count; ++i)
        once = once && cells[i].calls == waves;
    reportPerIteration(state, "evaluations_per_wave", 0);
    check(state, once, "a cell was not served once per wave");
}

// The same lattice whose cells hold a sum and recompute it when read, as a computed value does.
class SumCell : public orv::LazyObject {
public:
    using orv::Observable::addObserver;

    void watch(const Model& input) { input.addObserver(*this); }
    void watch(const SumCell& input)
    {
        input.addObserver(*this);
        inputs.push_back(&input);
    }

    std::uint64_t value() const
    {
        updateNow();
        return sum;
    }

    const std::uint64_t* source = nullptr;
    std::uint64_t* evaluations = nullptr;

protected:
    void delayedUpdate() const override
    {
        ++*evaluations;
        std::uint64_t total = source ? *source : 0;
        for (const SumCell* input : inputs)
            total += input->value();
        sum = total;
    }

private:
    std::vector<const SumCell*> inputs;
    mutable std::uint64_t sum = 0;
};

void latticeLazyObjectRead(benchmark::State& state)
{
    const std::size_t side = sizeArg(state);
    const std::size_t count = side * side;
    Model model;
    std::uint64_t sourceValue = 1;
    std::uint64_t evaluations = 0;
    auto cells = std::make_unique<SumCell[]>(count);
    for (std::size_t row = 0; row < side; ++row) {
        for (std::size_t column = 0; column < side; ++column) {
            SumCell& cell = cells[row * side + column];
            cell.evaluations = &evaluations;
            if (row == 0 || column == 0) {
                cell.watch(model);
                cell.source = &sourceValue;
            }
            if (row > 0)
                cell.watch(cells[(row - 1) * side + column]);
            if (column > 0)
                cell.watch(cells[row * side + column - 1]);
            cell.value();
        }
    }
    const SumCell& corner = cells[count - 1];
    const std::uint64_t perUnit = corner.value();
    std::uint64_t waves = 0;
    evaluations = 0;
    for (auto _ : state) {
        ++sourceValue;
        model.change();
        benchmark::DoNotOptimize(corner.value());
        ++waves;
    }
    reportPerIteration(state, "evaluations_per_wave", static_cast<double>(evaluations));
    check(state, corner.value() == perUnit * sourceValue, "the corner has a wrong value");
    check(state, evaluations == waves * count, "a cell was not recomputed once per wave");
}

// --- sum -----------------------------------------------------------------------------------

void sumOrv(benchmark::State& state)
{
    const std::size_t n = sizeArg(state);
    std::vector<std::unique_ptr<orv::Value<std::uint64_t>>> values;
    values.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        values.push_back(std::make_unique<orv::Value<std::uint64_t>>(1));
    std::uint64_t evaluations = 0;
    orv::Computed<std::uint64_t> sum([&] {
        ++evaluations;
        std::uint64_t total = 0;
        for (const auto& value : values)
            total += value->get();
        return total;
    });
    sum.get();

    std::uint64_t waves = 0;
    std::uint64_t expected = n;
    evaluations = 0;
    for (auto _ : state) {
        orv::Value<std::uint64_t>& changed = *values[waves % n];
        changed.set(changed.peek() + 1);
        ++expected;
        benchmark::DoNotOptimize(sum.get());
        ++waves;
    }
    reportPerIteration(state, "evaluations_per_wave", static_cast<double>(evaluations));
    check(state, sum.get() == expected, "the sum has a wrong value");
    check(state, evaluations == waves, "the sum was not evaluated once per wave");
}

// --- heap ----------------------------------------------------------------------------------

void heapOrv(benchmark::State& state)
{
    constexpr std::size_t kCount = 1000;
    for (auto _ : state) {
        std::vector<std::unique_ptr<orv::Value<int>>> values;
        std::vector<std::unique_ptr<orv::Computed<int>>> sums;
        values.reserve(2 * kCount);
        sums.reserve(kCount);
        orvbench::HeapProbe valueProbe;
        for (std::size_t i = 0; i < 2 * kCount; ++i)
            values.push_back(std::make_unique<orv::Value<int>>(1));
        const orvbench::HeapUse valueUse = valueProbe.finish();
        orvbench::HeapProbe computedProbe;
        for (std::size_t i = 0; i < kCount; ++i) {
            const orv::Value<int>& a = *values[2 * i];
            const orv::Value<int>& b = *values[2 * i + 1];
            sums.push_back(
                std::make_unique<orv::Computed<int>>([&a, &b] { return a.get() + b.get(); }));
            sums.back()->get();
        }
        const orvbench::HeapUse computedUse = computedProbe.finish();
        // The vectors' own blocks were reserved before the probes opened.
        state.counters["value_B"] =
            static_cast<double>(valueUse.bytes) / static_cast<double>(2 * kCount);
        state.counters["computed_B"] =
            static_cast<double>(computedUse.bytes) / static_cast<double>(kCount);
        check(state, sums.back()->get() == 2, "a computed value has a wrong value");
        while (!sums.empty())
            sums.pop_back();
    }
}

void registerAll()
{
    using benchmark::RegisterBenchmark;
    RegisterBenchmark("chain/orv", chainOrv)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);
    RegisterBenchmark("chain/lazyObjectByHand", chainLazyObjectByHand)
        ->Arg(10)
        ->Arg(1000)
        ->Unit(benchmark::kMicrosecond);
    if (typedbench::qtPeerBuilt())
        RegisterBenchmark("chain/qt6", typedbench::chainQt)
            ->Arg(1000)
            ->Unit(benchmark::kMicrosecond);

    RegisterBenchmark("lattice/orv", latticeOrv)->Arg(10)->Arg(30)->Unit(benchmark::kMicrosecond);
    RegisterBenchmark("lattice/lazyObjectByHand", latticeLazyObjectByHand)
        ->Arg(10)
        ->Arg(30)
        ->Unit(benchmark::kMicrosecond);
    RegisterBenchmark("lattice/lazyObjectRead", latticeLazyObjectRead)
        ->Arg(10)
        ->Arg(30)
        ->Unit(benchmark::kMicrosecond);
    if (typedbench::qtPeerBuilt())
        RegisterBenchmark("lattice/qt6", typedbench::latticeQt)
            ->Arg(10)
            ->Unit(benchmark::kMicrosecond);

    RegisterBenchmark("sum/orv", sumOrv)->Arg(10000)->Unit(benchmark::kMicrosecond);
    if (typedbench::qtPeerBuilt())
        RegisterBenchmark("sum/qt6", typedbench::sumQt)->Arg(10000)->Unit(benchmark::kMicrosecond);

    RegisterBenchmark("heap/orv", heapOrv)->Iterations(1);
    if (typedbench::qtPeerBuilt())
        RegisterBenchmark("heap/qt6", typedbench::heapQt)->Iterations(1);
}

}  // namespace

int main(int argc, char** argv)
{
    // The scheduler exists before the first figure is taken.
    orv::Notifier::blockNotifications();
    orv::Notifier::unblockNotifications();

    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return orvbench::anyCheckFailed() ? 1 : 0;
}
