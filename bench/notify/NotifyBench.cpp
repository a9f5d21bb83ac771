// NotifyBench.cpp - change propagation against signal libraries and hand-written loops
//
// Every scenario runs for orv and, in the same binary and run, for each peer library the
// build found (Peers.h) and for the hand-written loop that bounds it from below:
//
//   fanOut          one source, 10 / 1,000 / 100,000 observers; per_delivery is the time per
//                   delivered notification (the floor: a vector of pointers, one virtual call)
//   chain           1,000 lazy objects in a row; the time is per wave
//   lattice         n x n lazy objects, each over the cell above and the cell to its left (the
//                   first row and column also over the source); handler_calls_per_wave is n*n
//                   for orv and for the hand-written glitch-free loop, one per path for peers
//   blocked         1,000 changes in one blocked section reaching 100 observers, against a
//                   loop that appends each event to each receiver's vector; per_event is the
//                   time per event per receiver
//   attachDetach    attach then detach 1,000 / 10,000 / 100,000 observers of one source;
//                   per_link is the time per attach-and-detach
//   fanIn           one observer of 1,000 / 100,000 / 1,000,000 sources: attach, post once
//                   from each, destroy the sources in creation order; per_link, and the
//                   heap taken per link
//   chainBuild      a chain of 1,000 / 100,000 / 1,000,000 lazy objects linked head first
//                   (each new link below the last) or tail first (each new link above the
//                   first); per_link
//   chainTeardown   the same chain destroyed head first (as std::vector destroys it) or
//                   tail first; per_link
//   headInputs      2,000 new inputs attached to the head of a chain of 10,000, after a
//                   lazy object was copy-assigned (and destroyed) earlier; per_link
//   fanOutThreaded  fanOut at 1,000 after a second thread has started: shared_ptr copies
//                   are atomic from then on, so this group runs last; orvOwnEvent posts a new
//                   event of its own class once per wave instead of the default one
//
// The counting allocator of BenchSupport.cpp adds, to the fanOut rows, the heap taken per
// attached link (heap_B_per_link: usable bytes of the operator-new blocks; arena_B_per_link:
// malloc's own count, which also sees blocks a library takes from malloc directly) and, to
// every row that delivers, the allocations per delivered notification once warm. The process
// exits with status 1 when a check fails (a missed notification, a wrong count of calls).
//
//     taskset -c 2 orv_notify_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only

#include <orv/LazyObject.h>
#include <orv/Notifier.h>
#include <orv/Observable.h>
#include <orv/Observer.h>

#include "BenchSupport.h"
#include "HandLoops.h"
#include "LazyParticipants.h"
#include "Peers.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using orvbench::check;
using orvbench::CountingLazy;
using orvbench::HeapProbe;
using orvbench::HeapUse;
using orvbench::Model;
using orvbench::reportPerIteration;
using orvbench::reportTimePer;
using orvbench::reportWarmAllocations;

std::size_t sizeArg(const benchmark::State& state)
{
    return static_cast<std::size_t>(state.range(0));
}

// --- orv participants ----------------------------------------------------------------------

// A model that posts a new event of its own class on every change.
class OwnEventModel : public orv::Observable {
public:
    struct Changed : orv::Event {
        explicit Changed(const orv::Observable& source) : orv::Event(source) {}
    };
    void change() const { notifyObservers(std::make_shared<const Changed>(*this)); }
};

// Counts its batches, one virtual call each.
class CountingObserver : public orv::Observer {
public:
    std::uint64_t calls = 0;

protected:
    using orv::Observer::update;
    void update(EventIterator, EventIterator) override { ++calls; }
};

// Walks every event of its batch, counting those about `watched`.
class BatchObserver : public orv::Observer {
public:
    const orv::Observable* watched = nullptr;
    std::uint64_t batches = 0;
    std::uint64_t events = 0;

protected:
    using orv::Observer::update;
    void update(EventIterator begin, EventIterator end) override
    {
        ++batches;
        for (EventIterator it = begin; it != end; ++it)
            events += &it->source() == watched;
    }
};

template <class Receiver>
bool everyCalled(const Receiver* receivers, std::size_t count, std::uint64_t times)
{
    for (std::size_t i = 0; i < count; ++i)
        if (receivers[i].calls != times)
            return false;
    return true;
}

template <class Cell>
std::uint64_t totalCalls(const Cell* cells, std::size_t count)
{
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < count; ++i)
        total += cells[i].calls;
    return total;
}

// --- the hand-written loops ----------------------------------------------------------------

