// LagerPeer.cpp - the shapes of Shapes.h over lager's states and readers
//
// A source is a transactional state, a derived value a reader made by map over the readers it
// names (its function is handed their values), an effect a reader watching one, run once at
// the start and then whenever the value changed. A wave sets its states and commits them.
// Where a shape reads a value several times, the function uses the value it is handed, and
// unstable's reader names all three it may read. lager brings a derived value up to date once
// for every input that changed, so a value runs once per path from the source: cellx, with
// thousands of layers of values over two inputs each, is left out.

#include "../notify/BenchSupport.h"
#include "Shapes.h"
#include "TypedPeers.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <lager/commit.hpp>
#include <lager/reader.hpp>
#include <lager/state.hpp>
#include <lager/watch.hpp>
#include <lager/with.hpp>
#include <utility>
#include <vector>

namespace {

using typedbench::finishWaves;
using typedbench::kMemoryNodes;
using typedbench::kSheetCells;
using typedbench::Number;
using typedbench::sizeArg;
using typedbench::Slab;

using State = lager::state<Number, lager::transactional_tag>;
using Reader = lager::reader<Number>;

// The benchmark argument as a Number, so that expected results are computed in the same type as
// the readers' values.
Number numberArg(const benchmark::State& state)
{
    return static_cast<Number>(state.range(0));
}

// Makes `watcher` an effect copying its value into `sink`, counting its runs.
void watch(Reader& watcher, Number& sink, std::uint64_t& evaluations)
{
    // The callback keeps references to both variables, so they must outlive the watcher; the
    // callers declare them before it. Binding also runs the callback once, which fills the sink
    // before the first wave.
    watcher.bind([&sink, &evaluations](Number value) {
        ++evaluations;
        sink = value;
    });
}

// A reader over `inputs[I]...`, computed by `function` from their values.
template <class Input, std::size_t... I, class Function>
auto mapAll(const std::vector<Input>& inputs, std::index_sequence<I...>, Function function)
{
    // The pack expands to one argument per index, so three indexes give with(inputs[0], inputs[1],
    // inputs[2]). The number of inputs is therefore fixed at compile time, and the vector must
    // hold at least that many.
    return lager::with(inputs[I]...).map(std::move(function));
}

// Sets `source` to `value` and publishes it.
void commit(State& source, Number value)
{
    // With a transactional state, set alone leaves the readers at the old value; they see the new
    // one at the commit.
    source.set(value);
    lager::commit(source);
}

// A line of n values, each one more than the value before, with an effect on the last. A wave runs
// every link and then the effect, so n = 3 costs four evaluations.
void deepLager(benchmark::State& state)
{
    const std::size_t n = sizeArg(state);
    std::uint64_t evaluations = 0;
    // Each map gets its own copy of this function, but all the copies refer to the same counter.
    const auto plusOne = [&evaluations](Number value) {
        ++evaluations;
        return value + 1;
    };
    State source(0);
    std::vector<Reader> links;
    links.reserve(n);
    links.push_back(source.map(plusOne));
    for (std::size_t i = 1; i < n; ++i)
        links.push_back(links.back().map(plusOne));
    // A reference into the vector, valid because nothing is added to links after this point.
    const Reader& end = links.back();
    Number sink = 0;
    // The effect is bound to a copy, as bind needs a reader it can change and end is const.
    Reader watcher = end;
    watch(watcher, sink, evaluations);

    Number value = 0;
    // Drops the runs made while the graph was built, such as the effect's first one, so that only
    // the waves are counted.
    evaluations = 0;
    for (auto _ : state) {
        // Raising the value before each commit makes every wave a real change: the first sends 1,
        // where the state was built with 0.
        commit(source, ++value);
        benchmark::DoNotOptimize(end.get());
    }
    // After five waves over a chain of three links, value is 5 and the end must hold 8.
    const Number expected = value + numberArg(state);
    finishWaves(state, evaluations, end.get() == expected && sink == expected,
                "the end of the chain has a wrong value");
}

// One source feeding n separate branches, each made of two derived values and an effect. All of
// them change in every wave, so a wave costs 3n evaluations.
void broadLager(benchmark::State& state)
{
    const std::size_t n = sizeArg(state);
    std::uint64_t evaluations = 0;
    State source(0);
    // Sized once and never grown, because each effect keeps a reference to its element.
    std::vector<Number> sinks(n);
    Slab<Reader> watchers(n);
    for (std::size_t i = 0; i < n; ++i) {
        // This handle goes away at the end of the loop body; the reader mapped from it keeps the
        // underlying node alive.
        const Reader branch =
            source.map([offset = static_cast<Number>(i), &evaluations](Number value) {
                ++evaluations;
                return value + offset;
            });
        watch(watchers.emplace(branch.map([&evaluations](Number value) {
            ++evaluations;
            return value + 1;
        })),
              sinks[i], evaluations);
    }

    Number value = 0;
    evaluations = 0;
    for (auto _ : state)
        commit(source, ++value);
    // Branch i adds its offset and then one, so with value 4 the sink of branch 2 must hold 4 + 2
    // + 1 = 7.
    bool right = true;
    for (std::size_t i = 0; i < n; ++i)
        right = right && sinks[i] == value + static_cast<Number>(i) + 1;
    finishWaves(state, evaluations, right, "an effect saw a wrong value");
}

// One source fans out to n equal branches that meet again in a single sum, which an effect
// watches.
void diamondLager(benchmark::State& state)
{
    // A constant, not the benchmark argument, because mapAll needs the count at compile time. The
    // final check fails the run if the argument differs.
    constexpr std::size_t n = typedbench::kDiamond;
    std::uint64_t evaluations = 0;
    State source(0);
    std::vector<Reader> branches;
    for (std::size_t i = 0; i < n; ++i)
        branches.push_back(source.map([&evaluations](Number value) {
            ++evaluations;
            return value + 1;
        }));
    Reader sum = mapAll(branches, std::make_index_sequence<n>(), [&evaluations](auto... values) {
        ++evaluations;
        // A fold over + has no meaning for an empty pack, so the shape needs at least one branch.
        return (values + ...);
    });
    Number sink = 0;
    watch(sum, sink, evaluations);

    Number value = 0;
    evaluations = 0;
    for (auto _ : state)
        commit(source, ++value);
    // Every branch holds value + 1, so four branches after three waves would sum to 4 * 4 = 16.
    const Number expected = static_cast<Number>(n) * (value + 1);
    finishWaves(state, evaluations,
                sizeArg(state) == n && sum.get() == expected && sink == expected,
                "the sum has a wrong value");
}

// A chain whose values are all read by one sum as well, so paths of every length from the source
// meet there.
void triangleLager(benchmark::State& state)
{
    constexpr std::size_t n = typedbench::kTriangle;
    std::uint64_t evaluations = 0;
    const auto plusOne = [&evaluations](Number value) {
        ++evaluations;
        return value + 1;
    };
    State source(0);
    std::vector<Reader> links{source.map(plusOne)};
    for (std::size_t i = 1; i < n; ++i)
        links.push_back(links.back().map(plusOne));
    std::vector<Reader> terms{source};
    // The last link is left out: the source takes one place, which leaves room for n - 1 links
    // among the n terms mapAll indexes. With n = 3 and value 5 the terms are 5, 6 and 7, and the
    // sum is 18.
    terms.insert(terms.end(), links.begin(), links.end() - 1);
    Reader sum = mapAll(terms, std::make_index_sequence<n>(), [&evaluations](auto... values) {
        ++evaluations;
        return (values + ...);
    });
    Number sink = 0;
    watch(sum, sink, evaluations);

    Number value = 0;
    evaluations = 0;
    for (auto _ : state)
        commit(source, ++value);
    const Number expected = typedbench::triangleSum(value, n);
    finishWaves(state, evaluations,
                sizeArg(state) == n && sum.get() == expected && sink == expected,
                "the sum has a wrong value");
}

// Gathers n sources into one vector, then splits it again into one element, one derived value and
// one effect per source. A wave changes one source, yet the whole vector is rebuilt and every
// element function runs again; only the element that differs passes its change on.
void muxLager(benchmark::State& state)
{
    constexpr std::size_t n = typedbench::kMux;
    std::uint64_t evaluations = 0;
    std::vector<State> sources;
    // Room for all states up front, so that adding one never relocates those already made.
    sources.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        sources.emplace_back(static_cast<Number>(i));
    const lager::reader<std::vector<Number>> all =
        mapAll(sources, std::make_index_sequence<n>(), [&evaluations](auto... values) {
            ++evaluations;
            return std::vector<Number>{values...};
        });
    std::vector<Number> sinks(n);
    Slab<Reader> watchers(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Reader element = all.map([i, &evaluations](const std::vector<Number>& values) {
            ++evaluations;
            return values[i];
        });
        watch(watchers.emplace(element.map([&evaluations](Number value) {
            ++evaluations;
            return value + 1;
        })),
              sinks[i], evaluations);
    }

    std::uint64_t waves = 0;
    // Starts above the initial values 0 to n - 1, so every number committed is new to the source
    // that gets it.
    Number value = static_cast<Number>(n);
    evaluations = 0;
    // Takes the sources in turn: with n = 4, waves 0 to 5 set sources 0, 1, 2, 3, 0 and 1.
    for (auto _ : state)
        commit(sources[waves++ % n], ++value);
    bool right = sizeArg(state) == n;
    // Compares with what each source holds now, since a short run may not reach them all. An
    // untouched source i still holds i, and its sink has i + 1 from the effect's first run.
    for (std::size_t i = 0; i < n; ++i)
        right = right && sinks[i] == sources[i].get() + 1;
    finishWaves(state, evaluations, right, "an effect saw a wrong value");
}

// One derived value that adds up the same input many times. The counter rises once per run of the
// function, however many additions it makes, so reads = 10 and value = 3 give 30 for one
// evaluation.
void repeatedLager(benchmark::State& state)
{
    const std::size_t reads = sizeArg(state);
    std::uint64_t evaluations = 0;
    State source(0);
    Reader sum = source.map([reads, &evaluations](Number value) {
        ++evaluations;
        Number total = 0;
        for (std::size_t i = 0; i < reads; ++i)
            total += value;
        return total;
    });
    Number sink = 0;
    watch(sum, sink, evaluations);

    Number value = 0;
    evaluations = 0;
    for (auto _ : state)
        commit(source, ++value);
    const Number expected = numberArg(state) * value;
    finishWaves(state, evaluations, sum.get() == expected && sink == expected,
                "the sum has a wrong value");
}

// A reader whose choice of input flips with the parity of the source. As all three inputs are
// named up front, twice and inverse are both computed in every wave, including the one whose value
// is then not used.
void unstableLager(benchmark::State& state)
{
    std::uint64_t evaluations = 0;
    State source(0);
    const Reader twice = source.map([&evaluations](Number value) {
        ++evaluations;
        return value * 2;
    });
    const Reader inverse = source.map([&evaluations](Number value) {
        ++evaluations;
        return -value;
    });
    Reader reader = lager::with(source, twice, inverse)
                        .map([&evaluations](Number value, Number two, Number minus) {
                            ++evaluations;
                            const bool odd = value % 2 != 0;
                            Number total = 0;
                            // For value 3 each pass adds twice, 6; for value 4 it adds inverse,
                            // -4.
                            for (int i = 0; i < typedbench::kUnstableReads; ++i)
                                total += odd ? two : minus;
                            return total;
                        });
    Number sink = 0;
    watch(reader, sink, evaluations);

    Number value = 0;
    evaluations = 0;
    for (auto _ : state)
        commit(source, ++value);
    const Number expected = typedbench::unstableValue(value);
    finishWaves(state, evaluations, reader.get() == expected && sink == expected,
                "the reader has a wrong value");
}

// A chain in which a change dies out early. c2 gives 0 whatever it receives, so a wave runs c1 and
// c2, and the costly c3 and all after it have no change to react to.
void avoidableLager(benchmark::State& state)
{
    std::uint64_t evaluations = 0;
    const auto same = [&evaluations](Number value) {
        ++evaluations;
        return value;
    };
    State source(0);
    const Reader c1 = source.map(same);
    const Reader c2 = c1.map([&evaluations](Number) {
        ++evaluations;
        return Number{0};
    });
    const Reader c3 = c2.map([&evaluations](Number value) {
        ++evaluations;
        return typedbench::avoidableWork(value);
    });
    const Reader c4 = c3.map(same);
    Reader c5 = c4.map(same);
    Number sink = 0;
    watch(c5, sink, evaluations);

    Number value = 0;
    evaluations = 0;
    for (auto _ : state)
        commit(source, ++value);
    // c3 is only ever handed 0, so the expected result does not depend on the number of waves.
    const Number expected = typedbench::avoidableWork(0);
    // c5 and the sink would be right even if no wave arrived, so c1 is compared as well to prove
    // that the commits got through.
    finishWaves(state, evaluations, c5.get() == expected && sink == expected && c1.get() == value,
                "c1 or c5 has a wrong value");
}

// Appends n independent pairs: state i holds i and its reader i + 1. Shared by the create and
// destroy benchmarks, so both work on the same structure.
void buildPairs(std::vector<State>& sources, std::vector<Reader>& values, std::size_t n)
{
    // Reserving both vectors keeps regrowth, and the moving of states and readers it brings, out
    // of the cost per pair.
    sources.reserve(n);
    values.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        sources.emplace_back(static_cast<Number>(i));
        values.push_back(sources.back().map([](Number value) { return value + 1; }));
        // Reading the value makes sure its computation is part of building the pair.
        benchmark::DoNotOptimize(values.back().get());
    }
}

