// notify_graph.cpp - the change-propagation graph driven by fuzzer input
//
// Every input is a program for the graph interpreter (GraphInterpreter.h): operations on
// observables, observers and lazy objects, checked against the interpreter's model after each
// one. The interpreter aborts on a broken invariant; at the end of the input it releases its
// blocks, drains the queue and destroys the graph, so the scheduler is idle for the next input.

#include "GraphInterpreter.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    orvfuzz::BufferSource bytes(data, size);
    orvfuzz::GraphInterpreter interpreter(bytes);
    interpreter.run(static_cast<std::size_t>(-1));
    interpreter.finish();
    return 0;
}
