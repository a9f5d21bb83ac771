// Shapes.h - the graph shapes that every library of the typed benchmark is measured on
//
// Each shape is written once per library, in that library's own translation unit, from the
// sizes, expected values and least counts below. A wave is one write (or one group of
// writes) inside the library's batch, then a read of the end. Every function a library runs
// in a wave (derived values and effects) counts as one evaluation: the counter
// evaluations_per_wave. A wrong value read after the waves fails the benchmark.
//
//   deep       one source; a chain of kDeep derived values, each the one before plus one; an
//              effect on the end. A wave sets the source and reads the end
//   broad      one source; kBroad branches, each source + i, then + 1, then an effect
//   diamond    one source; kDiamond branches source + 1, joined by their sum; an effect on it
//   triangle   a chain of kTriangle links from the source; a sum over the source and the first
//              kTriangle - 1 links (the last link is read by nothing); an effect on the sum
//   mux        kMux sources into one derived vector of their values; kMux derived values
//              each taking one element, one more + 1 over each, an effect over each. A wave
//              sets one source
//   repeated   one derived value reading the same source 30 (or 100) times through the
//              library's read; an effect over it
//   unstable   twice = source * 2, inverse = -source; a derived value that reads the source,
//              then kUnstableReads times twice when the source is odd and inverse when it is
//              even; an effect over it. Its inputs switch at every wave
//   avoidable  c1 = source, c2 = 0 (reads c1), c3 = c2 + some work, c4 = c3, c5 = c4, an
//              effect on c5: a wave needs only c1 and c2
//   cellx      four sources; layers of four cells over the four before: n1 = p2,
//              n2 = p1 - p3, n3 = p2 + p4, n4 = p3; an effect on every cell. A wave sets the
//              sources to 4, 3, 2, 1 and to 1, 2, 3, 4 in turn, in one batch, and reads the
//              four cells of the last layer
//   create     kPairs sources and kPairs derived values (source + 1), each read once: the
//              building, per pair
//   destroy    the same graph destroyed last built first (so each computed value before its
//              source): the destruction, per pair
//
// A library whose functions name their inputs up front is given the inputs the shape reads
// (for unstable, all three it may read); one that evaluates a node once per path from the
// source cannot run cellx's thousands of layers and leaves it out.

#ifndef ORV_BENCH_TYPED_SHAPES_H
#define ORV_BENCH_TYPED_SHAPES_H

#include "../notify/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

