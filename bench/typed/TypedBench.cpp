// TypedBench.cpp - typed values and computed values against ureact, lager and Qt 6
//
// The shapes of Shapes.h run for orv and, in the same binary and run, for each peer the build
// found (UreactPeer.cpp, LagerPeer.cpp, QtTypedPeer.cpp), named <shape>/<library>[/<size>];
// memory/<figure>/<library> gives the size and heap of single nodes and of a sheet of a
// million cells. The other scenarios run for orv and Qt 6 (QProperty with setBinding):
//
//   chain      1,000 computed values in a row, each one more than the one before; a wave
//              changes the head and reads the end. lazyObjectByHand is the chain of
//              hand-written lazy objects of orv_notify_bench (a wave marks every link out of
//              date, nothing is read): the scheduler's share of the wave
//   lattice    n x n computed values, each the sum of the cell above and the cell to its left
//              (the first row and column also read the source); a wave changes the source and
//              reads the far corner. evaluations_per_wave is n*n for orv, one per path for Qt
//              (Qt runs out of memory at 30 x 30, so it runs at 10 only).
//              lazyObjectByHand is the lattice of hand-written lazy objects of
//              orv_notify_bench (a wave marks every cell out of date, nothing is read), and
//              lazyObjectRead the same lattice whose cells recompute when the corner is read
//   sum        one computed value summing 10,000 values; a wave changes one of them and reads
//              the sum (one evaluation per wave)
//   heap       the heap taken by a value of int, and by a computed int over two inputs (built
//              and read once), per object, the object's own block included
//
// orv's effects are orv::Effect where the library has it, otherwise a computed value running
// the effect's function with an observer that reads it, each call of which counts as a run of
// the effect. The counting allocator of
// ../notify/BenchSupport.cpp gives the heap figures. The process exits with status 1 when a
// check fails (a wrong value, a wrong count of evaluations).
//
//     taskset -c 1 orv_typed_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only

#include <orv/Computed.h>
#include <orv/FunctionObserver.h>
#include <orv/LazyObject.h>
#include <orv/Notifier.h>
#include <orv/Observable.h>
#include <orv/Value.h>

#include "../notify/BenchSupport.h"
#include "../notify/LazyParticipants.h"
#include "Shapes.h"
#include "TypedPeers.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#if __has_include(<orv/Effect.h>)
#include <orv/Effect.h>
#endif

namespace {

using orvbench::check;
using orvbench::CountingLazy;
using orvbench::Model;
using orvbench::reportPerIteration;
using typedbench::avoidableWork;
using typedbench::Cells;
using typedbench::cellxLayer;
using typedbench::cellxSources;
using typedbench::finishWaves;
using typedbench::kBroad;
using typedbench::kCellxLayers;
using typedbench::kDeep;
using typedbench::kDiamond;
using typedbench::kMemoryNodes;
using typedbench::kMux;
using typedbench::kPairs;
using typedbench::kRepeated;
using typedbench::kSheetCells;
using typedbench::kTriangle;
using typedbench::kUnstableReads;
using typedbench::Number;
using typedbench::reportNodeMemory;
using typedbench::reportPerPair;
using typedbench::reportSheetMemory;
using typedbench::Scenario;
using typedbench::ShapeSet;
using typedbench::sheetEnd;
using typedbench::sizeArg;
using typedbench::Slab;
using typedbench::triangleSum;
using typedbench::unstableValue;

// --- chain ---------------------------------------------------------------------------------

void chainOrv(benchmark::State& state)
{
    // Needs n of at least 1, since links.back() below is read without a test for an empty vector.
    const std::size_t n = sizeArg(state);
    orv::Value<std::uint64_t> head(0);
    std::vector<std::unique_ptr<orv::Computed<std::uint64_t>>> links;
    links.reserve(n);
    std::uint64_t evaluations = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Null for the first link, which reads the head instead. The vector owns pointers, not the
        // objects, so the raw pointer kept by the next link stays good as the vector fills.
        const orv::Computed<std::uint64_t>* before = i ? links.back().get() : nullptr;
        links.push_back(
            std::make_unique<orv::Computed<std::uint64_t>>([&head, before, &evaluations] {
                ++evaluations;
                return (before ? before->get() : head.get()) + 1;
            }));
        // Reading a link as soon as it is built means the link before it already has its value, so
        // the first evaluation does not have to descend the whole chain.
        links.back()->get();
    }
    const orv::Computed<std::uint64_t>& end = *links.back();

    std::uint64_t waves = 0;
    // Drops the evaluations made while building, so that the count below covers the waves only.
    evaluations = 0;
    for (auto _ : state) {
        // The head starts at 0 and the first wave writes 1, so a wave always writes a value
        // different from the current one.
        head.set(++waves);
        benchmark::DoNotOptimize(end.get());
    }
    reportPerIteration(state, "evaluations_per_wave", static_cast<double>(evaluations));
    // After w waves the head holds w and link i holds w + i + 1, so the end holds w + n: 10 links
    // after 3 waves give 13. This read comes after the last wave was already read, so it must not
    // add to the evaluations checked next.
    check(state, end.get() == waves + n, "the end of the chain has a wrong value");
    check(state, evaluations == waves * n, "a link was not evaluated once per wave");
    // A link holds a raw pointer to the one before it, so the reader has to go before what it
    // reads.
    while (!links.empty())
        links.pop_back();  // tail first
}

