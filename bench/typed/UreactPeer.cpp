// UreactPeer.cpp - the shapes of Shapes.h over ureact's signals
//
// A source is a var_signal, a derived value a lift over the signals it names (its function is
// handed their values), an effect an observer that runs at once and then whenever its
// signal's value changed. A wave's writes are one transaction. Every shape is expressed;
// where a shape reads a value several times, the function uses the value it is handed, and
// unstable's reader names all three signals it may read.

#include "../notify/BenchSupport.h"
#include "Shapes.h"
#include "TypedPeers.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <ureact/adaptor/lift.hpp>
#include <ureact/adaptor/observe.hpp>
#include <ureact/context.hpp>
#include <ureact/signal.hpp>
#include <ureact/transaction.hpp>
#include <utility>
#include <vector>

namespace {

using typedbench::Cells;
using typedbench::finishWaves;
using typedbench::kMemoryNodes;
using typedbench::kSheetCells;
using typedbench::Number;
using typedbench::sizeArg;
using typedbench::Slab;

using Var = ureact::var_signal<Number>;
using Signal = ureact::signal<Number>;

// The benchmark's first argument as a Number, so that the final checks can compute with it in the
// type the signals hold.
Number numberArg(const benchmark::State& state)
{
    return static_cast<Number>(state.range(0));
}

// An effect copying `input` into `sink`, counting its runs.
ureact::observer effect(const Signal& input, Number& sink, std::uint64_t& evaluations)
{
    // Both captures are references, so `sink` and `evaluations` must outlive the observer; the
    // shapes below declare them first for that reason. With notify_current the handler already
    // runs inside this call, which gives `sink` its starting value and adds one to the count
    // before any wave.
    return ureact::observe(
        input,
        [&sink, &evaluations](Number value) {
            ++evaluations;
            sink = value;
        },
        ureact::observe_policy::notify_current);
}

// A signal over `inputs[I]...`, computed by `function` from their values.
template <class Input, std::size_t... I, class Function>
auto liftAll(const std::vector<Input>& inputs, std::index_sequence<I...>, Function function)
{
    // The pack names inputs[0], inputs[1] and so on up to the length of the index sequence, so
    // `inputs` must hold at least that many signals; nothing checks it. The length is part of the
    // type, which is why the callers take their width from a constant. With indices 0, 1, 2
    // `function` is called with three values.
    return ureact::lift(ureact::with(inputs[I]...), std::move(function));
}

// A chain of n links, each adding one to the link before it, so the end holds the source's value
// plus n: with n = 3 and a source of 5 the links hold 6, 7 and 8. A wave runs n links and one
// effect. n must be at least 1, as the first link is built unconditionally.
void deepUreact(benchmark::State& state)
{
    const std::size_t n = sizeArg(state);
    std::uint64_t evaluations = 0;
    const auto plusOne = [&evaluations](Number value) {
        ++evaluations;
        return value + 1;
    };
    // Declared before the signals and the observer, so it is destroyed after them.
    ureact::context context;
    const Var source = ureact::make_var(context, Number{0});
    Slab<Signal> links(n);
    // The first link reads the source; the loop then lifts from the link built last, which makes
    // the depth n.
    links.emplace(ureact::lift(source, plusOne));
    for (std::size_t i = 1; i < n; ++i)
        links.emplace(ureact::lift(links.back(), plusOne));
    const Signal& end = links.back();
    Number sink = 0;
    const ureact::observer observer = effect(end, sink, evaluations);

    Number value = 0;
    // Building the chain has already run the links and the effect once. The reset leaves only the
    // runs of the waves in the count.
    evaluations = 0;
    for (auto _ : state) {
        {
            // The writes take effect when the transaction is destroyed, so it has a scope of its
            // own: the chain is up to date before `end` is read below.
            const ureact::transaction batch(context);
            source.set(++value);
        }
        benchmark::DoNotOptimize(end.get());
    }
    // `value` is the last number written, and also the number of waves, since it starts at 0 and
    // grows by one a wave.
    const Number expected = value + numberArg(state);
    finishWaves(state, evaluations, end.get() == expected && sink == expected,
                "the end of the chain has a wrong value");
}

// One source feeds n independent branches of two lifts and an effect. Branch i adds i and then 1,
// so with a source of 5 the sink of branch 2 gets 8. All of them change in a wave, which makes 3n
// evaluations.
void broadUreact(benchmark::State& state)
{
    const std::size_t n = sizeArg(state);
    std::uint64_t evaluations = 0;
    ureact::context context;
    const Var source = ureact::make_var(context, Number{0});
    Slab<Signal> ends(n);
    // Sized in full before the effects are made, because they keep references to its elements;
    // growing it later would leave them dangling. It also precedes `observers`, so the observers
    // are destroyed first.
    std::vector<Number> sinks(n);
    Slab<ureact::observer> observers(n);
    for (std::size_t i = 0; i < n; ++i) {
        // This handle is gone after the pass; the node lives on because the signal lifted from it
        // holds it as an input.
        const Signal branch =
            ureact::lift(source, [offset = static_cast<Number>(i), &evaluations](Number value) {
                ++evaluations;
                return value + offset;
            });
        // The end is stored first and the effect is made over the stored signal, which emplace
        // returns.
        observers.emplace(effect(ends.emplace(ureact::lift(branch,
                                                           [&evaluations](Number value) {
                                                               ++evaluations;
                                                               return value + 1;
                                                           })),
                                 sinks[i], evaluations));
    }

    Number value = 0;
    evaluations = 0;
    for (auto _ : state) {
        // The transaction closes at the end of the loop body, so propagation through the branches
        // falls within the timed iteration.
        const ureact::transaction batch(context);
        source.set(++value);
    }
    bool right = true;
    for (std::size_t i = 0; i < n; ++i)
        right = right && sinks[i] == value + static_cast<Number>(i) + 1;
    finishWaves(state, evaluations, right, "an effect saw a wrong value");
}

// One source fans out to n equal branches that meet again in one sum. The sum is recomputed once a
// wave, after its branches, so a wave costs n branches, one sum and one effect.
void diamondUreact(benchmark::State& state)
{
    // The width is a compile-time constant because liftAll needs an index sequence. The
    // benchmark's argument cannot change it, so the check at the end also demands that the two
    // agree.
    constexpr std::size_t n = typedbench::kDiamond;
    std::uint64_t evaluations = 0;
    ureact::context context;
    const Var source = ureact::make_var(context, Number{0});
    std::vector<Signal> branches;
    for (std::size_t i = 0; i < n; ++i)
        branches.push_back(ureact::lift(source, [&evaluations](Number value) {
            ++evaluations;
            return value + 1;
        }));
    const Signal sum =
        liftAll(branches, std::make_index_sequence<n>(), [&evaluations](auto... values) {
            ++evaluations;
            return (values + ...);
        });
    Number sink = 0;
    const ureact::observer observer = effect(sum, sink, evaluations);

    Number value = 0;
    evaluations = 0;
    for (auto _ : state) {
        const ureact::transaction batch(context);
        source.set(++value);
    }
    // Each branch holds value + 1: with 5 branches and a source of 2 the sum is 15.
    const Number expected = static_cast<Number>(n) * (value + 1);
    finishWaves(state, evaluations,
                sizeArg(state) == n && sum.get() == expected && sink == expected,
                "the sum has a wrong value");
}

// A chain whose links are also read directly by one sum, so the sum's inputs lie at different
// depths. It must wait for the deepest of them, or it would add values of two waves.
void triangleUreact(benchmark::State& state)
{
    constexpr std::size_t n = typedbench::kTriangle;
    std::uint64_t evaluations = 0;
    const auto plusOne = [&evaluations](Number value) {
        ++evaluations;
        return value + 1;
    };
    ureact::context context;
    const Var source = ureact::make_var(context, Number{0});
    std::vector<Signal> links{ureact::lift(source, plusOne)};
    for (std::size_t i = 1; i < n; ++i)
        links.push_back(ureact::lift(links.back(), plusOne));
    // The terms are the source and the links except the last, n in all, with values value, value +
    // 1, up to value + n - 1. For n = 4 and a source of 10 the sum is 10 + 11 + 12 + 13 = 46.
    std::vector<Signal> terms{source};
    terms.insert(terms.end(), links.begin(), links.end() - 1);
    const Signal sum =
        liftAll(terms, std::make_index_sequence<n>(), [&evaluations](auto... values) {
            ++evaluations;
            return (values + ...);
        });
    Number sink = 0;
    const ureact::observer observer = effect(sum, sink, evaluations);

    Number value = 0;
    evaluations = 0;
    for (auto _ : state) {
        const ureact::transaction batch(context);
        source.set(++value);
    }
    const Number expected = typedbench::triangleSum(value, n);
    finishWaves(state, evaluations,
                sizeArg(state) == n && sum.get() == expected && sink == expected,
                "the sum has a wrong value");
}

// Many sources are gathered into one vector and split again into elements. A wave writes one
// source: the vector and all n elements are recomputed, but only one element has a new value, so
// only its end and its effect run, n + 3 evaluations in total.
void muxUreact(benchmark::State& state)
{
    constexpr std::size_t n = typedbench::kMux;
    std::uint64_t evaluations = 0;
    ureact::context context;
    std::vector<Var> sources;
    for (std::size_t i = 0; i < n; ++i)
        sources.push_back(ureact::make_var(context, static_cast<Number>(i)));
    // The vector is a value like any other here: a wave builds a new one, and it differs from the
    // old one in the element that was written.
    const ureact::signal<std::vector<Number>> all =
        liftAll(sources, std::make_index_sequence<n>(), [&evaluations](auto... values) {
            ++evaluations;
            return std::vector<Number>{values...};
        });
    Slab<Signal> ends(n);
    std::vector<Number> sinks(n);
    Slab<ureact::observer> observers(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Signal element =
            ureact::lift(all, [i, &evaluations](const std::vector<Number>& values) {
                ++evaluations;
                return values[i];
            });
        observers.emplace(effect(ends.emplace(ureact::lift(element,
                                                           [&evaluations](Number value) {
                                                               ++evaluations;
                                                               return value + 1;
                                                           })),
                                 sinks[i], evaluations));
    }

    std::uint64_t waves = 0;
    // The sources start at 0 to n - 1 and the first write is n + 1, so a write always differs from
    // what its source holds and no wave is cut short.
    Number value = static_cast<Number>(n);
    evaluations = 0;
    for (auto _ : state) {
        const ureact::transaction batch(context);
        // The sources are written in turn: wave 0 writes source 0, wave n starts over.
        sources[waves++ % n].set(++value);
    }
    bool right = sizeArg(state) == n;
    // Compared with what each source holds now, not with `value`, since the sources were written
    // in different waves, and some not at all when there were fewer waves than sources.
    for (std::size_t i = 0; i < n; ++i)
        right = right && sinks[i] == sources[i].get() + 1;
    finishWaves(state, evaluations, right, "an effect saw a wrong value");
}

// The benchmark's argument is the number of additions inside one function, not a number of nodes.
// The graph stays at one lift and one effect, so a wave counts two evaluations whatever the
// argument; with 10 reads and a source of 3 the sum is 30.
void repeatedUreact(benchmark::State& state)
{
    const std::size_t reads = sizeArg(state);
    std::uint64_t evaluations = 0;
    ureact::context context;
    const Var source = ureact::make_var(context, Number{0});
    const Signal sum = ureact::lift(source, [reads, &evaluations](Number value) {
        ++evaluations;
        Number total = 0;
        for (std::size_t i = 0; i < reads; ++i)
            total += value;
        return total;
    });
    Number sink = 0;
    const ureact::observer observer = effect(sum, sink, evaluations);

    Number value = 0;
    evaluations = 0;
    for (auto _ : state) {
        const ureact::transaction batch(context);
        source.set(++value);
    }
    const Number expected = numberArg(state) * value;
    finishWaves(state, evaluations, sum.get() == expected && sink == expected,
                "the sum has a wrong value");
}

// The reader uses `twice` when the source is odd and `inverse` when it is even, so the value it
// needs alternates from wave to wave. As both are fixed inputs, both are recomputed in every wave,
// also the one the reader ignores.
void unstableUreact(benchmark::State& state)
{
    std::uint64_t evaluations = 0;
    ureact::context context;
    const Var source = ureact::make_var(context, Number{0});
    const Signal twice = ureact::lift(source, [&evaluations](Number value) {
        ++evaluations;
        return value * 2;
    });
    const Signal inverse = ureact::lift(source, [&evaluations](Number value) {
        ++evaluations;
        return -value;
    });
    const Signal reader = ureact::lift(ureact::with(source, twice, inverse),
                                       [&evaluations](Number value, Number two, Number minus) {
                                           ++evaluations;
                                           // A source of 3 adds up 6 on every read, a source of 4
                                           // adds up -4.
                                           const bool odd = value % 2 != 0;
                                           Number total = 0;
                                           for (int i = 0; i < typedbench::kUnstableReads; ++i)
                                               total += odd ? two : minus;
                                           return total;
                                       });
    Number sink = 0;
    const ureact::observer observer = effect(reader, sink, evaluations);

    Number value = 0;
    evaluations = 0;
    for (auto _ : state) {
        const ureact::transaction batch(context);
        source.set(++value);
    }
    const Number expected = typedbench::unstableValue(value);
    finishWaves(state, evaluations, reader.get() == expected && sink == expected,
                "the reader has a wrong value");
}

// A chain in which the change dies early: c2 returns 0 whatever c1 holds, so c3, c4, c5 and the
// effect have no reason to run again. A wave counts two evaluations, c1 and c2; a higher count
// would mean that the work in c3 was repeated.
void avoidableUreact(benchmark::State& state)
{
    std::uint64_t evaluations = 0;
    const auto same = [&evaluations](Number value) {
        ++evaluations;
        return value;
    };
    ureact::context context;
    const Var source = ureact::make_var(context, Number{0});
    const Signal c1 = ureact::lift(source, same);
    const Signal c2 = ureact::lift(c1, [&evaluations](Number) {
        ++evaluations;
        return Number{0};
    });
    const Signal c3 = ureact::lift(c2, [&evaluations](Number value) {
        ++evaluations;
        return typedbench::avoidableWork(value);
    });
    const Signal c4 = ureact::lift(c3, same);
    const Signal c5 = ureact::lift(c4, same);
    Number sink = 0;
    const ureact::observer observer = effect(c5, sink, evaluations);

    Number value = 0;
    evaluations = 0;
    for (auto _ : state) {
        const ureact::transaction batch(context);
        source.set(++value);
    }
    // c5 and the sink keep the result from the build, when c3 was computed from 0. They alone
    // would look right even if no wave had run, so c1 is compared with the last write as well.
    const Number expected = typedbench::avoidableWork(0);
    finishWaves(state, evaluations, c5.get() == expected && sink == expected && c1.get() == value,
                "c1 or c5 has a wrong value");
}

// A cell of cellx and its effect, built one after the other and destroyed in the opposite
// order: ureact takes nodes back fastest last built first (destroying all of 20,000 effects
// before their cells takes it seconds).
struct WatchedCell {
    // The effect is made over the member `cell`, as the parameter `value` has been moved from by
    // then.
    WatchedCell(Signal value, Number& sink, std::uint64_t& evaluations)
            : cell(std::move(value)), observer(effect(cell, sink, evaluations))
    {}

