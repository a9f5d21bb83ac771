// Peers.h - the same scenarios written with other signal libraries, for comparison
//
// Each peer that the build found (Boost.Signals2, libsigc++ 3, Qt 5) offers the scenarios
// below; they run in the same binary and the same run as the orv ones. Every handler bumps
// a counter of its receiver; a node of a chain or a lattice also emits its own signal, which
// is what a lazy object does when it posts onward.

#ifndef ORV_BENCH_NOTIFY_PEERS_H
#define ORV_BENCH_NOTIFY_PEERS_H

#include <benchmark/benchmark.h>

#include <vector>

namespace orvbench {

using Scenario = void (*)(benchmark::State&);

struct PeerScenarios {
    const char* name;
    Scenario fanOut;        // one signal, range(0) receivers; time per delivery
    Scenario chain;         // range(0) nodes, each re-emitting; time per wave
    Scenario lattice;       // range(0) x range(0) cells over the cell above and to the left
    Scenario attachDetach;  // connect then disconnect range(0) receivers; time per link
    Scenario fanIn;         // one receiver of range(0) sources: connect, fire each, destroy
                            // the sources in creation order; time per link
};

#ifdef ORV_BENCH_BOOST
const PeerScenarios& boostScenarios();
#endif
#ifdef ORV_BENCH_SIGC
const PeerScenarios& sigcScenarios();
#endif
#ifdef ORV_BENCH_QT
const PeerScenarios& qtScenarios();
#endif

/// The peers compiled in, in a fixed order.
inline std::vector<const PeerScenarios*> peers()
{
    std::vector<const PeerScenarios*> found;
#ifdef ORV_BENCH_BOOST
    found.push_back(&boostScenarios());
#endif
#ifdef ORV_BENCH_SIGC
    found.push_back(&sigcScenarios());
#endif
#ifdef ORV_BENCH_QT
    found.push_back(&qtScenarios());
#endif
    return found;
}

}  // namespace orvbench

#endif  // ORV_BENCH_NOTIFY_PEERS_H
