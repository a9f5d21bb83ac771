// TypedPeers.h - the scenarios of the typed benchmark with Qt 6's bindable properties

#ifndef ORV_BENCH_TYPED_TYPEDPEERS_H
#define ORV_BENCH_TYPED_TYPEDPEERS_H

#include <benchmark/benchmark.h>

namespace typedbench {

/// True when the Qt 6 scenarios were compiled in.
bool qtPeerBuilt() noexcept;

// The Qt 6 forms of the scenarios of TypedBench.cpp; not called unless qtPeerBuilt().
void chainQt(benchmark::State& state);
void latticeQt(benchmark::State& state);
void sumQt(benchmark::State& state);
void heapQt(benchmark::State& state);

}  // namespace typedbench

#endif  // ORV_BENCH_TYPED_TYPEDPEERS_H