    // Must stay declared before `observer`: members are initialized in the order of declaration,
    // and the observer is built from this one.
    Signal cell;
    ureact::observer observer;
};

// Layers of four cells, each layer computed from the one before and the first from the four
// sources, with an effect on every cell. Sources of 1, 2, 3, 4 give a first layer of 2, -2, 6, 3
// and a second of -2, -4, 1, 6. There must be at least one layer.
void cellxUreact(benchmark::State& state)
{
    const std::size_t layers = sizeArg(state);
    std::uint64_t evaluations = 0;
    const auto same = [&evaluations](Number value) {
        ++evaluations;
        return value;
    };
    const auto minus = [&evaluations](Number a, Number b) {
        ++evaluations;
        return a - b;
    };
    const auto plus = [&evaluations](Number a, Number b) {
        ++evaluations;
        return a + b;
    };
    ureact::context context;
    std::vector<Var> sources;
    for (const Number initial : typedbench::cellxSources(0))
        sources.push_back(ureact::make_var(context, initial));
    // One sink per cell, at the same index as in `cells`. Its size is final, since the effects
    // hold references into it.
    std::vector<Number> sinks(4 * layers);
    Slab<WatchedCell> cells(4 * layers);
    for (std::size_t layer = 0; layer < layers; ++layer) {
        // The index of the previous layer's first cell. In layer 0 the unsigned subtraction wraps
        // around to a huge number, which is harmless only because the choices below then take the
        // sources and do not use it.
        const std::size_t p = 4 * (layer - 1);
        const Signal p1 = layer ? cells[p].cell : sources[0];
        const Signal p2 = layer ? cells[p + 1].cell : sources[1];
        const Signal p3 = layer ? cells[p + 2].cell : sources[2];
        const Signal p4 = layer ? cells[p + 3].cell : sources[3];
        const std::size_t i = 4 * layer;
        // The four cells must be added in this order: the next layer finds them by position, as p
        // to p + 3, and the final check compares them by position too.
        cells.emplace(ureact::lift(p2, same), sinks[i], evaluations);
        cells.emplace(ureact::lift(ureact::with(p1, p3), minus), sinks[i + 1], evaluations);
        cells.emplace(ureact::lift(ureact::with(p2, p4), plus), sinks[i + 2], evaluations);
        cells.emplace(ureact::lift(p3, same), sinks[i + 3], evaluations);
    }

    std::uint64_t waves = 0;
    const std::size_t last = 4 * (layers - 1);
    evaluations = 0;
    for (auto _ : state) {
        const Cells next = typedbench::cellxSources(++waves);
        {
            // The four sources change together, so the layers are propagated once per wave rather
            // than once per write. The scope closes before the last layer is read.
            const ureact::transaction batch(context);
            for (std::size_t i = 0; i < 4; ++i)
                sources[i].set(next[i]);
        }
        for (std::size_t i = 0; i < 4; ++i)
            benchmark::DoNotOptimize(cells[last + i].cell.get());
    }
    Cells expected = typedbench::cellxSources(waves);
    bool right = true;
    for (std::size_t layer = 0; layer < layers; ++layer) {
        // Applied before the comparison, because layer 0 is already one step away from the
        // sources.
        expected = typedbench::cellxLayer(expected);
        for (std::size_t i = 0; i < 4; ++i)
            right = right && sinks[4 * layer + i] == expected[i] &&
                    cells[4 * layer + i].cell.get() == expected[i];
    }
    finishWaves(state, evaluations, right, "a cell has a wrong value");
}

// Makes n sources with one lifted signal each, for both the create and the destroy shape. Pair i
// holds i and i + 1, so the last signal holds n, which is what the callers check; n must be at
// least 1 for that.
void buildPairs(ureact::context& context, std::vector<Var>& sources, std::vector<Signal>& values,
                std::size_t n)
{
    // Reserved up front, so that the vectors do not reallocate and move their handles while pairs
    // are being built.
    sources.reserve(n);
    values.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        sources.push_back(ureact::make_var(context, static_cast<Number>(i)));
        values.push_back(ureact::lift(sources.back(), [](Number value) { return value + 1; }));
        benchmark::DoNotOptimize(values.back().get());
    }
}