// The chain of orv_notify_bench: the scheduler's share of a wave of chain/orv.
void chainLazyObjectByHand(benchmark::State& state)
{
    const std::size_t n = sizeArg(state);
    Model model;
    auto links = std::make_unique<CountingLazy[]>(n);
    // Only the first link watches the model. The others watch their predecessor, so a change has
    // to pass through the chain link by link to reach the end.
    links[0].watch(model);
    for (std::size_t i = 1; i < n; ++i)
        links[i].watch(links[i - 1]);
    std::uint64_t waves = 0;
    for (auto _ : state) {
        model.change();
        ++waves;
    }
    bool once = true;
    // Compares the calls of every link, not just the last, so a link that is served twice or
    // missed in the middle also fails the check.
    for (std::size_t i = 0; i < n; ++i)
        once = once && links[i].calls == waves;
    // No value is computed here, so the figure is a plain zero, and the calls counted by the links
    // take the place of the evaluation check.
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
    // Building row by row means the cells above and to the left already exist when their addresses
    // are taken.
    for (std::size_t row = 0; row < side; ++row) {
        for (std::size_t column = 0; column < side; ++column) {
            const orv::Computed<std::uint64_t>* up =
                row ? cells[(row - 1) * side + column].get() : nullptr;
            const orv::Computed<std::uint64_t>* left =
                column ? cells[row * side + column - 1].get() : nullptr;
            // Cells in the first row or column add the source to whatever neighbours they have;
            // the very first cell has no neighbour and equals the source. With side 2 and source 1
            // the cells are 1, 2, 2 and 1 + 1 in the edges, then 2 + 2 = 4 in the corner.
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
            // The two neighbours have been read by now, so this first evaluation goes only one
            // cell deep.
            cells[row * side + column]->get();
        }
    }
    const orv::Computed<std::uint64_t>& corner = *cells.back();
    // Read while the source is still 1, so it is the factor by which the corner multiplies the
    // source: 4 for side 2, 14 for side 3.
    const std::uint64_t perUnit = corner.get();  // the corner is linear in the source

    // Starts at the value the source already has, so the first wave writes 2 and is a real change.
    std::uint64_t value = 1;
    std::uint64_t waves = 0;
    evaluations = 0;
    for (auto _ : state) {
        source.set(++value);
        benchmark::DoNotOptimize(corner.get());
        ++waves;
    }
    reportPerIteration(state, "evaluations_per_wave", static_cast<double>(evaluations));
    // Unsigned arithmetic wraps alike in the cells and in this product, so the comparison still
    // holds once a large side and many waves pass 64 bits.
    check(state, corner.get() == perUnit * value, "the corner has a wrong value");
    // One evaluation for each cell, however many paths lead from the source to it. A cell
    // evaluated again for its second neighbour would push the count over this figure.
    check(state, evaluations == waves * side * side, "a cell was not evaluated once per wave");
    // A cell reads only cells with a lower index, so removing from the back destroys readers
    // before the cells they point to.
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
    // A cell with two inputs can be told of a change twice in one wave, yet its count must equal
    // the number of waves. Checking all the cells catches a double or missing call anywhere in the
    // lattice.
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

    // Only registers for changes. The number to add comes through `source`, which the caller sets
    // separately.
    void watch(const Model& input) { input.addObserver(*this); }
    // Registers for changes and also remembers the input, because the recomputation has to read
    // its value. Both halves are needed: without the first the cell would miss changes, without
    // the second its sum would leave the input out.
    void watch(const SumCell& input)
    {
        input.addObserver(*this);
        inputs.push_back(&input);
    }

    // Brings the sum up to date before handing it out. An update reads the inputs through this
    // same method, so one read of the corner pulls in whatever cells above and to the left are out
    // of date.
    std::uint64_t value() const
    {
        updateNow();
        return sum;
    }

    // Null for an inner cell, which then starts its sum from 0. The number is read at
    // recomputation, not copied when the pointer is set.
    const std::uint64_t* source = nullptr;
    // Has to be set before the first read, since the update increments through it without a null
    // test.
    std::uint64_t* evaluations = nullptr;

protected:
    // Recomputes the sum from scratch. Calling value() on the inputs, and not reading their stored
    // sums, is what makes the result right whatever order the cells were marked in, as an input
    // still out of date updates itself first.
    void delayedUpdate() const override
    {
        ++*evaluations;
        std::uint64_t total = source ? *source : 0;
        for (const SumCell* input : inputs)
            total += input->value();
        sum = total;
    }

private:
    // Not owned. The cells of a lattice live in one array, so the pointers hold as long as the
    // array does.
    std::vector<const SumCell*> inputs;
    // Mutable because the update is a const method, which lets a const cell be read and
    // recomputed.
    mutable std::uint64_t sum = 0;
};

