// PeerBench.h - the peer scenarios, written once over a small adapter per library
//
// An adapter `Peer` gives:
//   Peer::name                       the name in the benchmark rows
//   Peer::Source                     a signal: fire() emits it
//   Peer::Receiver                   `calls`; attach(Source&) connects it until it is destroyed
//   Peer::Node                       `calls`; watch(Source&) and watch(Node&) connect it to an
//                                    input, and its handler emits the node's own signal
//   Peer::Connection, Peer::connect(Source&, Receiver&), Peer::disconnect(Connection&)
//
// A Source outlives its receivers, and a node its dependents: each scenario declares and
// builds them in that order, so they are destroyed the other way round.

#ifndef ORV_BENCH_NOTIFY_PEERBENCH_H
#define ORV_BENCH_NOTIFY_PEERBENCH_H

#include "BenchSupport.h"
#include "Peers.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace orvbench {

template <class Peer>
class PeerBench {
public:
    static const PeerScenarios& scenarios()
    {
        static const PeerScenarios all{Peer::name, &fanOut,       &chain,
                                       &lattice,   &attachDetach, &fanIn};
        return all;
    }

private:
    using Source = typename Peer::Source;
    using Receiver = typename Peer::Receiver;
    using Node = typename Peer::Node;

    static std::size_t size(const benchmark::State& state)
    {
        return static_cast<std::size_t>(state.range(0));
    }

    template <class T>
    static bool everyCalled(const T* items, std::size_t count, std::uint64_t times)
    {
        for (std::size_t i = 0; i < count; ++i)
            if (items[i].calls != times)
                return false;
        return true;
    }

    template <class T>
    static std::uint64_t totalCalls(const T* items, std::size_t count)
    {
        std::uint64_t total = 0;
        for (std::size_t i = 0; i < count; ++i)
            total += items[i].calls;
        return total;
    }

    static void fanOut(benchmark::State& state)
    {
        const std::size_t n = size(state);
        Source source;
        auto receivers = std::make_unique<Receiver[]>(n);
        HeapProbe probe;
        for (std::size_t i = 0; i < n; ++i)
            receivers[i].attach(source);
        const HeapUse links = probe.finish();

        std::uint64_t waves = 0;
        for (auto _ : state) {
            source.fire();
            ++waves;
        }
        reportTimePer(state, "per_delivery", static_cast<double>(n));
        reportLinkHeap(state, links, n);
        reportWarmAllocations(
            state,
            [&] {
                source.fire();
                ++waves;
            },
            static_cast<double>(n));
        check(state, everyCalled(receivers.get(), n, waves), "a receiver missed a signal");
    }

    static void chain(benchmark::State& state)
    {
        const std::size_t n = size(state);
        Source source;
        auto nodes = std::make_unique<Node[]>(n);
        nodes[0].watch(source);
        for (std::size_t i = 1; i < n; ++i)
            nodes[i].watch(nodes[i - 1]);

        std::uint64_t waves = 0;
        for (auto _ : state) {
            source.fire();
            ++waves;
        }
        reportPerIteration(state, "handler_calls_per_wave",
                           static_cast<double>(totalCalls(nodes.get(), n)));
        check(state, everyCalled(nodes.get(), n, waves), "a node of the chain missed a wave");
    }

    // Every cell fires once per call it gets, so a wave costs one call per path from the
    // source: latticePathCalls(side) calls.
    static void lattice(benchmark::State& state)
    {
        const std::size_t side = size(state);
        const std::size_t count = side * side;
        Source source;
        auto cells = std::make_unique<Node[]>(count);
        linkLattice(cells.get(), side, source);

        std::uint64_t waves = 0;
        for (auto _ : state) {
            source.fire();
            ++waves;
        }
        const std::uint64_t calls = totalCalls(cells.get(), count);
        reportPerIteration(state, "handler_calls_per_wave", static_cast<double>(calls));
        check(state, calls == waves * latticePathCalls(state.range(0)),
              "the lattice did not fire once per path");
    }

    static void attachDetach(benchmark::State& state)
    {
        const std::size_t n = size(state);
        Source source;
        auto receivers = std::make_unique<Receiver[]>(n);
        std::vector<typename Peer::Connection> connections(n);
        for (auto _ : state) {
            for (std::size_t i = 0; i < n; ++i)
                connections[i] = Peer::connect(source, receivers[i]);
            for (std::size_t i = 0; i < n; ++i)
                Peer::disconnect(connections[i]);
        }
        reportTimePer(state, "per_link", static_cast<double>(n));
        source.fire();
        check(state, totalCalls(receivers.get(), n) == 0, "a receiver stayed connected");
    }

    // One receiver connected to every source, each source fired once, then the sources
    // destroyed in the order they were made, as a container destroys them.
    static void fanIn(benchmark::State& state)
    {
        const std::size_t n = size(state);
        Receiver receiver;
        std::uint64_t rounds = 0;
        const auto round = [&] {
            std::vector<Source> sources(n);
            for (Source& source : sources)
                receiver.attach(source);
            for (Source& source : sources)
                source.fire();
            sources.clear();
            ++rounds;
        };
        for (auto _ : state)
            round();
        reportTimePer(state, "per_link", static_cast<double>(n));
        {
            std::vector<Source> sources(n);
            HeapProbe probe;
            for (Source& source : sources)
                receiver.attach(source);
            reportLinkHeap(state, probe.finish(), n);
        }
        check(state, receiver.calls == rounds * n, "the receiver missed a signal");
    }
};

}  // namespace orvbench

#endif  // ORV_BENCH_NOTIFY_PEERBENCH_H