// Times the building of n pairs. The check and the destruction run with the clock stopped.
void createUreact(benchmark::State& state)
{
    const std::size_t n = sizeArg(state);
    bool right = true;
    // One context serves all iterations, so its own construction is not timed, and it outlives the
    // pairs built on it.
    ureact::context context;
    for (auto _ : state) {
        std::vector<Var> sources;
        std::vector<Signal> values;
        buildPairs(context, sources, values, n);
        state.PauseTiming();
        right = right && values.back().get() == numberArg(state);
        // Done before the clock resumes; left to the end of the loop body, the destruction would
        // be timed.
        typedbench::destroyPairs(sources, values);
        state.ResumeTiming();
    }
    typedbench::reportPerPair(state);
    orvbench::check(state, right, "a signal has a wrong value");
}

// The reverse of createUreact: the pairs are built and checked with the clock stopped, and only
// their destruction is timed. The check has to come first, since it reads a signal that is then
// destroyed.
void destroyUreact(benchmark::State& state)
{
    const std::size_t n = sizeArg(state);
    bool right = true;
    ureact::context context;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Var> sources;
        std::vector<Signal> values;
        buildPairs(context, sources, values, n);
        right = right && values.back().get() == numberArg(state);
        state.ResumeTiming();
        typedbench::destroyPairs(sources, values);
    }
    typedbench::reportPerPair(state);
    orvbench::check(state, right, "a signal has a wrong value");
}