void latticeLazyObjectRead(benchmark::State& state)
{
    const std::size_t side = sizeArg(state);
    const std::size_t count = side * side;
    Model model;
    std::uint64_t sourceValue = 1;
    std::uint64_t evaluations = 0;
    // Array elements are destroyed in reverse order, so a cell goes before the cells it watches.
    // The two numbers the cells point to are declared earlier and outlive them.
    auto cells = std::make_unique<SumCell[]>(count);
    for (std::size_t row = 0; row < side; ++row) {
        for (std::size_t column = 0; column < side; ++column) {
            SumCell& cell = cells[row * side + column];
            // Set before the read at the end of this pass, which already counts through it.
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
        // This is a plain integer that nothing observes; the model's change is what marks the
        // cells out of date. The number goes up first, and the cells pick it up when the corner is
        // read.
        ++sourceValue;
        model.change();
        benchmark::DoNotOptimize(corner.value());
        ++waves;
    }
    reportPerIteration(state, "evaluations_per_wave", static_cast<double>(evaluations));
    check(state, corner.value() == perUnit * sourceValue, "the corner has a wrong value");
    // The waves read only the corner, so this count also shows that one read reaches the whole
    // lattice and recomputes a cell shared by two readers once.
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
    // Captures by reference, so the values must outlive the sum; declared before it, they are
    // destroyed after it.
    orv::Computed<std::uint64_t> sum([&] {
        ++evaluations;
        std::uint64_t total = 0;
        for (const auto& value : values)
            total += value->get();
        return total;
    });
    // Evaluates the sum once before the waves, so the first wave changes an input of a value
    // already computed.
    sum.get();

    std::uint64_t waves = 0;
    // The n values start at 1, so the sum starts at n, and a wave adds exactly one: 10,000 values
    // after 3 waves give 10,003.
    std::uint64_t expected = n;
    evaluations = 0;
    for (auto _ : state) {
        // Goes round the values in turn, starting with the first, so the cost is not tied to one
        // position among the inputs.
        orv::Value<std::uint64_t>& changed = *values[waves % n];
        changed.set(changed.peek() + 1);
        ++expected;
        benchmark::DoNotOptimize(sum.get());
        ++waves;
    }
    reportPerIteration(state, "evaluations_per_wave", static_cast<double>(evaluations));
    check(state, sum.get() == expected, "the sum has a wrong value");
    // A wave touches one of n inputs and must cost one run of the function, though that run reads
    // all n.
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
        // Opened only after both vectors have reserved their room, so push_back does not allocate
        // for the vectors while a probe is open.
        orvbench::HeapProbe valueProbe;
        for (std::size_t i = 0; i < 2 * kCount; ++i)
            values.push_back(std::make_unique<orv::Value<int>>(1));
        // Closed before the second probe opens, which keeps the heap of the values out of the
        // figure for the computed ones.
        const orvbench::HeapUse valueUse = valueProbe.finish();
        orvbench::HeapProbe computedProbe;
        for (std::size_t i = 0; i < kCount; ++i) {
            // Computed value i reads values 2i and 2i + 1, so no two of them share an input; that
            // is why twice as many values are built.
            const orv::Value<int>& a = *values[2 * i];
            const orv::Value<int>& b = *values[2 * i + 1];
            sums.push_back(
                std::make_unique<orv::Computed<int>>([&a, &b] { return a.get() + b.get(); }));
            // Read while the probe is open, so anything allocated by the first evaluation counts
            // towards the computed value.
            sums.back()->get();
        }
        const orvbench::HeapUse computedUse = computedProbe.finish();
        // The vectors' own blocks were reserved before the probes opened.
        state.counters["value_B"] =
            static_cast<double>(valueUse.bytes) / static_cast<double>(2 * kCount);
        state.counters["computed_B"] =
            static_cast<double>(computedUse.bytes) / static_cast<double>(kCount);
        check(state, sums.back()->get() == 2, "a computed value has a wrong value");
        // The computed values hold references into `values`, so they are emptied first.
        while (!sums.empty())
            sums.pop_back();
    }
}

// --- the shapes (Shapes.h) -----------------------------------------------------------------

// An effect: runs its function at once and after each wave that changed a value the function
// read. Each run counts as one evaluation in `*runs` (when not null).
#if __has_include(<orv/Effect.h>)
class Effect {
public:
    // The pointer is kept and used on later runs as well, so the counter must outlive the effect.
    template <class Function>
    Effect(std::uint64_t* runs, Function function)
            : effect([runs, body = std::move(function)] {
                  if (runs)
                      ++*runs;
                  body();
              })
    {}

private:
    orv::Effect effect;
};
#else
// Made of what there is: a computed value whose function is the effect's, and an observer of
// it that reads it. An observer of a computed value is called whenever an input of that value
// changed, even when the value comes out the same, so a run here is a call of the observer,
// whether or not it finds the function's inputs changed.
class Effect {
public:
    template <class Function>
    Effect(std::uint64_t* runs, Function function)
            : body([run = std::move(function)] {
                  // A computed value has to return something. The constant carries no information;
                  // the work is in the call to run().
                  run();
                  return 0;
              }),
              reader({body}, [this, runs] {
                  // The read makes the function run again for its new inputs; without it the body
                  // would only be marked out of date. The count goes up before the read, so it
                  // counts calls, not runs of the body.
                  if (runs)
                      ++*runs;
                  body.get();
              })
    {
        // The run at once that an effect promises. It also makes the body read its inputs for the
        // first time, and since it does not go through the observer it is not added to `*runs`.
        body.get();
    }

    // The observer's function holds `this`, so a copy would go on serving the object it was copied
    // from. Declaring these also rules out implicit moves, so an effect has to be built where it
    // will stay.
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;
    ~Effect() = default;

private:
    // Declared before the reader, which is given the body when it is built and must be gone before
    // the body is destroyed.
    orv::Computed<int> body;
    orv::FunctionObserver reader;
};
#endif

// The writes of one wave, delivered as one when it ends.
class Batch {
public:
    Batch() { orv::Notifier::blockNotifications(); }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    // Unblocking delivers the wave and so runs effects. A destructor is noexcept unless declared
    // otherwise, and an exception out of that delivery would then end the program.
    ~Batch() noexcept(false) { orv::Notifier::unblockNotifications(); }
};

using Source = orv::Value<Number>;
using Derived = orv::Computed<Number>;