using orvbench::FloorReceiver;
using orvbench::HandReceiver;

bool everyCalled(const std::vector<std::unique_ptr<FloorReceiver>>& receivers, std::uint64_t times)
{
    for (const auto& receiver : receivers)
        if (receiver->calls() != times)
            return false;
    return true;
}

std::uint64_t totalCalls(const std::vector<std::unique_ptr<FloorReceiver>>& receivers)
{
    std::uint64_t total = 0;
    for (const auto& receiver : receivers)
        total += receiver->calls();
    return total;
}

// The floor of fan-out: a vector of observer pointers and one virtual call each.
class FloorSource {
public:
    void attach(FloorReceiver& receiver) { receivers.push_back(&receiver); }
    void change() const
    {
        for (FloorReceiver* receiver : receivers)
            receiver->handle();
    }

private:
    std::vector<FloorReceiver*> receivers;
};

// A glitch-free lattice by hand: the cells are visited in topological order (row by row) and
// each one that an input marked is recomputed once and marks its dependents.
class GlitchFreeLattice {
public:
    explicit GlitchFreeLattice(std::size_t side)
            : cells(orvbench::makeFloorReceivers(side * side)), dependents(side * side),
              marked(side * side, 0)
    {
        for (std::size_t row = 0; row < side; ++row) {
            for (std::size_t column = 0; column < side; ++column) {
                const std::size_t cell = row * side + column;
                if (row == 0 || column == 0)
                    sourceDependents.push_back(cell);
                if (row > 0)
                    dependents[cell - side].push_back(cell);
                if (column > 0)
                    dependents[cell - 1].push_back(cell);
            }
        }
    }

    void change()
    {
        for (const std::size_t cell : sourceDependents)
            marked[cell] = 1;
        for (std::size_t cell = 0; cell < cells.size(); ++cell) {
            if (!marked[cell])
                continue;
            marked[cell] = 0;
            cells[cell]->handle();
            for (const std::size_t next : dependents[cell])
                marked[next] = 1;
        }
    }

    const std::vector<std::unique_ptr<FloorReceiver>>& receivers() const { return cells; }

private:
    std::vector<std::unique_ptr<FloorReceiver>> cells;
    std::vector<std::vector<std::size_t>> dependents;
    std::vector<std::size_t> sourceDependents;
    std::vector<unsigned char> marked;
};

// --- fan-out -------------------------------------------------------------------------------

void fanOutOrv(benchmark::State& state)
{
    const std::size_t n = sizeArg(state);
    Model model;
    auto observers = std::make_unique<CountingObserver[]>(n);
    HeapProbe probe;
    for (std::size_t i = 0; i < n; ++i)
        model.addObserver(observers[i]);
    const HeapUse links = probe.finish();

    std::uint64_t waves = 0;
    for (auto _ : state) {
        model.change();
        ++waves;
    }
    reportTimePer(state, "per_delivery", static_cast<double>(n));
    orvbench::reportLinkHeap(state, links, n);
    reportWarmAllocations(
        state,
        [&] {
            model.change();
            ++waves;
        },
        static_cast<double>(n));
    check(state, everyCalled(observers.get(), n, waves), "an observer missed a notification");
}

void fanOutOwnEventOrv(benchmark::State& state)
{
    const std::size_t n = sizeArg(state);
    OwnEventModel model;
    auto observers = std::make_unique<CountingObserver[]>(n);
    HeapProbe probe;
    for (std::size_t i = 0; i < n; ++i)
        model.addObserver(observers[i]);
    const HeapUse links = probe.finish();

    std::uint64_t waves = 0;
    for (auto _ : state) {
        model.change();
        ++waves;
    }
    reportTimePer(state, "per_delivery", static_cast<double>(n));
    orvbench::reportLinkHeap(state, links, n);
    // The caller's own event is one allocation per wave.
    reportWarmAllocations(
        state,
        [&] {
            model.change();
            ++waves;
        },
        static_cast<double>(n));
    check(state, everyCalled(observers.get(), n, waves), "an observer missed a notification");
}

void fanOutFloor(benchmark::State& state)
{
    const std::size_t n = sizeArg(state);
    FloorSource source;
    const auto receivers = orvbench::makeFloorReceivers(n);
    HeapProbe probe;
    for (const auto& receiver : receivers)
        source.attach(*receiver);
    const HeapUse links = probe.finish();

    std::uint64_t waves = 0;
    for (auto _ : state) {
        source.change();
        benchmark::ClobberMemory();
        ++waves;
    }
    reportTimePer(state, "per_delivery", static_cast<double>(n));
    orvbench::reportLinkHeap(state, links, n);
    reportWarmAllocations(
        state,
        [&] {
            source.change();
            ++waves;
        },
        static_cast<double>(n));
    check(state, everyCalled(receivers, waves), "a receiver missed a notification");
}