// Times the building only; the check and the teardown run while the clock is stopped. Needs n of
// at least 1, because it reads the last reader.
void createLager(benchmark::State& state)
{
    const std::size_t n = sizeArg(state);
    bool right = true;
    for (auto _ : state) {
        std::vector<State> sources;
        std::vector<Reader> values;
        buildPairs(sources, values, n);
        state.PauseTiming();
        // The last state holds n - 1 and its reader adds one, so the value equals the argument:
        // 1000 pairs end in 1000.
        right = right && values.back().get() == numberArg(state);
        typedbench::destroyPairs(sources, values);
        state.ResumeTiming();
    }
    typedbench::reportPerPair(state);
    orvbench::check(state, right, "a reader has a wrong value");
}

// The mirror image of createLager: building and checking happen with the clock stopped, and only
// the teardown is timed.
void destroyLager(benchmark::State& state)
{
    const std::size_t n = sizeArg(state);
    bool right = true;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<State> sources;
        std::vector<Reader> values;
        buildPairs(sources, values, n);
        // Must come before the teardown, while the readers still exist.
        right = right && values.back().get() == numberArg(state);
        state.ResumeTiming();
        typedbench::destroyPairs(sources, values);
    }
    typedbench::reportPerPair(state);
    orvbench::check(state, right, "a reader has a wrong value");
}