// Reads the first argument, so it is only for scenarios registered with a size; unstable and
// avoidable have none.
Number numberArg(const benchmark::State& state)
{
    return static_cast<Number>(state.range(0));
}

void deepOrv(benchmark::State& state)
{
    const std::size_t n = sizeArg(state);
    std::uint64_t evaluations = 0;
    Source source(0);
    // Later links and the effect keep references to the elements, so the slab is given its full
    // size at once.
    Slab<Derived> links(n);
    links.emplace([&source, &evaluations] {
        ++evaluations;
        return source.get() + 1;
    });
    for (std::size_t i = 1; i < n; ++i) {
        links.emplace([&before = links[i - 1], &evaluations] {
            ++evaluations;
            return before.get() + 1;
        });
        // Keeps the first evaluation shallow, as each link is read when the one before it has its
        // value. The first link is evaluated by the read of the second.
        links.back().get();
    }
    const Derived& end = links.back();
    Number sink = 0;
    // Declared after what it reads and writes, so it is destroyed first and cannot run against a
    // dead link or sink. Its own run goes into the same counter as the links.
    const Effect effect(&evaluations, [&] { sink = end.get(); });

    Number value = 0;
    // Drops the evaluations of the building phase, the effect's first run included.
    evaluations = 0;
    for (auto _ : state) {
        {
            // The inner scope ends the batch, and so delivers the wave, before the end is read.
            // Without it the read would happen while notifications were still blocked.
            const Batch batch;
            source.set(++value);
        }
        benchmark::DoNotOptimize(end.get());
    }
    // The links add one each to the source, so 50 links after 3 waves end at 53. Both the link and
    // the effect's copy are compared, so an effect that missed the last wave fails too.
    const Number expected = value + numberArg(state);
    finishWaves(state, evaluations, end.get() == expected && sink == expected,
                "the end of the chain has a wrong value");
}

void broadOrv(benchmark::State& state)
{
    const std::size_t n = sizeArg(state);
    std::uint64_t evaluations = 0;
    Source source(0);
    Slab<Derived> branches(n);
    Slab<Derived> ends(n);
    // Sized in full here because the effects keep references to its elements, which a later growth
    // of the vector would invalidate.
    std::vector<Number> sinks(n);
    Slab<Effect> effects(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto offset = static_cast<Number>(i);
        // Capturing the local name `branch` by reference binds to the element in the slab, so the
        // functions built in this pass stay valid after the pass ends.
        Derived& branch = branches.emplace([&source, offset, &evaluations] {
            ++evaluations;
            return source.get() + offset;
        });
        Derived& end = ends.emplace([&branch, &evaluations] {
            ++evaluations;
            return branch.get() + 1;
        });
        effects.emplace(&evaluations, [&end, &sink = sinks[i]] { sink = end.get(); });
    }

    Number value = 0;
    evaluations = 0;
    for (auto _ : state) {
        // Lives for one pass of the loop, so the wave is delivered at the closing brace, still
        // inside the timed iteration.
        const Batch batch;
        source.set(++value);
    }
    bool right = true;
    // Branch i adds i and its end adds 1: with the source at 3, sink 2 must hold 6. Only the sinks
    // are read, so it is the effects that are being checked, not a late evaluation by this loop.
    for (std::size_t i = 0; i < n; ++i)
        right = right && sinks[i] == value + static_cast<Number>(i) + 1;
    finishWaves(state, evaluations, right, "an effect saw a wrong value");
}

void diamondOrv(benchmark::State& state)
{
    const std::size_t n = sizeArg(state);
    std::uint64_t evaluations = 0;
    Source source(0);
    Slab<Derived> branches(n);
    for (std::size_t i = 0; i < n; ++i)
        branches.emplace([&source, &evaluations] {
            ++evaluations;
            return source.get() + 1;
        });
    // Reads every branch, all of which depend on the one source, so a wave reaches it along n
    // paths.
    const Derived sum([&branches, &evaluations] {
        ++evaluations;
        Number total = 0;
        for (std::size_t i = 0; i < branches.size(); ++i)
            total += branches[i].get();
        return total;
    });
    Number sink = 0;
    const Effect effect(&evaluations, [&] { sink = sum.get(); });

    Number value = 0;
    evaluations = 0;
    for (auto _ : state) {
        const Batch batch;
        source.set(++value);
    }
    // The n branches each hold the source plus one: 5 branches with the source at 3 give 5 * 4 =
    // 20.
    const Number expected = numberArg(state) * (value + 1);
    finishWaves(state, evaluations, sum.get() == expected && sink == expected,
                "the sum has a wrong value");
}

void triangleOrv(benchmark::State& state)
{
    const std::size_t n = sizeArg(state);
    std::uint64_t evaluations = 0;
    Source source(0);
    Slab<Derived> links(n);
    links.emplace([&source, &evaluations] {
        ++evaluations;
        return source.get() + 1;
    });
    for (std::size_t i = 1; i < n; ++i)
        links.emplace([&before = links[i - 1], &evaluations] {
            ++evaluations;
            return before.get() + 1;
        });
    // Reads the source and links 0 to n - 2, so its inputs lie at different depths and it must
    // wait for the deepest before it is evaluated. Link i holds the source plus i + 1, so with n =
    // 10 the sum is 10 * source + 45, or 75 with the source at 3. The test `i + 1 < n` avoids an
    // unsigned n - 1.
    const Derived sum([&source, &links, n, &evaluations] {
        ++evaluations;
        Number total = source.get();
        for (std::size_t i = 0; i + 1 < n; ++i)
            total += links[i].get();
        return total;
    });
    Number sink = 0;
    const Effect effect(&evaluations, [&] { sink = sum.get(); });

    Number value = 0;
    evaluations = 0;
    for (auto _ : state) {
        const Batch batch;
        source.set(++value);
    }
    const Number expected = triangleSum(value, n);
    finishWaves(state, evaluations, sum.get() == expected && sink == expected,
                "the sum has a wrong value");
}