// --- chain and lattice ---------------------------------------------------------------------

void chainOrv(benchmark::State& state)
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
    reportPerIteration(state, "handler_calls_per_wave",
                       static_cast<double>(totalCalls(links.get(), n)));
    reportWarmAllocations(
        state,
        [&] {
            model.change();
            ++waves;
        },
        static_cast<double>(n));
    check(state, everyCalled(links.get(), n, waves), "a link of the chain was not served once");
}

void latticeOrv(benchmark::State& state)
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
    reportPerIteration(state, "handler_calls_per_wave",
                       static_cast<double>(totalCalls(cells.get(), count)));
    reportWarmAllocations(
        state,
        [&] {
            model.change();
            ++waves;
        },
        static_cast<double>(count));
    check(state, everyCalled(cells.get(), count, waves), "a cell was not served exactly once");
}

void latticeGlitchFreeLoop(benchmark::State& state)
{
    const std::size_t side = sizeArg(state);
    GlitchFreeLattice lattice(side);
    std::uint64_t waves = 0;
    for (auto _ : state) {
        lattice.change();
        benchmark::ClobberMemory();
        ++waves;
    }
    reportPerIteration(state, "handler_calls_per_wave",
                       static_cast<double>(totalCalls(lattice.receivers())));
    check(state, everyCalled(lattice.receivers(), waves), "a cell was not recomputed exactly once");
}

// --- blocked section -----------------------------------------------------------------------

void blockedOrv(benchmark::State& state)
{
    const std::size_t n = sizeArg(state);
    Model model;
    auto observers = std::make_unique<BatchObserver[]>(n);
    for (std::size_t i = 0; i < n; ++i) {
        observers[i].watched = &model;
        model.addObserver(observers[i]);
    }
    std::uint64_t sections = 0;
    auto section = [&] {
        orv::Notifier::blockNotifications();
        for (std::int64_t change = 0; change < orvbench::kBlockedChanges; ++change)
            model.change();
        orv::Notifier::unblockNotifications();
        ++sections;
    };

    for (auto _ : state)
        section();
    const double events = static_cast<double>(n * orvbench::kBlockedChanges);
    reportTimePer(state, "per_event", events);
    reportWarmAllocations(state, section, events);
    bool ok = true;
    for (std::size_t i = 0; i < n; ++i)
        ok = ok && observers[i].batches == sections &&
             observers[i].events == sections * orvbench::kBlockedChanges;
    check(state, ok, "a blocked section did not arrive as one batch per observer");
}

void blockedAppendLoop(benchmark::State& state)
{
    const std::size_t n = sizeArg(state);
    const int sourceObject = 0;
    const auto event =
        std::make_shared<const orvbench::HandEvent>(orvbench::HandEvent{&sourceObject});
    std::vector<HandReceiver> receivers(n);
    for (HandReceiver& receiver : receivers)
        receiver.watched = &sourceObject;
    std::uint64_t sections = 0;
    auto section = [&] {
        for (std::int64_t change = 0; change < orvbench::kBlockedChanges; ++change)
            for (HandReceiver& receiver : receivers)
                receiver.pending.push_back(event);
        for (HandReceiver& receiver : receivers)
            receiver.deliver();
        ++sections;
    };

    for (auto _ : state)
        section();
    const double events = static_cast<double>(n * orvbench::kBlockedChanges);
    reportTimePer(state, "per_event", events);
    reportWarmAllocations(state, section, events);
    bool ok = true;
    for (const HandReceiver& receiver : receivers)
        ok = ok && receiver.batches == sections &&
             receiver.events == sections * orvbench::kBlockedChanges;
    check(state, ok, "a receiver did not get its batch");
}

// --- attaching and detaching ---------------------------------------------------------------

void attachDetachOrv(benchmark::State& state)
{
    const std::size_t n = sizeArg(state);
    Model model;
    auto observers = std::make_unique<CountingObserver[]>(n);
    for (auto _ : state) {
        for (std::size_t i = 0; i < n; ++i)
            model.addObserver(observers[i]);
        for (std::size_t i = 0; i < n; ++i)
            model.removeObserver(observers[i]);
    }
    reportTimePer(state, "per_link", static_cast<double>(n));
    check(state, !model.observed(), "an observer stayed attached");
}