// --- memory --------------------------------------------------------------------------------

using IntState = lager::state<int, lager::transactional_tag>;

void memoryValueLager(benchmark::State& state)
{
    for (auto _ : state) {
        // Made before the probe, so what its constructor allocates is not counted as heap use of
        // the nodes; the size of the handle is reported separately through sizeof.
        Slab<IntState> values(kMemoryNodes);
        orvbench::HeapProbe probe;
        for (std::size_t i = 0; i < kMemoryNodes; ++i)
            values.emplace(1);
        // Ends the measurement before the reporting and the check, so allocations made there stay
        // out.
        const orvbench::HeapUse use = probe.finish();
        typedbench::reportNodeMemory(state, sizeof(IntState), use, kMemoryNodes);
        orvbench::check(state, values.back().get() == 1, "a state has a wrong value");
    }
}

void memoryComputedLager(benchmark::State& state)
{
    for (auto _ : state) {
        // Two inputs for each sum and none shared: sum 3 reads inputs 6 and 7. They are built
        // before the probe starts, so the figure covers the derived values alone.
        Slab<IntState> inputs(2 * kMemoryNodes);
        for (std::size_t i = 0; i < 2 * kMemoryNodes; ++i)
            inputs.emplace(1);
        Slab<lager::reader<int>> sums(kMemoryNodes);
        orvbench::HeapProbe probe;
        for (std::size_t i = 0; i < kMemoryNodes; ++i)
            benchmark::DoNotOptimize(
                sums.emplace(lager::with(inputs[2 * i], inputs[2 * i + 1]).map([](int a, int b) {
                        return a + b;
                    }))
                    .get());
        const orvbench::HeapUse use = probe.finish();
        typedbench::reportNodeMemory(state, sizeof(lager::reader<int>), use, kMemoryNodes);
        orvbench::check(state, sums.back().get() == 2, "a reader has a wrong value");
    }
}

