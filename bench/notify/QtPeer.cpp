// QtPeer.cpp - the peer scenarios with Qt 5 signals (direct connections, one thread)

#include "PeerBench.h"
#include "Peers.h"

#include <QObject>
#include <cstdint>

namespace {

// Supplies the Qt adapter that the shared scenario template runs on. Sources and nodes each emit a
// signal without arguments, and receivers and nodes count their calls. Everything lives in one
// thread, so emitting calls the connected handlers before fire() returns, and a count can be
// checked straight after a wave.
class QtSource : public QObject {
    Q_OBJECT
public:
    void fire() { Q_EMIT changed(); }
Q_SIGNALS:
    void changed();
};

// A QObject receiver: its connections go when it is destroyed.
class QtReceiver : public QObject {
public:
    void attach(QtSource& source)
    {
        connect(&source, &QtSource::changed, this, &QtReceiver::handle);
    }
    // An ordinary member function can serve as the slot because connect takes its address, so this
    // class needs no Q_OBJECT.
    void handle() { ++calls; }
    std::uint64_t calls = 0;
};

class QtNode : public QObject {
    Q_OBJECT
public:
    void watch(QtSource& source) { connect(&source, &QtSource::changed, this, &QtNode::handle); }
    void watch(QtNode& input) { connect(&input, &QtNode::changed, this, &QtNode::handle); }
    std::uint64_t calls = 0;
Q_SIGNALS:
    void changed();

private:
    void handle()
    {
        // Counted before emitting, since the emit runs every dependent node's handler before it
        // returns.
        ++calls;
        Q_EMIT changed();
    }
};

struct QtPeer {
    static constexpr const char* name = "qt";
    using Source = QtSource;
    using Receiver = QtReceiver;
    using Node = QtNode;
    using Connection = QMetaObject::Connection;

    static Connection connect(Source& source, Receiver& receiver)
    {
        return QObject::connect(&source, &QtSource::changed, &receiver, &QtReceiver::handle);
    }

    static void disconnect(Connection& connection) { QObject::disconnect(connection); }
};

}  // namespace

const orvbench::PeerScenarios& orvbench::qtScenarios()
{
    return orvbench::PeerBench<QtPeer>::scenarios();
}

#include "QtPeer.moc"