void muxOrv(benchmark::State& state)
{
    const std::size_t n = sizeArg(state);
    std::uint64_t evaluations = 0;
    Slab<Source> sources(n);
    for (std::size_t i = 0; i < n; ++i)
        sources.emplace(static_cast<Number>(i));
    // Gathers the sources into one value, so a change of a single source rebuilds the vector and
    // concerns each element that reads it.
    const orv::Computed<std::vector<Number>> all([&sources, &evaluations] {
        ++evaluations;
        std::vector<Number> values(sources.size());
        for (std::size_t i = 0; i < sources.size(); ++i)
            values[i] = sources[i].get();
        return values;
    });
    Slab<Derived> elements(n);
    Slab<Derived> ends(n);
    std::vector<Number> sinks(n);
    Slab<Effect> effects(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Picks out one entry, so after a wave only the element whose source was written comes out
        // different.
        Derived& element = elements.emplace([&all, i, &evaluations] {
            ++evaluations;
            return all.get()[i];
        });
        Derived& end = ends.emplace([&element, &evaluations] {
            ++evaluations;
            return element.get() + 1;
        });
        effects.emplace(&evaluations, [&end, &sink = sinks[i]] { sink = end.get(); });
    }

    std::uint64_t waves = 0;
    // The sources start at 0 to n - 1 and the written numbers start at n + 1, so a write never
    // repeats the number a source already holds.
    Number value = static_cast<Number>(n);
    evaluations = 0;
    for (auto _ : state) {
        const Batch batch;
        // One source per wave, in turn. The index uses the count before it is raised, so the first
        // wave writes source 0.
        sources[waves++ % n].set(++value);
    }
    bool right = true;
    // Compares with what each source holds now, so the sinks of sources the last wave did not
    // touch are checked too.
    for (std::size_t i = 0; i < n; ++i)
        right = right && sinks[i] == sources[i].peek() + 1;
    finishWaves(state, evaluations, right, "an effect saw a wrong value");
}

void repeatedOrv(benchmark::State& state)
{
    const std::size_t reads = sizeArg(state);
    std::uint64_t evaluations = 0;
    Source source(0);
    // Reads the same source many times in one evaluation, which exercises how a repeated read of a
    // known input is handled.
    const Derived sum([&source, reads, &evaluations] {
        ++evaluations;
        Number total = 0;
        for (std::size_t i = 0; i < reads; ++i)
            total += source.get();
        return total;
    });
    Number sink = 0;
    const Effect effect(&evaluations, [&] { sink = sum.get(); });

    Number value = 0;
    evaluations = 0;
    for (auto _ : state) {
        const Batch batch;
        source.set(++value);
    }
    // Each read adds the source once: 10 reads with the source at 3 give 30.
    const Number expected = numberArg(state) * value;
    finishWaves(state, evaluations, sum.get() == expected && sink == expected,
                "the sum has a wrong value");
}

void unstableOrv(benchmark::State& state)
{
    std::uint64_t evaluations = 0;
    Source source(0);
    const Derived twice([&source, &evaluations] {
        ++evaluations;
        return source.get() * 2;
    });
    const Derived inverse([&source, &evaluations] {
        ++evaluations;
        return -source.get();
    });
    // Which value it reads depends on whether the source is odd, and the source goes up by one per
    // wave, so its inputs change from wave to wave. At 3 each read adds 6 from `twice`; at 4 each
    // adds -4 from `inverse`.
    const Derived reader([&] {
        ++evaluations;
        const bool odd = source.get() % 2 != 0;
        Number total = 0;
        for (int i = 0; i < kUnstableReads; ++i)
            total += odd ? twice.get() : inverse.get();
        return total;
    });
    Number sink = 0;
    const Effect effect(&evaluations, [&] { sink = reader.get(); });

    Number value = 0;
    evaluations = 0;
    for (auto _ : state) {
        const Batch batch;
        source.set(++value);
    }
    const Number expected = unstableValue(value);
    finishWaves(state, evaluations, reader.get() == expected && sink == expected,
                "the reader has a wrong value");
}

void avoidableOrv(benchmark::State& state)
{
    std::uint64_t evaluations = 0;
    Source source(0);
    const Derived c1([&source, &evaluations] {
        ++evaluations;
        return source.get();
    });
    const Derived c2([&c1, &evaluations] {
        ++evaluations;
        // The value is thrown away, but the read is what makes c2 depend on c1. Its result is
        // always 0, so a wave changes nothing from c2 onwards.
        static_cast<void>(c1.get());
        return Number{0};
    });
    const Derived c3([&c2, &evaluations] {
        ++evaluations;
        // The work a library can avoid: its input is 0 in every wave, and so its result is the
        // same each time.
        return avoidableWork(c2.get());
    });
    const Derived c4([&c3, &evaluations] {
        ++evaluations;
        return c3.get();
    });
    const Derived c5([&c4, &evaluations] {
        ++evaluations;
        return c4.get();
    });
    Number sink = 0;
    const Effect effect(&evaluations, [&] { sink = c5.get(); });

    Number value = 0;
    evaluations = 0;
    for (auto _ : state) {
        const Batch batch;
        source.set(++value);
    }
    const Number expected = avoidableWork(0);
    // c5 and the sink hold the same number before and after the waves, so they could not show that
    // a wave got through; c1, which follows the source, does.
    finishWaves(state, evaluations, c5.get() == expected && sink == expected && c1.get() == value,
                "c1 or c5 has a wrong value");
}

