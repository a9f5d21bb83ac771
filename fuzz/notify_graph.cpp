// notify_graph.cpp - the change-propagation graph driven by fuzzer input
//
// Every input is a program for the graph interpreter (GraphInterpreter.h): operations on
// observables, observers and lazy objects, checked against the interpreter's model after each
// one. The interpreter aborts on a broken invariant; at the end of the input it releases its
// blocks, drains the queue and destroys the graph, so the scheduler is idle for the next input.
//
// The full check of every link, depth and pending list runs after every 64th operation and at
// the end: run after each one, it makes long inputs a hundred times slower than short ones.
// What every batch, destruction and misuse is checked against stays checked as it happens.

#include "GraphInterpreter.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    orvfuzz::BufferSource bytes(data, size);
    orvfuzz::GraphConfig config;
    config.checkEvery = 64;
    orvfuzz::GraphInterpreter interpreter(bytes, config);
    interpreter.run(static_cast<std::size_t>(-1));
    interpreter.check();
    interpreter.finish();
    return 0;
}
