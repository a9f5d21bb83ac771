// NoQtPeer.cpp - stands in for the Qt 6 scenarios when Qt 6 was not found

#include "TypedPeers.h"

bool typedbench::qtPeerBuilt() noexcept
{
    return false;
}

void typedbench::chainQt(benchmark::State&) {}
void typedbench::latticeQt(benchmark::State&) {}
void typedbench::sumQt(benchmark::State&) {}
void typedbench::heapQt(benchmark::State&) {}
