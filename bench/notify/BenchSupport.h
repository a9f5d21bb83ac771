// BenchSupport.h - counters, heap probes and checks shared by the notify benchmarks
//
// The benchmark binary replaces the global operator new and delete with counting ones
// (BenchSupport.cpp). Counting is off except inside a HeapProbe, so the timed loops pay one
// relaxed load per allocation and nothing else.

#ifndef ORV_BENCH_NOTIFY_BENCHSUPPORT_H
#define ORV_BENCH_NOTIFY_BENCHSUPPORT_H

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

namespace orvbench {

// The sizes the scenarios run at; the peers use the same ones.
constexpr std::int64_t kFanOutSizes[] = {10, 1000, 100000};
constexpr std::int64_t kThreadedFanOutSize = 1000;
constexpr std::int64_t kChainLength = 1000;
constexpr std::int64_t kLatticeSide = 30;
constexpr std::int64_t kPeerLatticeSide = 10;  // the peers run a cell once per path
constexpr std::int64_t kBlockedChanges = 1000;
constexpr std::int64_t kBlockedObservers = 100;
constexpr std::int64_t kAttachSizes[] = {1000, 10000, 100000};
constexpr std::int64_t kGraphChangeSizes[] = {1000, 100000, 1000000};  // fan-in, chain orders

/// What the heap did between the start of a probe and its finish().
struct HeapUse {
    std::uint64_t allocations = 0;  // calls of operator new
    std::int64_t bytes = 0;         // usable bytes of live operator-new blocks, net
    std::int64_t arenaBytes = 0;    // bytes in use by malloc, net (also blocks not from new)
};

/// Counts the allocations made while it is open. One probe at a time.
class HeapProbe {
public:
    HeapProbe() noexcept;
    ~HeapProbe();
    HeapProbe(const HeapProbe&) = delete;
    HeapProbe& operator=(const HeapProbe&) = delete;

    /// Stops counting and returns the figures since construction.
    HeapUse finish() noexcept;

private:
    std::int64_t arenaAtStart;
    bool open = true;
};

/// Sets counter `name` to the time per item: `itemsPerIteration` items in each iteration.
void reportTimePer(benchmark::State& state, const char* name, double itemsPerIteration);

/// Sets counter `name` to `totalOverAllIterations` divided by the number of iterations.
void reportPerIteration(benchmark::State& state, const char* name, double totalOverAllIterations);

/// Sets the heap counters of `links` links built while `use` was measured.
void reportLinkHeap(benchmark::State& state, const HeapUse& use, std::size_t links);

/// Runs `wave` a few more times, counting allocations, and sets allocs_per_delivery to the
/// allocations per delivered notification (`deliveriesPerWave` in each wave).
template <class Wave>
void reportWarmAllocations(benchmark::State& state, Wave&& wave, double deliveriesPerWave)
{
    constexpr int kWaves = 8;
    wave();  // warm: every buffer at its working capacity
    HeapProbe probe;
    for (int i = 0; i < kWaves; ++i)
        wave();
    const HeapUse use = probe.finish();
    state.counters["allocs_per_delivery"] =
        static_cast<double>(use.allocations) / (kWaves * deliveriesPerWave);
}

/// Fails the benchmark (and the process's exit status) when `ok` is false.
bool check(benchmark::State& state, bool ok, const char* what);

/// True once a check has failed.
bool anyCheckFailed() noexcept;

/// The handler calls per wave of an n x n lattice whose cells fire once per incoming call:
/// the number of paths from the source to every cell.
std::uint64_t latticePathCalls(std::int64_t side);

/// Starts, once, a thread that waits until the process ends, so that the process is no
/// longer single-threaded: from then on every shared_ptr copy is an atomic operation.
void startSecondThread();

/// 1 while the process has never started a thread, 0 afterwards, -1 when unknown.
int singleThreaded() noexcept;

/// Links the `side` x `side` cells of a lattice, row by row: a cell of the first row or
/// column watches `source`, then every cell watches the cell above it and the cell to its left.
template <class Cell, class Source>
void linkLattice(Cell* cells, std::size_t side, Source& source)
{
    for (std::size_t row = 0; row < side; ++row) {
        for (std::size_t column = 0; column < side; ++column) {
            Cell& cell = cells[row * side + column];
            if (row == 0 || column == 0)
                cell.watch(source);
            if (row > 0)
                cell.watch(cells[(row - 1) * side + column]);
            if (column > 0)
                cell.watch(cells[row * side + column - 1]);
        }
    }
}

}  // namespace orvbench

#endif  // ORV_BENCH_NOTIFY_BENCHSUPPORT_H
