// QtTypedPeer.cpp - the typed scenarios with Qt 6's QProperty and setBinding
//
// A source is a QProperty, a derived value a QProperty with a binding (which finds its inputs
// as it runs), an effect a QPropertyChangeHandler, called once at the start, then on each
// change. A wave's writes are one property update group.

#include "../notify/BenchSupport.h"
#include "Shapes.h"
#include "TypedPeers.h"

#include <QProperty>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using Property = QProperty<quint64>;
using typedbench::sizeArg;

}  // namespace

// The chain is read right after each wave's write, with no effect attached, so this measures
// bindings pulled by a read. The size must be at least 1, because `links.back()` is used without a
// check for an empty chain.
void typedbench::chainQt(benchmark::State& state)
{
    const std::size_t n = sizeArg(state);
    Property head(0);
    std::vector<std::unique_ptr<Property>> links;
    links.reserve(n);
    std::uint64_t evaluations = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // The raw pointer is taken before the new link is pushed, so it names the previous link.
        // It stays valid when the vector grows, because each property lives in its own heap
        // allocation.
        const Property* before = i ? links.back().get() : &head;
        links.push_back(std::make_unique<Property>());
        links.back()->setBinding([before, &evaluations] {
            ++evaluations;
            return before->value() + 1;
        });
        // The result is dropped; the read makes sure the binding has run and recorded its input
        // before the next link is built on it.
        links.back()->value();
    }
    const Property& end = *links.back();
    std::uint64_t waves = 0;
    // Building the chain also ran the bindings, so the counter restarts here and covers only the
    // waves.
    evaluations = 0;
    for (auto _ : state) {
        // Counting up from 1 gives the head a new value in each wave. A QProperty ignores a write
        // equal to its current value, which would leave nothing to propagate.
        head = ++waves;
        benchmark::DoNotOptimize(end.value());
    }
    orvbench::reportPerIteration(state, "evaluations_per_wave", static_cast<double>(evaluations));
    // The head ends at `waves` and each link adds 1: with 3 links and 2 waves the end holds 2 + 3
    // = 5.
    orvbench::check(state, end.value() == waves + n, "the end of the chain has a wrong value");
    // A vector does not promise the order in which it destroys its elements, so the links are
    // popped from the back. Each binding then goes before the property its captured pointer names.
    while (!links.empty())
        links.pop_back();
}