// --- changing the graph --------------------------------------------------------------------

// Counts its batches and accepts the destruction of its observables.
class AcceptingObserver : public orv::Observer {
public:
    void attach(const Model& model) { model.addObserver(*this); }
    std::uint64_t calls = 0;

protected:
    using orv::Observer::update;
    void update(EventIterator, EventIterator) override { ++calls; }
    void observableDestroyed(const orv::Observable&) override {}
};

class ChainCell : public orv::LazyObject {
public:
    using orv::Observable::addObserver;
    void watch(const Model& input) { input.addObserver(*this); }
    void watch(const ChainCell& input) { input.addObserver(*this); }
    void unwatch(const Model& input) { input.removeObserver(*this); }
    std::uint32_t chainDepth() const { return depth(); }

protected:
    void observableDestroyed(const orv::Observable&) override {}
};

void fanInOrv(benchmark::State& state)
{
    const std::size_t n = sizeArg(state);
    AcceptingObserver observer;
    std::uint64_t rounds = 0;
    for (auto _ : state) {
        std::vector<Model> sources(n);
        for (const Model& source : sources)
            observer.attach(source);
        for (const Model& source : sources)
            source.change();
        sources.clear();  // in creation order
        ++rounds;
    }
    reportTimePer(state, "per_link", static_cast<double>(n));
    {
        std::vector<Model> sources(n);
        HeapProbe probe;
        for (const Model& source : sources)
            observer.attach(source);
        orvbench::reportLinkHeap(state, probe.finish(), n);
    }
    check(state, observer.calls == rounds * n, "the observer missed a posting");
}

void linkChain(std::vector<ChainCell>& cells, const Model& input, bool headFirst)
{
    const std::size_t n = cells.size();
    if (headFirst) {
        cells[0].watch(input);
        for (std::size_t i = 1; i < n; ++i)
            cells[i].watch(cells[i - 1]);
    } else {
        for (std::size_t i = n - 1; i > 0; --i)
            cells[i].watch(cells[i - 1]);
        cells[0].watch(input);
    }
}

void destroyTailFirst(std::vector<ChainCell>& cells)
{
    while (!cells.empty())
        cells.pop_back();
}

void chainBuildOrv(benchmark::State& state, bool headFirst)
{
    const std::size_t n = sizeArg(state);
    Model input;
    bool deep = true;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<ChainCell> cells(n);
        state.ResumeTiming();
        linkChain(cells, input, headFirst);
        state.PauseTiming();
        deep = deep && cells.back().chainDepth() == n;
        destroyTailFirst(cells);
        state.ResumeTiming();
    }
    reportTimePer(state, "per_link", static_cast<double>(n));
    check(state, deep, "the chain's end has the wrong depth");
}

void chainTeardownOrv(benchmark::State& state, bool headFirst)
{
    const std::size_t n = sizeArg(state);
    Model input;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<ChainCell> cells(n);
        linkChain(cells, input, true);
        state.ResumeTiming();
        if (headFirst)
            cells.clear();
        else
            destroyTailFirst(cells);
    }
    reportTimePer(state, "per_link", static_cast<double>(n));
    check(state, !input.observed(), "a link stayed attached");
}

void headInputsOrv(benchmark::State& state)
{
    constexpr std::size_t kChain = 10000;
    const std::size_t n = sizeArg(state);
    {
        // A copy-assignment between lazy objects of different depths, long before.
        Model model;
        ChainCell deeper;
        ChainCell copy;
        deeper.watch(model);
        copy = deeper;
    }
    Model input;
    std::vector<ChainCell> cells(kChain);
    linkChain(cells, input, true);
    for (auto _ : state) {
        std::vector<Model> inputs(n);
        for (const Model& extra : inputs)
            cells[0].watch(extra);
        state.PauseTiming();
        for (const Model& extra : inputs)
            cells[0].unwatch(extra);
        state.ResumeTiming();
    }
    reportTimePer(state, "per_link", static_cast<double>(n));
    check(state, cells.back().chainDepth() == kChain, "the chain's end has the wrong depth");
    destroyTailFirst(cells);
}

// --- registration --------------------------------------------------------------------------

template <class Fn>
benchmark::internal::Benchmark* add(const std::string& name, Fn&& fn)
{
    return benchmark::RegisterBenchmark(name.c_str(), std::forward<Fn>(fn));
}