// One layer of cellx over the four cells p1 ... p4 (sources or cells).
template <class Cell>
void addCellxLayer(Slab<Derived>& cells, const Cell& p1, const Cell& p2, const Cell& p3,
                   const Cell& p4, std::uint64_t& evaluations)
{
    // Appends four cells in a fixed order that must agree with cellxLayer, against which they are
    // checked by index. From 1, 2, 3, 4 they give 2, then 1 - 3 = -2, then 2 + 4 = 6, then 3. The
    // captured references bind to the cells and counter themselves, not to the parameters, so they
    // stay valid after the return.
    cells.emplace([&p2, &evaluations] {
        ++evaluations;
        return p2.get();
    });
    cells.emplace([&p1, &p3, &evaluations] {
        ++evaluations;
        return p1.get() - p3.get();
    });
    cells.emplace([&p2, &p4, &evaluations] {
        ++evaluations;
        return p2.get() + p4.get();
    });
    cells.emplace([&p3, &evaluations] {
        ++evaluations;
        return p3.get();
    });
}

void cellxOrv(benchmark::State& state)
{
    const std::size_t layers = sizeArg(state);
    std::uint64_t evaluations = 0;
    Slab<Source> sources(4);
    for (const Number initial : cellxSources(0))
        sources.emplace(initial);
    Slab<Derived> cells(4 * layers);
    std::vector<Number> sinks(4 * layers);
    Slab<Effect> effects(4 * layers);
    for (std::size_t layer = 0; layer < layers; ++layer) {
        if (layer == 0) {
            addCellxLayer(cells, sources[0], sources[1], sources[2], sources[3], evaluations);
        } else {
            // Layer k fills places 4k to 4k + 3, so the layer before it starts at 4(k - 1): layer
            // 2 reads cells 4 to 7.
            const std::size_t p = 4 * (layer - 1);
            addCellxLayer(cells, cells[p], cells[p + 1], cells[p + 2], cells[p + 3], evaluations);
        }
        // An effect on each cell of each layer, not just the last, so every cell has a reader that
        // must see the wave.
        for (std::size_t i = 4 * layer; i < 4 * layer + 4; ++i)
            effects.emplace(&evaluations,
                            [&cell = cells[i], &sink = sinks[i]] { sink = cell.get(); });
    }

    std::uint64_t waves = 0;
    const std::size_t last = 4 * (layers - 1);
    evaluations = 0;
    for (auto _ : state) {
        // The sources depend only on the wave number, so the check can work out the expected cells
        // afterwards without having kept them.
        const Cells next = cellxSources(++waves);
        {
            // Groups the four writes into one wave and ends it before the last layer is read.
            const Batch batch;
            for (std::size_t i = 0; i < 4; ++i)
                sources[i].set(next[i]);
        }
        for (std::size_t i = 0; i < 4; ++i)
            benchmark::DoNotOptimize(cells[last + i].get());
    }
    // Replays the layers outside the library, from the sources of the last wave, and compares each
    // layer as it goes. With no mistake in the earlier layers, a failure is narrowed to the first
    // one that differs.
    Cells expected = cellxSources(waves);
    bool right = true;
    for (std::size_t layer = 0; layer < layers; ++layer) {
        expected = cellxLayer(expected);
        for (std::size_t i = 0; i < 4; ++i)
            right = right && sinks[4 * layer + i] == expected[i] &&
                    cells[4 * layer + i].get() == expected[i];
    }
    finishWaves(state, evaluations, right, "a cell has a wrong value");
}

void createOrv(benchmark::State& state)
{
    const std::size_t n = sizeArg(state);
    bool right = true;
    for (auto _ : state) {
        Slab<Source> sources(n);
        Slab<Derived> values(n);
        for (std::size_t i = 0; i < n; ++i) {
            const Source& source = sources.emplace(static_cast<Number>(i));
            // The first read is part of the timed work, so creating a pair includes evaluating it
            // once.
            values.emplace([&source] { return source.get() + 1; }).get();
        }
        state.PauseTiming();
        // The last source holds n - 1, so the last computed value is n.
        right = right && values.back().get() == numberArg(state);
        // Done by hand while the clock is stopped. Left to the slabs' destructors, it would fall
        // at the end of the pass, after timing has resumed.
        typedbench::destroyPairs(sources, values);
        state.ResumeTiming();
    }
    reportPerPair(state);
    orvbench::check(state, right, "a computed value has a wrong value");
}

void destroyOrv(benchmark::State& state)
{
    const std::size_t n = sizeArg(state);
    bool right = true;
    for (auto _ : state) {
        // The mirror image of create: building, first reads and the check are untimed.
        state.PauseTiming();
        Slab<Source> sources(n);
        Slab<Derived> values(n);
        for (std::size_t i = 0; i < n; ++i) {
            const Source& source = sources.emplace(static_cast<Number>(i));
            values.emplace([&source] { return source.get() + 1; }).get();
        }
        right = right && values.back().get() == numberArg(state);
        state.ResumeTiming();
        // Called explicitly so that the destruction is timed as one step, after the clock has been
        // started again.
        typedbench::destroyPairs(sources, values);
    }
    reportPerPair(state);
    orvbench::check(state, right, "a computed value has a wrong value");
}

// --- memory --------------------------------------------------------------------------------

