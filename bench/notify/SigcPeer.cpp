// SigcPeer.cpp - the peer scenarios with libsigc++ 3

#include "PeerBench.h"
#include "Peers.h"

#include <cstdint>
#include <sigc++/sigc++.h>

namespace {

using Signal = sigc::signal<void()>;

// Holds the libsigc++ adapter. The links hang on the signals, while the receiving side is
// trackable, so either end can go first, as fanIn needs when it destroys its sources before the
// receiver.
struct SigcPeer {
    static constexpr const char* name = "sigc";

    class Source {
    public:
        void fire() { signal.emit(); }
        Signal signal;
    };

    // A trackable receiver: its slots are disconnected when it is destroyed.
    class Receiver : public sigc::trackable {
    public:
        void attach(Source& source)
        {
            // mem_fun on a trackable object ties the slot to that object's lifetime, so the
            // returned connection can be dropped here.
            source.signal.connect(sigc::mem_fun(*this, &Receiver::handle));
        }
        void handle() { ++calls; }
        std::uint64_t calls = 0;
    };

    class Node : public sigc::trackable {
    public:
        void watch(Source& source) { source.signal.connect(sigc::mem_fun(*this, &Node::handle)); }
        void watch(Node& input) { input.changed.connect(sigc::mem_fun(*this, &Node::handle)); }
        std::uint64_t calls = 0;

    private:
        void handle()
        {
            ++calls;
            // Emission is synchronous: the dependents' handlers finish before this one returns, so
            // a chain of n nodes nests n handlers deep.
            changed.emit();
        }

        Signal changed;
    };

    using Connection = sigc::connection;

    static Connection connect(Source& source, Receiver& receiver)
    {
        return source.signal.connect(sigc::mem_fun(receiver, &Receiver::handle));
    }

    static void disconnect(Connection& connection) { connection.disconnect(); }
};

}  // namespace

const orvbench::PeerScenarios& orvbench::sigcScenarios()
{
    return orvbench::PeerBench<SigcPeer>::scenarios();
}