// --- memory --------------------------------------------------------------------------------

void memoryValueUreact(benchmark::State& state)
{
    for (auto _ : state) {
        ureact::context context;
        Slab<ureact::var_signal<int>> values(kMemoryNodes);
        // Made after the context and the slab, so that what their constructors allocate stays out
        // of the measurement. The size of the handle is reported separately, through sizeof.
        orvbench::HeapProbe probe;
        for (std::size_t i = 0; i < kMemoryNodes; ++i)
            values.emplace(ureact::make_var(context, 1));
        const orvbench::HeapUse use = probe.finish();
        typedbench::reportNodeMemory(state, sizeof(ureact::var_signal<int>), use, kMemoryNodes);
        orvbench::check(state, values.back().get() == 1, "a signal has a wrong value");
    }
}

// Measures signals of two inputs. The inputs are made before the probe, so only the sums count.
// Each sum has a pair of its own: sum 3 reads inputs 6 and 7.
void memoryComputedUreact(benchmark::State& state)
{
    for (auto _ : state) {
        ureact::context context;
        Slab<ureact::var_signal<int>> inputs(2 * kMemoryNodes);
        for (std::size_t i = 0; i < 2 * kMemoryNodes; ++i)
            inputs.emplace(ureact::make_var(context, 1));
        Slab<ureact::signal<int>> sums(kMemoryNodes);
        orvbench::HeapProbe probe;
        for (std::size_t i = 0; i < kMemoryNodes; ++i)
            benchmark::DoNotOptimize(
                sums.emplace(ureact::lift(ureact::with(inputs[2 * i], inputs[2 * i + 1]),
                                          [](int a, int b) { return a + b; }))
                    .get());
        const orvbench::HeapUse use = probe.finish();
        typedbench::reportNodeMemory(state, sizeof(ureact::signal<int>), use, kMemoryNodes);
        orvbench::check(state, sums.back().get() == 2, "a signal has a wrong value");
    }
}