void addFanOut(const std::string& group, const std::string& who, orvbench::Scenario scenario,
               bool threaded)
{
    auto* benchmark = add(group + "/" + who, [scenario, threaded](benchmark::State& state) {
        if (threaded)
            orvbench::startSecondThread();
        scenario(state);
        state.counters["single_threaded"] = orvbench::singleThreaded();
    });
    if (threaded) {
        benchmark->Arg(orvbench::kThreadedFanOutSize);
    } else {
        for (const std::int64_t size : orvbench::kFanOutSizes)
            benchmark->Arg(size);
    }
}

void registerAll()
{
    const std::vector<const orvbench::PeerScenarios*> peers = orvbench::peers();

    addFanOut("fanOut", "orv", fanOutOrv, false);
    addFanOut("fanOut", "floor", fanOutFloor, false);
    for (const orvbench::PeerScenarios* peer : peers)
        addFanOut("fanOut", peer->name, peer->fanOut, false);

    add("chain/orv", chainOrv)->Arg(orvbench::kChainLength)->Unit(benchmark::kMicrosecond);
    for (const orvbench::PeerScenarios* peer : peers)
        add(std::string("chain/") + peer->name, peer->chain)
            ->Arg(orvbench::kChainLength)
            ->Unit(benchmark::kMicrosecond);

    add("lattice/orv", latticeOrv)
        ->Arg(orvbench::kPeerLatticeSide)
        ->Arg(orvbench::kLatticeSide)
        ->Unit(benchmark::kMicrosecond);
    add("lattice/glitchFreeLoop", latticeGlitchFreeLoop)
        ->Arg(orvbench::kPeerLatticeSide)
        ->Arg(orvbench::kLatticeSide)
        ->Unit(benchmark::kMicrosecond);
    for (const orvbench::PeerScenarios* peer : peers)
        add(std::string("lattice/") + peer->name, peer->lattice)
            ->Arg(orvbench::kPeerLatticeSide)
            ->Unit(benchmark::kMicrosecond);

    add("blocked/orv", blockedOrv)->Arg(orvbench::kBlockedObservers)->Unit(benchmark::kMicrosecond);
    add("blocked/appendLoop", blockedAppendLoop)
        ->Arg(orvbench::kBlockedObservers)
        ->Unit(benchmark::kMicrosecond);

    auto* attach = add("attachDetach/orv", attachDetachOrv);
    for (const std::int64_t size : orvbench::kAttachSizes)
        attach->Arg(size)->Unit(benchmark::kMicrosecond);
    for (const orvbench::PeerScenarios* peer : peers) {
        auto* peerAttach = add(std::string("attachDetach/") + peer->name, peer->attachDetach);
        for (const std::int64_t size : orvbench::kAttachSizes)
            peerAttach->Arg(size)->Unit(benchmark::kMicrosecond);
    }

    auto* fanIn = add("fanIn/orv", fanInOrv);
    for (const std::int64_t size : orvbench::kGraphChangeSizes)
        fanIn->Arg(size)->Unit(benchmark::kMillisecond);
    for (const orvbench::PeerScenarios* peer : peers) {
        if (std::string(peer->name) != "sigc")  // the peer to match; others only slow the run
            continue;
        auto* peerFanIn = add(std::string("fanIn/") + peer->name, peer->fanIn);
        for (const std::int64_t size : orvbench::kGraphChangeSizes)
            peerFanIn->Arg(size)->Unit(benchmark::kMillisecond);
    }
    for (const bool headFirst : {true, false}) {
        const std::string order = headFirst ? "headFirst" : "tailFirst";
        auto* build = add("chainBuild/orv/" + order, [headFirst](benchmark::State& state) {
            chainBuildOrv(state, headFirst);
        });
        auto* teardown = add("chainTeardown/orv/" + order, [headFirst](benchmark::State& state) {
            chainTeardownOrv(state, headFirst);
        });
        for (const std::int64_t size : orvbench::kGraphChangeSizes) {
            build->Arg(size)->Unit(benchmark::kMillisecond);
            teardown->Arg(size)->Unit(benchmark::kMillisecond);
        }
    }
    add("headInputs/orv", headInputsOrv)->Arg(2000)->Unit(benchmark::kMillisecond);

    // Last: once a second thread has started, the process never becomes single-threaded again.
    addFanOut("fanOutThreaded", "orv", fanOutOrv, true);
    addFanOut("fanOutThreaded", "orvOwnEvent", fanOutOwnEventOrv, true);
    addFanOut("fanOutThreaded", "floor", fanOutFloor, true);
    for (const orvbench::PeerScenarios* peer : peers)
        addFanOut("fanOutThreaded", peer->name, peer->fanOut, true);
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