namespace typedbench {

/// The type of every value of the shapes.
using Number = std::int64_t;

using Scenario = void (*)(benchmark::State&);

// The sizes of the shapes.
constexpr std::int64_t kDeep = 1000;
constexpr std::int64_t kBroad = 1000;
constexpr std::int64_t kDiamond = 5;
constexpr std::int64_t kTriangle = 10;
constexpr std::int64_t kMux = 100;
constexpr std::int64_t kRepeated[] = {30, 100};
constexpr int kUnstableReads = 20;
constexpr std::int64_t kCellxLayers[] = {1000, 5000};
constexpr std::int64_t kPairs = 10000;
constexpr std::size_t kSheetCells = 1000000;
constexpr std::size_t kMemoryNodes = 1000;  // nodes per figure of the memory scenarios

/// The size argument of a scenario.
inline std::size_t sizeArg(const benchmark::State& state)
{
    return static_cast<std::size_t>(state.range(0));
}

/// The sum of the triangle over `source`: the source plus links source + 1 ... source + n-1.
inline Number triangleSum(Number source, std::size_t links)
{
    const auto n = static_cast<Number>(links);
    return n * source + n * (n - 1) / 2;
}

/// The value of unstable's reader when the source is `source`.
inline Number unstableValue(Number source)
{
    return source % 2 != 0 ? kUnstableReads * source * 2 : kUnstableReads * -source;
}

/// The work of avoidable's c3: a few dozen steps that depend on `input`.
inline Number avoidableWork(Number input)
{
    Number x = input;
    for (int i = 0; i < 64; ++i)
        x = (x * 31 + i) % 1000003;
    return x;
}

using Cells = std::array<Number, 4>;

/// The four source values of cellx's wave `wave` (counted from 1), and before the first.
inline Cells cellxSources(std::uint64_t wave)
{
    return wave % 2 != 0 ? Cells{4, 3, 2, 1} : Cells{1, 2, 3, 4};
}

/// The layer of cellx over `before`.
inline Cells cellxLayer(const Cells& before)
{
    return {before[1], before[0] - before[2], before[1] + before[3], before[2]};
}

/// The last layer of cellx over `sources`, computed plainly.
inline Cells cellxEnd(Cells sources, std::size_t layers)
{
    for (std::size_t i = 0; i < layers; ++i)
        sources = cellxLayer(sources);
    return sources;
}

/// The value of the last of `count` cells of the sheet: cell i is cell i-1 plus cell i-2,
/// over two sources holding 1 and 2, wrapping around at 2^32.
inline std::uint32_t sheetEnd(std::size_t count)
{
    std::uint32_t before = 1;
    std::uint32_t last = 2;
    for (std::size_t i = 0; i < count; ++i)
        before = std::exchange(last, before + last);
    return last;
}

/// Reports the evaluations of the waves and fails the scenario when `right` is false.
inline void finishWaves(benchmark::State& state, std::uint64_t evaluations, bool right,
                        const char* what)
{
    orvbench::reportPerIteration(state, "evaluations_per_wave", static_cast<double>(evaluations));
    orvbench::check(state, right, what);
}

/// Destroys the pairs of create and destroy, each held in the slots of `values` and `sources`
/// (containers or slabs), last built first.
template <class Sources, class Values>
void destroyPairs(Sources& sources, Values& values)
{
    while (values.size() > 0) {
        values.pop_back();
        sources.pop_back();
    }
}

/// Reports the time per pair of create and destroy.
inline void reportPerPair(benchmark::State& state)
{
    orvbench::reportTimePer(state, "per_pair", static_cast<double>(sizeArg(state)));
}

/// Reports the memory figures of one kind of node: its size, and the heap that building
/// `count` of them (and reading them once) took, per node.
inline void reportNodeMemory(benchmark::State& state, std::size_t objectSize,
                             const orvbench::HeapUse& use, std::size_t count)
{
    const double n = static_cast<double>(count);
    state.counters["sizeof_B"] = static_cast<double>(objectSize);
    state.counters["heap_B"] = static_cast<double>(use.bytes) / n;
    state.counters["allocs"] = static_cast<double>(use.allocations) / n;
    state.counters["total_B"] =
        static_cast<double>(objectSize) + static_cast<double>(use.bytes) / n;
}

/// Reports the memory of a sheet of `count` cells of `objectSize` bytes each, stored side by
/// side, whose building took `use` beyond them.
inline void reportSheetMemory(benchmark::State& state, std::size_t objectSize,
                              const orvbench::HeapUse& use, std::size_t count)
{
    const double n = static_cast<double>(count);
    const double total = static_cast<double>(objectSize) * n + static_cast<double>(use.bytes);
    state.counters["total_MB"] = total / 1e6;
    state.counters["per_cell_B"] = total / n;
    state.counters["allocs_per_cell"] = static_cast<double>(use.allocations) / n;
}

/// Objects that are neither copied nor moved, side by side in one block, destroyed last
/// first (so dependents, built after their inputs, go before them).
template <class T>
class Slab {
public:
    explicit Slab(std::size_t capacity)
            : block(std::allocator<T>().allocate(capacity)), room(capacity)
    {}

    Slab(const Slab&) = delete;
    Slab& operator=(const Slab&) = delete;

    ~Slab()
    {
        clear();
        std::allocator<T>().deallocate(block, room);
    }

    /// Builds the next object from `arguments`.
    template <class... Arguments>
    T& emplace(Arguments&&... arguments)
    {
        T* object = new (block + count) T(std::forward<Arguments>(arguments)...);
        ++count;
        return *object;
    }

    /// Destroys the last object.
    void pop_back() noexcept { block[--count].~T(); }

    /// Destroys every object, last first.
    void clear()
    {
        while (count > 0)
            pop_back();
    }

    T& operator[](std::size_t i) noexcept { return block[i]; }
    const T& operator[](std::size_t i) const noexcept { return block[i]; }
    T& back() noexcept { return block[count - 1]; }
    std::size_t size() const noexcept { return count; }

private:
    T* block;
    std::size_t room;
    std::size_t count = 0;
};

/// One library's forms of the shapes and memory figures; a null entry is one it leaves out.
struct ShapeSet {
    Scenario deep = nullptr;
    Scenario broad = nullptr;
    Scenario diamond = nullptr;
    Scenario triangle = nullptr;
    Scenario mux = nullptr;
    Scenario repeated = nullptr;
    Scenario unstable = nullptr;
    Scenario avoidable = nullptr;
    Scenario cellx = nullptr;
    Scenario create = nullptr;
    Scenario destroy = nullptr;
    // Memory, one iteration each: a source with nothing over it; a derived value over two
    // sources, read once; an effect over one source; a sheet of kSheetCells cells.
    Scenario memoryValue = nullptr;
    Scenario memoryComputed = nullptr;
    Scenario memoryEffect = nullptr;
    Scenario memorySheet = nullptr;
};

}  // namespace typedbench

#endif  // ORV_BENCH_TYPED_SHAPES_H
