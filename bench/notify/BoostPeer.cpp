// BoostPeer.cpp - the peer scenarios with Boost.Signals2

#include "PeerBench.h"
#include "Peers.h"

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>
#include <cstdint>
#include <vector>

namespace {

namespace signals2 = boost::signals2;
using Signal = signals2::signal<void()>;

// Adapts Boost.Signals2 to the shared peer scenarios, which boostScenarios() obtains by
// instantiating PeerBench with this type. A Source emits one signal, a Receiver counts its calls,
// and a Node counts and then emits its own signal, so a wave runs depth first and reaches a node
// once per path.
struct BoostPeer {
    static constexpr const char* name = "boost";

    class Source {
    public:
        void fire() { signal(); }
        Signal signal;
    };

    // Disconnects itself when destroyed, as an orv observer detaches itself.
    class Receiver {
    public:
        void attach(Source& source)
        {
            // The slot captures `this`, so the receiver must stay at its address while connected.
            // Attaching again drops the earlier connection.
            connection = source.signal.connect([this] { ++calls; });
        }
        std::uint64_t calls = 0;

    private:
        signals2::scoped_connection connection;
    };

    class Node {
    public:
        Node() { inputs.reserve(3); }
        void watch(Source& source) { watchSignal(source.signal); }
        void watch(Node& input) { watchSignal(input.changed); }
        std::uint64_t calls = 0;

    private:
        void watchSignal(Signal& input)
        {
            inputs.emplace_back(input.connect([this] {
                ++calls;
                changed();
            }));
        }

        Signal changed;
        std::vector<signals2::scoped_connection> inputs;  // after `changed`: gone first
    };

    using Connection = signals2::connection;

    // Unlike attach(), this returns a plain connection that doesn't disconnect itself, so it must
    // be cut before the receiver dies.
    static Connection connect(Source& source, Receiver& receiver)
    {
        return source.signal.connect([&receiver] { ++receiver.calls; });
    }

    static void disconnect(Connection& connection) { connection.disconnect(); }
};

}  // namespace

const orvbench::PeerScenarios& orvbench::boostScenarios()
{
    return orvbench::PeerBench<BoostPeer>::scenarios();
}