void memoryEffectLager(benchmark::State& state)
{
    for (auto _ : state) {
        Slab<IntState> inputs(kMemoryNodes);
        for (std::size_t i = 0; i < kMemoryNodes; ++i)
            inputs.emplace(1);
        // Must have its full size before the loop, as each effect captures a reference to its own
        // element.
        std::vector<int> sinks(kMemoryNodes);
        Slab<lager::reader<int>> effects(kMemoryNodes);
        orvbench::HeapProbe probe;
        for (std::size_t i = 0; i < kMemoryNodes; ++i)
            effects.emplace(inputs[i]).bind([&sink = sinks[i]](int value) { sink = value; });
        const orvbench::HeapUse use = probe.finish();
        typedbench::reportNodeMemory(state, sizeof(lager::reader<int>), use, kMemoryNodes);
        // Nothing is committed here, so a 1 in a sink that started at 0 can only come from the run
        // that bind makes.
        orvbench::check(state, sinks.back() == 1, "a watch did not run");
    }
}

// Measures a long run of cells that each add the two before them. No wave is sent, so the cost of
// updating a value once per path never arises.
void memorySheetLager(benchmark::State& state)
{
    using Cell = lager::reader<std::uint32_t>;
    for (auto _ : state) {
        const lager::state<std::uint32_t, lager::transactional_tag> a(1);
        const lager::state<std::uint32_t, lager::transactional_tag> b(2);
        Slab<Cell> cells(kSheetCells);
        orvbench::HeapProbe probe;
        // Unsigned arithmetic, so sums too large for 32 bits wrap around with a defined result.
        const auto add = [](std::uint32_t x, std::uint32_t y) { return x + y; };
        cells.emplace(lager::with(a, b).map(add));
        // The first two cells have too few predecessors and draw on the states: 1 + 2 = 3, then 3
        // + 2 = 5. From there the loop goes on with 8 and 13.
        cells.emplace(lager::with(cells[0], b).map(add));
        for (std::size_t i = 2; i < kSheetCells; ++i)
            cells.emplace(lager::with(cells[i - 1], cells[i - 2]).map(add));
        const orvbench::HeapUse use = probe.finish();
        typedbench::reportSheetMemory(state, sizeof(Cell), use, kSheetCells);
        orvbench::check(state, cells.back().get() == typedbench::sheetEnd(kSheetCells),
                        "the last cell has a wrong value");
    }
}

}  // namespace

typedbench::ShapeSet typedbench::lagerShapes()
{
    // cellx is not assigned below, so it keeps whatever ShapeSet's default construction gives it.
    ShapeSet set;
    set.deep = deepLager;
    set.broad = broadLager;
    set.diamond = diamondLager;
    set.triangle = triangleLager;
    set.mux = muxLager;
    set.repeated = repeatedLager;
    set.unstable = unstableLager;
    set.avoidable = avoidableLager;
    // cellx: a value runs once per path from the sources (see above).
    set.create = createLager;
    set.destroy = destroyLager;
    set.memoryValue = memoryValueLager;
    set.memoryComputed = memoryComputedLager;
    set.memoryEffect = memoryEffectLager;
    set.memorySheet = memorySheetLager;
    return set;
}