// Each cell adds its upper and left neighbours, and cells of the first row or column also add the
// source. The corner is therefore proportional to the source, which is what the final check relies
// on.
void typedbench::latticeQt(benchmark::State& state)
{
    const std::size_t side = sizeArg(state);
    Property source(1);
    std::vector<std::unique_ptr<Property>> cells(side * side);
    std::uint64_t evaluations = 0;
    for (std::size_t row = 0; row < side; ++row) {
        for (std::size_t column = 0; column < side; ++column) {
            // Cells are filled row by row, so the slots above and to the left already hold their
            // properties. The null pointers mark a missing neighbour and are tested inside the
            // binding.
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
    // The source still holds 1 here, so the corner's value is its factor per unit of source. With
    // side 2 the cells are 1, 2, 2 and 4; a source of 3 must then give a corner of 4 * 3 = 12.
    const quint64 perUnit = corner.value();
    quint64 value = 1;
    evaluations = 0;
    for (auto _ : state) {
        source = ++value;
        benchmark::DoNotOptimize(corner.value());
    }
    orvbench::reportPerIteration(state, "evaluations_per_wave", static_cast<double>(evaluations));
    orvbench::check(state, corner.value() == perUnit * value, "the corner has a wrong value");
    // Popping from the back reverses the row order, so a cell is gone before the neighbours it
    // reads.
    while (!cells.empty())
        cells.pop_back();
}

// One binding reads all n values, while a wave changes just one of them. This shows the cost of
// rerunning a wide binding for a single changed input.
void typedbench::sumQt(benchmark::State& state)
{
    const std::size_t n = sizeArg(state);
    std::vector<std::unique_ptr<Property>> values;
    values.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        values.push_back(std::make_unique<Property>(1));
    std::uint64_t evaluations = 0;
    // Declared after `values` and `evaluations`, which its binding captures by reference, so it is
    // destroyed before them.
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
    // All values start at 1, so the sum starts at n, and each wave adds 1: with 4 values, 3 waves
    // give 7.
    quint64 expected = n;
    evaluations = 0;
    for (auto _ : state) {
        // The wave number modulo n walks through the values in turn, starting again at the first
        // after n waves.
        Property& changed = *values[waves % n];
        changed = changed.value() + 1;
        ++expected;
        benchmark::DoNotOptimize(sum.value());
        ++waves;
    }
    orvbench::reportPerIteration(state, "evaluations_per_wave", static_cast<double>(evaluations));
    orvbench::check(state, sum.value() == expected, "the sum has a wrong value");
}

// Unlike the slab based memory scenarios further down, these figures include the property objects
// themselves, because `make_unique` allocates them while a probe is open.
void typedbench::heapQt(benchmark::State& state)
{
    constexpr std::size_t kCount = 1000;
    for (auto _ : state) {
        std::vector<std::unique_ptr<QProperty<int>>> values;
        std::vector<std::unique_ptr<QProperty<int>>> sums;
        // Both vectors get their full buffers before the first probe starts, so growing them does
        // not show up in either figure.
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
            // The first evaluation happens inside the probe, so heap taken while the binding
            // records its two inputs counts towards the computed figure.
            sums.back()->value();
        }
        const orvbench::HeapUse computedUse = computedProbe.finish();
        state.counters["value_B"] =
            static_cast<double>(valueUse.bytes) / static_cast<double>(2 * kCount);
        state.counters["computed_B"] =
            static_cast<double>(computedUse.bytes) / static_cast<double>(kCount);
        orvbench::check(state, sums.back()->value() == 2, "a binding has a wrong value");
        // The sums hold references into `values`, so they are removed while those properties still
        // exist.
        while (!sums.empty())
            sums.pop_back();
    }
}

// --- the shapes (Shapes.h) -----------------------------------------------------------------

namespace {

using typedbench::Cells;
using typedbench::finishWaves;
using typedbench::kMemoryNodes;
using typedbench::kSheetCells;
using typedbench::Number;
using typedbench::Slab;

using Source = QProperty<Number>;

// The size as a signed `Number`, for expected values that are computed together with signed
// property values.
Number numberArg(const benchmark::State& state)
{
    return static_cast<Number>(state.range(0));
}

// The function of every effect of the shapes: copies a property into a sink, counting runs.
struct CopyInto {
    const Source* input;
    Number* sink;
    std::uint64_t* evaluations;

    // It can be const because it changes only what the pointers lead to. Copies of the object
    // therefore share one sink and one counter.
    void operator()() const
    {
        ++*evaluations;
        *sink = input->value();
    }
};

// Runs `function` once and returns its input.
const Source& runOnce(const CopyInto& function)
{
    function();
    return *function.input;
}

// An effect: runs at once, then at every change of its input.
class Effect {
public:
    // Constructing a `QPropertyChangeHandler` does not call its function, so `runOnce` makes the
    // first call and also hands over the property to watch. The handler keeps its own copy of the
    // function for later changes.
    explicit Effect(const CopyInto& function) : handler(runOnce(function), function) {}

private:
    // Destroying the handler ends the subscription. Until then it writes through the pointers in
    // its function, so the sink and the counter have to outlive it.
    QPropertyChangeHandler<CopyInto> handler;
};

// The writes of one wave, as one update group.
class Batch {
public:
    // While a group is open, Qt holds back the updates of dependent bindings and change handlers.
    Batch() { Qt::beginPropertyUpdateGroup(); }
    // A copy would end the same group a second time, so copying is ruled out.
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    // Closing the outermost group releases the held back updates, so the work of a wave happens in
    // this destructor. Scenarios without a read in the loop still have their effects run here.
    ~Batch() { Qt::endPropertyUpdateGroup(); }
};

// A property bound to `function`, read once.
template <class Function>
Source& bind(Slab<Source>& slab, Function function)
{
    // The slab never moves its objects, so the returned reference can be captured by later
    // bindings for as long as the object stays in the slab.
    Source& property = slab.emplace();
    property.setBinding(std::move(function));
    // Reading now gets the binding evaluated and its inputs recorded before other nodes are built
    // on it.
    property.value();
    return property;
}

void deepQt(benchmark::State& state)
{
    const std::size_t n = sizeArg(state);
    std::uint64_t evaluations = 0;
    Source source(0);
    Slab<Source> links(n);
    bind(links, [&source, &evaluations] {
        ++evaluations;
        return source.value() + 1;
    });
    for (std::size_t i = 1; i < n; ++i)
        bind(links, [&before = links[i - 1], &evaluations] {
            ++evaluations;
            return before.value() + 1;
        });
    const Source& end = links.back();
    Number sink = 0;
    // Declared last, so it is destroyed first, before the sink it writes and the link it watches.
    const Effect effect({&end, &sink, &evaluations});

    Number value = 0;
    evaluations = 0;
    for (auto _ : state) {
        {
            // The inner block closes the group before `end` is read. A read inside the open group
            // would come before the wave's updates.
            const Batch batch;
            source = ++value;
        }
        benchmark::DoNotOptimize(end.value());
    }
    // Each of the n links adds 1 to the source: 1000 links over a source of 3 give 1003. Comparing
    // the sink too shows that the effect saw the final value.
    const Number expected = value + numberArg(state);
    finishWaves(state, evaluations, end.value() == expected && sink == expected,
                "the end of the chain has a wrong value");
}

void broadQt(benchmark::State& state)
{
    const std::size_t n = sizeArg(state);
    std::uint64_t evaluations = 0;
    Source source(0);
    Slab<Source> branches(n);
    Slab<Source> ends(n);
    // Sized up front and never resized, since the effects keep pointers to its elements.
    std::vector<Number> sinks(n);
    Slab<Effect> effects(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto offset = static_cast<Number>(i);
        Source& branch = bind(branches, [&source, offset, &evaluations] {
            ++evaluations;
            return source.value() + offset;
        });
        // `branch` is itself a reference, so capturing it by reference reaches the property in the
        // slab and stays valid after this pass of the loop ends.
        const Source& end = bind(ends, [&branch, &evaluations] {
            ++evaluations;
            return branch.value() + 1;
        });
        effects.emplace(CopyInto{&end, &sinks[i], &evaluations});
    }

    Number value = 0;
    evaluations = 0;
    for (auto _ : state) {
        const Batch batch;
        source = ++value;
    }
    bool right = true;
    // Branch i holds the source plus i and its end adds 1: for a source of 3 and i = 2 the sink
    // must hold 6.
    for (std::size_t i = 0; i < n; ++i)
        right = right && sinks[i] == value + static_cast<Number>(i) + 1;
    finishWaves(state, evaluations, right, "an effect saw a wrong value");
}

void diamondQt(benchmark::State& state)
{
    const std::size_t n = sizeArg(state);
    std::uint64_t evaluations = 0;
    Source source(0);
    Slab<Source> branches(n);
    for (std::size_t i = 0; i < n; ++i)
        bind(branches, [&source, &evaluations] {
            ++evaluations;
            return source.value() + 1;
        });
    Slab<Source> sum(1);
    // The binding asks for `branches.size()` when it runs, so all branches have to be built before
    // it is bound.
    bind(sum, [&branches, &evaluations] {
        ++evaluations;
        Number total = 0;
        for (std::size_t i = 0; i < branches.size(); ++i)
            total += branches[i].value();
        return total;
    });
    Number sink = 0;
    const Effect effect({&sum[0], &sink, &evaluations});

    Number value = 0;
    evaluations = 0;
    for (auto _ : state) {
        const Batch batch;
        source = ++value;
    }
    // Each branch holds the source plus 1: 5 branches over a source of 3 give 5 * 4 = 20.
    const Number expected = numberArg(state) * (value + 1);
    finishWaves(state, evaluations, sum[0].value() == expected && sink == expected,
                "the sum has a wrong value");
}

void triangleQt(benchmark::State& state)
{
    const std::size_t n = sizeArg(state);
    std::uint64_t evaluations = 0;
    Source source(0);
    Slab<Source> links(n);
    bind(links, [&source, &evaluations] {
        ++evaluations;
        return source.value() + 1;
    });
    for (std::size_t i = 1; i < n; ++i)
        bind(links, [&before = links[i - 1], &evaluations] {
            ++evaluations;
            return before.value() + 1;
        });
    Slab<Source> sum(1);
    bind(sum, [&source, &links, n, &evaluations] {
        ++evaluations;
        Number total = source.value();
        // The bound stops one short of n, so the sum has n terms in total: the source and n - 1
        // links.
        for (std::size_t i = 0; i + 1 < n; ++i)
            total += links[i].value();
        return total;
    });
    Number sink = 0;
    const Effect effect({&sum[0], &sink, &evaluations});

    Number value = 0;
    evaluations = 0;
    for (auto _ : state) {
        const Batch batch;
        source = ++value;
    }
    // For 10 links and a source of 3 the terms run from 3 to 12, which gives 10 * 3 + 45 = 75.
    const Number expected = typedbench::triangleSum(value, n);
    finishWaves(state, evaluations, sum[0].value() == expected && sink == expected,
                "the sum has a wrong value");
}

void muxQt(benchmark::State& state)
{
    const std::size_t n = sizeArg(state);
    std::uint64_t evaluations = 0;
    Slab<Source> sources(n);
    for (std::size_t i = 0; i < n; ++i)
        sources.emplace(static_cast<Number>(i));
    QProperty<std::vector<Number>> all;
    all.setBinding([&sources, &evaluations] {
        ++evaluations;
        // A full vector is built on each run, so a change of one source costs n reads and a new
        // allocation.
        std::vector<Number> values(sources.size());
        for (std::size_t i = 0; i < sources.size(); ++i)
            values[i] = sources[i].value();
        return values;
    });
    // Read by hand, because `bind` handles only properties of type `Source`.
    all.value();
    Slab<Source> elements(n);
    Slab<Source> ends(n);
    std::vector<Number> sinks(n);
    Slab<Effect> effects(n);
    for (std::size_t i = 0; i < n; ++i) {
        Source& element = bind(elements, [&all, i, &evaluations] {
            ++evaluations;
            return all.value()[i];
        });
        const Source& end = bind(ends, [&element, &evaluations] {
            ++evaluations;
            return element.value() + 1;
        });
        effects.emplace(CopyInto{&end, &sinks[i], &evaluations});
    }

    std::uint64_t waves = 0;
    // The sources start at 0 to n - 1 and the first write is n + 1. As the written values keep
    // rising, no write can equal what a source already holds.
    Number value = static_cast<Number>(n);
    evaluations = 0;
    for (auto _ : state) {
        const Batch batch;
        // Sources take turns: with 100 of them, the first wave sets source 0 to 101 and the 101st
        // sets it to 201.
        sources[waves++ % n] = ++value;
    }
    bool right = true;
    // All sinks are compared with the current sources, so an element that took the wrong slot is
    // caught even if its source was not written in the last wave.
    for (std::size_t i = 0; i < n; ++i)
        right = right && sinks[i] == sources[i].value() + 1;
    finishWaves(state, evaluations, right, "an effect saw a wrong value");
}

void repeatedQt(benchmark::State& state)
{
    // Here the size argument is the number of reads within one binding, not a number of nodes.
    const std::size_t reads = sizeArg(state);
    std::uint64_t evaluations = 0;
    Source source(0);
    Slab<Source> sum(1);
    bind(sum, [&source, reads, &evaluations] {
        ++evaluations;
        Number total = 0;
        for (std::size_t i = 0; i < reads; ++i)
            total += source.value();
        return total;
    });
    Number sink = 0;
    const Effect effect({&sum[0], &sink, &evaluations});

    Number value = 0;
    evaluations = 0;
    for (auto _ : state) {
        const Batch batch;
        source = ++value;
    }
    // The binding adds the source once per read: 30 reads of 3 give 90.
    const Number expected = numberArg(state) * value;
    finishWaves(state, evaluations, sum[0].value() == expected && sink == expected,
                "the sum has a wrong value");
}

void unstableQt(benchmark::State& state)
{
    std::uint64_t evaluations = 0;
    Source source(0);
    Slab<Source> cells(3);
    const Source& twice = bind(cells, [&source, &evaluations] {
        ++evaluations;
        return source.value() * 2;
    });
    const Source& inverse = bind(cells, [&source, &evaluations] {
        ++evaluations;
        return -source.value();
    });
    const Source& reader = bind(cells, [&] {
        ++evaluations;
        const bool odd = source.value() % 2 != 0;
        Number total = 0;
        // Only the chosen side of the conditional is read. Qt records inputs while a binding runs,
        // so the reader depends on `twice` after an odd source and on `inverse` after an even one.
        for (int i = 0; i < typedbench::kUnstableReads; ++i)
            total += odd ? twice.value() : inverse.value();
        return total;
    });
    Number sink = 0;
    const Effect effect({&reader, &sink, &evaluations});

    Number value = 0;
    evaluations = 0;
    for (auto _ : state) {
        const Batch batch;
        source = ++value;
    }
    // A source of 3 gives 20 * 6 = 120, and a source of 4 gives 20 * -4 = -80.
    const Number expected = typedbench::unstableValue(value);
    finishWaves(state, evaluations, reader.value() == expected && sink == expected,
                "the reader has a wrong value");
}

void avoidableQt(benchmark::State& state)
{
    std::uint64_t evaluations = 0;
    Source source(0);
    Slab<Source> cells(5);
    const Source& c1 = bind(cells, [&source, &evaluations] {
        ++evaluations;
        return source.value();
    });
    const Source& c2 = bind(cells, [&c1, &evaluations] {
        ++evaluations;
        // The value is thrown away, but the read makes `c1` an input, so `c2` is affected by each
        // wave although its result stays 0.
        static_cast<void>(c1.value());
        return Number{0};
    });
    const Source& c3 = bind(cells, [&c2, &evaluations] {
        ++evaluations;
        return typedbench::avoidableWork(c2.value());
    });
    const Source& c4 = bind(cells, [&c3, &evaluations] {
        ++evaluations;
        return c3.value();
    });
    const Source& c5 = bind(cells, [&c4, &evaluations] {
        ++evaluations;
        return c4.value();
    });
    Number sink = 0;
    const Effect effect({&c5, &sink, &evaluations});

    Number value = 0;
    evaluations = 0;
    for (auto _ : state) {
        const Batch batch;
        source = ++value;
    }
    // `c3` only ever sees 0 from `c2`, so the expected end is the same for any number of waves.
    const Number expected = typedbench::avoidableWork(0);
    // `c5` and the sink would look right even if no wave had arrived, so `c1` is compared with the
    // last written value as well.
    finishWaves(state, evaluations,
                c5.value() == expected && sink == expected && c1.value() == value,
                "c1 or c5 has a wrong value");
}

template <class Values>
void buildPairs(Slab<Source>& sources, Values& values, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        // Source i holds i and its partner i + 1, so the last of n partners holds n. Both callers
        // check for that value.
        const Source& source = sources.emplace(static_cast<Number>(i));
        bind(values, [&source] { return source.value() + 1; });
    }
}

void createQt(benchmark::State& state)
{
    const std::size_t n = sizeArg(state);
    bool right = true;
    for (auto _ : state) {
        // The slabs are made while the clock runs, so allocating their blocks is part of the
        // building time.
        Slab<Source> sources(n);
        Slab<Source> values(n);
        buildPairs(sources, values, n);
        // The clock stops before the check and the teardown, so neither adds to the time of
        // building.
        state.PauseTiming();
        right = right && values.back().value() == numberArg(state);
        // This empties both slabs pair by pair, which leaves their destructors only the blocks to
        // free.
        typedbench::destroyPairs(sources, values);
        state.ResumeTiming();
    }
    typedbench::reportPerPair(state);
    orvbench::check(state, right, "a binding has a wrong value");
}

void destroyQt(benchmark::State& state)
{
    const std::size_t n = sizeArg(state);
    bool right = true;
    for (auto _ : state) {
        // The reverse of `createQt`: building and checking happen with the clock stopped, and it
        // restarts just before the pairs are destroyed.
        state.PauseTiming();
        Slab<Source> sources(n);
        Slab<Source> values(n);
        buildPairs(sources, values, n);
        right = right && values.back().value() == numberArg(state);
        state.ResumeTiming();
        typedbench::destroyPairs(sources, values);
    }
    typedbench::reportPerPair(state);
    orvbench::check(state, right, "a binding has a wrong value");
}

// --- memory --------------------------------------------------------------------------------

void memoryValueQt(benchmark::State& state)
{
    for (auto _ : state) {
        // The slab takes its block before the probe starts, so the heap figure covers only what
        // the properties allocate beyond their own size. That size is reported separately.
        Slab<QProperty<int>> values(kMemoryNodes);
        orvbench::HeapProbe probe;
        for (std::size_t i = 0; i < kMemoryNodes; ++i)
            values.emplace(1);
        const orvbench::HeapUse use = probe.finish();
        typedbench::reportNodeMemory(state, sizeof(QProperty<int>), use, kMemoryNodes);
        orvbench::check(state, values.back().value() == 1, "a property has a wrong value");
    }
}

void memoryComputedQt(benchmark::State& state)
{
    for (auto _ : state) {
        // The inputs are built outside the probe, and sum i reads inputs 2i and 2i + 1, so no
        // input is shared between sums.
        Slab<QProperty<int>> inputs(2 * kMemoryNodes);
        for (std::size_t i = 0; i < 2 * kMemoryNodes; ++i)
            inputs.emplace(1);
        Slab<QProperty<int>> sums(kMemoryNodes);
        orvbench::HeapProbe probe;
        for (std::size_t i = 0; i < kMemoryNodes; ++i) {
            QProperty<int>& sum = sums.emplace();
            sum.setBinding(
                [&a = inputs[2 * i], &b = inputs[2 * i + 1]] { return a.value() + b.value(); });
            // The read keeps the first evaluation, and any heap it needs, inside the probe.
            sum.value();
        }
        const orvbench::HeapUse use = probe.finish();
        typedbench::reportNodeMemory(state, sizeof(QProperty<int>), use, kMemoryNodes);
        orvbench::check(state, sums.back().value() == 2, "a binding has a wrong value");
    }
}

// The function of the effects of memoryEffectQt.
struct CopyInt {
    // There is no run counter here, unlike in `CopyInto`, so the measured handler stores just
    // these two pointers beyond its own state.
    const QProperty<int>* input;
    int* sink;

    void operator()() const { *sink = input->value(); }
};

void memoryEffectQt(benchmark::State& state)
{
    using Handler = QPropertyChangeHandler<CopyInt>;
    for (auto _ : state) {
        Slab<QProperty<int>> inputs(kMemoryNodes);
        for (std::size_t i = 0; i < kMemoryNodes; ++i)
            inputs.emplace(1);
        std::vector<int> sinks(kMemoryNodes);
        Slab<Handler> effects(kMemoryNodes);
        orvbench::HeapProbe probe;
        for (std::size_t i = 0; i < kMemoryNodes; ++i) {
            const CopyInt copy{&inputs[i], &sinks[i]};
            // The first run is made by hand, since building the handler does not call the
            // function.
            copy();
            effects.emplace(inputs[i], copy);
        }
        const orvbench::HeapUse use = probe.finish();
        typedbench::reportNodeMemory(state, sizeof(Handler), use, kMemoryNodes);
        // The sinks start at 0 and the inputs hold 1, so a 1 here proves that the copy ran.
        orvbench::check(state, sinks.back() == 1, "an effect did not run");
    }
}

void memorySheetQt(benchmark::State& state)
{
    using Cell = QProperty<std::uint32_t>;
    for (auto _ : state) {
        // Declared before the slab, so both sources outlive the cells whose bindings refer to
        // them.
        const Cell a(1);
        const Cell b(2);
        Slab<Cell> cells(kSheetCells);
        orvbench::HeapProbe probe;
        const auto add = [&cells](const Cell& x, const Cell& y) {
            Cell& cell = cells.emplace();
            // The captures refer to the properties passed in, not to the parameters, so they
            // remain valid after `add` returns.
            cell.setBinding([&x, &y] { return x.value() + y.value(); });
            // Each cell is read as it is built, when its two inputs have already been evaluated.
            // Waiting until the last cell could send the evaluation down through the whole chain.
            cell.value();
        };
        // The first two cells need the sources, and later ones read only cells: 1 + 2 = 3, then 3
        // + 2 = 5, then 5 + 3 = 8. The unsigned type makes the later overflow wrap in a defined
        // way.
        add(a, b);
        add(cells[0], b);
        for (std::size_t i = 2; i < kSheetCells; ++i)
            add(cells[i - 1], cells[i - 2]);
        const orvbench::HeapUse use = probe.finish();
        typedbench::reportSheetMemory(state, sizeof(Cell), use, kSheetCells);
        orvbench::check(state, cells.back().value() == typedbench::sheetEnd(kSheetCells),
                        "the last cell has a wrong value");
    }
}

}  // namespace

typedbench::ShapeSet typedbench::qtShapes()
{
    // All entries start out null, so a shape that is not assigned below counts as left out.
    ShapeSet set;
    set.deep = deepQt;
    set.broad = broadQt;
    set.diamond = diamondQt;
    set.triangle = triangleQt;
    set.mux = muxQt;
    set.repeated = repeatedQt;
    set.unstable = unstableQt;
    set.avoidable = avoidableQt;
    // cellx: a binding runs once per path from the sources, which doubles with every few of
    // the thousands of layers.
    set.create = createQt;
    set.destroy = destroyQt;
    set.memoryValue = memoryValueQt;
    set.memoryComputed = memoryComputedQt;
    set.memoryEffect = memoryEffectQt;
    set.memorySheet = memorySheetQt;
    return set;
}