void memoryValueOrv(benchmark::State& state)
{
    for (auto _ : state) {
        // Built before the probe opens, so the room it takes for the nodes themselves stays out of
        // the heap figure; their size is passed separately from sizeof.
        Slab<orv::Value<int>> values(kMemoryNodes);
        orvbench::HeapProbe probe;
        for (std::size_t i = 0; i < kMemoryNodes; ++i)
            values.emplace(1);
        const orvbench::HeapUse use = probe.finish();
        reportNodeMemory(state, sizeof(orv::Value<int>), use, kMemoryNodes);
        orvbench::check(state, values.back().peek() == 1, "a value has a wrong value");
    }
}

void memoryComputedOrv(benchmark::State& state)
{
    for (auto _ : state) {
        // The inputs are in place before the probe opens. What the computed values cause to be
        // allocated on them while it is open still counts, as it would not exist without the
        // computed values.
        Slab<orv::Value<int>> inputs(2 * kMemoryNodes);
        for (std::size_t i = 0; i < 2 * kMemoryNodes; ++i)
            inputs.emplace(1);
        Slab<orv::Computed<int>> sums(kMemoryNodes);
        orvbench::HeapProbe probe;
        // Each sum has two inputs of its own and is read at once, so the figure covers a node that
        // has been evaluated, not one merely constructed.
        for (std::size_t i = 0; i < kMemoryNodes; ++i)
            sums.emplace([&a = inputs[2 * i], &b = inputs[2 * i + 1]] { return a.get() + b.get(); })
                .get();
        const orvbench::HeapUse use = probe.finish();
        reportNodeMemory(state, sizeof(orv::Computed<int>), use, kMemoryNodes);
        orvbench::check(state, sums.back().get() == 2, "a computed value has a wrong value");
    }
}

void memoryEffectOrv(benchmark::State& state)
{
    for (auto _ : state) {
        Slab<orv::Value<int>> inputs(kMemoryNodes);
        for (std::size_t i = 0; i < kMemoryNodes; ++i)
            inputs.emplace(1);
        std::vector<int> sinks(kMemoryNodes);
#if __has_include(<orv/Effect.h>)
        using Measured = orv::Effect;
#else
        using Measured = Effect;
#endif
        Slab<Measured> effects(kMemoryNodes);
        orvbench::HeapProbe probe;
        for (std::size_t i = 0; i < kMemoryNodes; ++i) {
            const auto copy = [&input = inputs[i], &sink = sinks[i]] { sink = input.get(); };
#if __has_include(<orv/Effect.h>)
            // Measures the library's effect directly, since the counting wrapper above would add a
            // pointer to the captured state.
            effects.emplace(copy);
#else
            // Null because the runs are of no interest here; the constructor still runs the
            // function once.
            effects.emplace(nullptr, copy);
#endif
        }
        const orvbench::HeapUse use = probe.finish();
        reportNodeMemory(state, sizeof(Measured), use, kMemoryNodes);
        // The sinks start at 0 and the inputs at 1, so a 1 here can only come from the effect's
        // own first run.
        orvbench::check(state, sinks.back() == 1, "an effect did not run");
    }
}

void memorySheetOrv(benchmark::State& state)
{
    using Cell = orv::Computed<std::uint32_t>;
    for (auto _ : state) {
        const orv::Value<std::uint32_t> a(1);
        const orv::Value<std::uint32_t> b(2);
        Slab<Cell> cells(kSheetCells);
        orvbench::HeapProbe probe;
        // The first two cells are written out because they read the two inputs; from the third on
        // a cell adds the two before it. With inputs 1 and 2 the cells run 3, 5, 8, 13.
        cells.emplace([&a, &b] { return a.get() + b.get(); }).get();
        cells.emplace([&c = cells[0], &b] { return c.get() + b.get(); }).get();
        // Reading each cell as it is built keeps the evaluation shallow, where a first read of the
        // last cell would have to descend the whole sheet. The sums soon pass 32 bits and wrap,
        // which is well defined for unsigned numbers.
        for (std::size_t i = 2; i < kSheetCells; ++i)
            cells.emplace([&c1 = cells[i - 1], &c2 = cells[i - 2]] { return c1.get() + c2.get(); })
                .get();
        const orvbench::HeapUse use = probe.finish();
        reportSheetMemory(state, sizeof(Cell), use, kSheetCells);
        orvbench::check(state, cells.back().get() == sheetEnd(kSheetCells),
                        "the last cell has a wrong value");
    }
}

ShapeSet orvShapes()
{
    ShapeSet set;
    set.deep = deepOrv;
    set.broad = broadOrv;
    set.diamond = diamondOrv;
    set.triangle = triangleOrv;
    set.mux = muxOrv;
    set.repeated = repeatedOrv;
    set.unstable = unstableOrv;
    set.avoidable = avoidableOrv;
    set.cellx = cellxOrv;
    set.create = createOrv;
    set.destroy = destroyOrv;
    set.memoryValue = memoryValueOrv;
    set.memoryComputed = memoryComputedOrv;
    set.memoryEffect = memoryEffectOrv;
    set.memorySheet = memorySheetOrv;
    return set;
}

// The libraries compiled in, orv first.
std::vector<std::pair<const char*, ShapeSet>> libraries()
{
    // The order here is the order in which the libraries are registered within each shape, which
    // keeps the peers' results next to orv's.
    std::vector<std::pair<const char*, ShapeSet>> all{{"orv", orvShapes()}};
#ifdef ORV_BENCH_UREACT
    all.emplace_back("ureact", typedbench::ureactShapes());
#endif
#ifdef ORV_BENCH_LAGER
    all.emplace_back("lager", typedbench::lagerShapes());
#endif
#ifdef ORV_BENCH_QT6
    all.emplace_back("qt6", typedbench::qtShapes());
#endif
    return all;
}

