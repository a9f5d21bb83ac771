// TypedPeers.h - the peers of the typed benchmark, each in a translation unit of its own
//
// The build compiles in a peer only when it finds it, and then defines ORV_BENCH_UREACT,
// ORV_BENCH_LAGER or ORV_BENCH_QT6 for the whole binary; nothing here is called otherwise.

#ifndef ORV_BENCH_TYPED_TYPEDPEERS_H
#define ORV_BENCH_TYPED_TYPEDPEERS_H

#include "Shapes.h"

#include <benchmark/benchmark.h>

namespace typedbench {

/// The shapes over ureact's signals (UreactPeer.cpp).
ShapeSet ureactShapes();

/// The shapes over lager's states and readers (LagerPeer.cpp).
ShapeSet lagerShapes();

/// The shapes over Qt 6's QProperty and its bindings (QtTypedPeer.cpp).
ShapeSet qtShapes();

// The Qt 6 forms of the other scenarios of TypedBench.cpp.
void chainQt(benchmark::State& state);
void latticeQt(benchmark::State& state);
void sumQt(benchmark::State& state);
void heapQt(benchmark::State& state);

}  // namespace typedbench

#endif  // ORV_BENCH_TYPED_TYPEDPEERS_H