// Measures observers alone; inputs and sinks exist before the probe starts.
void memoryEffectUreact(benchmark::State& state)
{
    for (auto _ : state) {
        ureact::context context;
        Slab<ureact::var_signal<int>> inputs(kMemoryNodes);
        for (std::size_t i = 0; i < kMemoryNodes; ++i)
            inputs.emplace(ureact::make_var(context, 1));
        // The sinks start at 0 and the inputs hold 1 without ever being written again, so a sink
        // of 1 shows that its observer ran when it was made.
        std::vector<int> sinks(kMemoryNodes);
        Slab<ureact::observer> effects(kMemoryNodes);
        orvbench::HeapProbe probe;
        for (std::size_t i = 0; i < kMemoryNodes; ++i)
            effects.emplace(ureact::observe(
                inputs[i], [&sink = sinks[i]](int value) { sink = value; },
                ureact::observe_policy::notify_current));
        const orvbench::HeapUse use = probe.finish();
        typedbench::reportNodeMemory(state, sizeof(ureact::observer), use, kMemoryNodes);
        orvbench::check(state, sinks.back() == 1, "an observer did not run");
    }
}

// Measures a sheet in which a cell adds the two before it, so most cells feed two others. From 1
// and 2 the cells become 3, 5, 8, 13 and so on. The values are unsigned, so sums too large for 32
// bits wrap around in a defined way.
void memorySheetUreact(benchmark::State& state)
{
    using Cell = ureact::signal<std::uint32_t>;
    for (auto _ : state) {
        ureact::context context;
        const Cell a = ureact::make_var(context, std::uint32_t{1});
        const Cell b = ureact::make_var(context, std::uint32_t{2});
        Slab<Cell> cells(kSheetCells);
        orvbench::HeapProbe probe;
        const auto add = [](std::uint32_t x, std::uint32_t y) { return x + y; };
        // The first two cells are written out because they still read `a` and `b`; from index 2 on
        // both inputs are cells.
        cells.emplace(ureact::lift(ureact::with(a, b), add));
        cells.emplace(ureact::lift(ureact::with(cells[0], b), add));
        for (std::size_t i = 2; i < kSheetCells; ++i)
            cells.emplace(ureact::lift(ureact::with(cells[i - 1], cells[i - 2]), add));
        const orvbench::HeapUse use = probe.finish();
        typedbench::reportSheetMemory(state, sizeof(Cell), use, kSheetCells);
        orvbench::check(state, cells.back().get() == typedbench::sheetEnd(kSheetCells),
                        "the last cell has a wrong value");
    }
}

}  // namespace

// The shapes above have internal linkage, so the function pointers in this set are how other
// translation units reach them.
typedbench::ShapeSet typedbench::ureactShapes()
{
    ShapeSet set;
    set.deep = deepUreact;
    set.broad = broadUreact;
    set.diamond = diamondUreact;
    set.triangle = triangleUreact;
    set.mux = muxUreact;
    set.repeated = repeatedUreact;
    set.unstable = unstableUreact;
    set.avoidable = avoidableUreact;
    set.cellx = cellxUreact;
    set.create = createUreact;
    set.destroy = destroyUreact;
    set.memoryValue = memoryValueUreact;
    set.memoryComputed = memoryComputedUreact;
    set.memoryEffect = memoryEffectUreact;
    set.memorySheet = memorySheetUreact;
    return set;
}