// Registers shape `name` of every library that has it, each at `sizes` (none: no argument).
void registerShape(const char* name, Scenario ShapeSet::*shape,
                   std::initializer_list<std::int64_t> sizes, benchmark::TimeUnit unit)
{
    for (const auto& [library, set] : libraries()) {
        // The caller names a member of ShapeSet, and that member is read from each library's set,
        // so one call registers the same shape for all of them.
        const Scenario scenario = set.*shape;
        // A library that does not offer the shape has a null entry and gets no benchmark.
        if (!scenario)
            continue;
        // The returned pointer belongs to the benchmark library and is only used to add arguments
        // and the unit.
        benchmark::internal::Benchmark* benchmark =
            benchmark::RegisterBenchmark((std::string(name) + "/" + library).c_str(), scenario);
        // With no sizes nothing is added, and the scenario must then not ask for an argument.
        for (const std::int64_t size : sizes)
            benchmark->Arg(size);
        benchmark->Unit(unit);
    }
}

// Registers the memory figure `name` of every library that has it, run once.
void registerMemory(const char* name, Scenario ShapeSet::*figure)
{
    // Fixed at one iteration, as a pass builds a full set of nodes to measure and the figure of
    // interest is a count of bytes, not a time.
    for (const auto& [library, set] : libraries())
        if (const Scenario scenario = set.*figure)
            benchmark::RegisterBenchmark((std::string("memory/") + name + "/" + library).c_str(),
                                         scenario)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
}

void registerAll()
{
    using benchmark::kMicrosecond;
    using benchmark::kNanosecond;
    using benchmark::RegisterBenchmark;

    registerShape("deep", &ShapeSet::deep, {kDeep}, kMicrosecond);
    registerShape("broad", &ShapeSet::broad, {kBroad}, kMicrosecond);
    registerShape("diamond", &ShapeSet::diamond, {kDiamond}, kNanosecond);
    registerShape("triangle", &ShapeSet::triangle, {kTriangle}, kNanosecond);
    registerShape("mux", &ShapeSet::mux, {kMux}, kMicrosecond);
    registerShape("repeated", &ShapeSet::repeated, {kRepeated[0], kRepeated[1]}, kNanosecond);
    // No sizes: these two scenarios have a fixed graph and never read an argument.
    registerShape("unstable", &ShapeSet::unstable, {}, kNanosecond);
    registerShape("avoidable", &ShapeSet::avoidable, {}, kNanosecond);
    registerShape("cellx", &ShapeSet::cellx, {kCellxLayers[0], kCellxLayers[1]}, kMicrosecond);
    registerShape("create", &ShapeSet::create, {kPairs}, kMicrosecond);
    registerShape("destroy", &ShapeSet::destroy, {kPairs}, kMicrosecond);
    registerMemory("value", &ShapeSet::memoryValue);
    registerMemory("computed", &ShapeSet::memoryComputed);
    registerMemory("effect", &ShapeSet::memoryEffect);
    registerMemory("sheet", &ShapeSet::memorySheet);

    RegisterBenchmark("chain/orv", chainOrv)->Arg(10)->Arg(1000)->Unit(kMicrosecond);
    RegisterBenchmark("chain/lazyObjectByHand", chainLazyObjectByHand)
        ->Arg(10)
        ->Arg(1000)
        ->Unit(kMicrosecond);
#ifdef ORV_BENCH_QT6
    RegisterBenchmark("chain/qt6", typedbench::chainQt)->Arg(1000)->Unit(kMicrosecond);
#endif

    RegisterBenchmark("lattice/orv", latticeOrv)->Arg(10)->Arg(30)->Unit(kMicrosecond);
    RegisterBenchmark("lattice/lazyObjectByHand", latticeLazyObjectByHand)
        ->Arg(10)
        ->Arg(30)
        ->Unit(kMicrosecond);
    RegisterBenchmark("lattice/lazyObjectRead", latticeLazyObjectRead)
        ->Arg(10)
        ->Arg(30)
        ->Unit(kMicrosecond);
#ifdef ORV_BENCH_QT6
    RegisterBenchmark("lattice/qt6", typedbench::latticeQt)->Arg(10)->Unit(kMicrosecond);
#endif

    RegisterBenchmark("sum/orv", sumOrv)->Arg(10000)->Unit(kMicrosecond);
#ifdef ORV_BENCH_QT6
    RegisterBenchmark("sum/qt6", typedbench::sumQt)->Arg(10000)->Unit(kMicrosecond);
#endif

    // One iteration is enough, as a single pass already averages over its objects.
    RegisterBenchmark("heap/orv", heapOrv)->Iterations(1);
#ifdef ORV_BENCH_QT6
    RegisterBenchmark("heap/qt6", typedbench::heapQt)->Iterations(1);
#endif
}

}  // namespace

int main(int argc, char** argv)
{
    // The scheduler exists before the first figure is taken.
    orv::Notifier::blockNotifications();
    orv::Notifier::unblockNotifications();

    registerAll();
    // The library takes its own flags out of the arguments, so whatever is left for the next test
    // is a mistake in the command line and ends the process before anything runs.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Asked after the run, so a failed check in any benchmark decides the exit status.
    return orvbench::anyCheckFailed() ? 1 : 0;
}
