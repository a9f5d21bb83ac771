// AllocGraph.h - small observation graphs for the allocation-failure tests, and their checks
//
// A Graph is built from a list of node descriptions (sources, recording observers, lazy
// objects, each with its inputs) and owns its nodes. Every node records the batches it is
// served, in room reserved beforehand, so that recording never allocates while a failure is
// armed; every node accepts the destruction of its observables. The checks read the graph
// through the tests' access class and report through GoogleTest.

#ifndef ORV_TESTS_ALLOC_ALLOCGRAPH_H
#define ORV_TESTS_ALLOC_ALLOCGRAPH_H

#include <orv/LazyObject.h>
#include <orv/Notifier.h>
#include <orv/Observable.h>
#include <orv/Observer.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace alloctest {

class Graph;

enum class Kind { Source, Recorder, Lazy };

struct NodeLayout {
    Kind kind;
    std::vector<std::size_t> inputs;  // indices of earlier nodes, attached in this order
};

/// What every node of a Graph records.
class TestNode {
public:
    TestNode() = default;
    TestNode(const TestNode&) = delete;
    TestNode& operator=(const TestNode&) = delete;
    virtual ~TestNode() noexcept(false);

    virtual const orv::Observable* observable() const = 0;  // null for a recorder
    virtual orv::Observer* observer() = 0;                  // null for a source
    const orv::Observer* observer() const { return const_cast<TestNode*>(this)->observer(); }
    virtual std::uint32_t depthNow() const = 0;
    virtual bool isLazy() const { return false; }

    Graph* graph = nullptr;
    std::size_t index = 0;
    std::size_t served = 0;                           // batches
    std::vector<const orv::Observable*> sourcesSeen;  // of every event served, in order
    std::size_t destructionsAccepted = 0;
    std::function<void()> onUpdate;  // runs inside the update (not for a source)

protected:
    void record(orv::Observer::EventIterator begin, orv::Observer::EventIterator end);
};

class SourceNode final : public TestNode, public orv::Observable {
public:
    const orv::Observable* observable() const override { return this; }
    orv::Observer* observer() override { return nullptr; }
    std::uint32_t depthNow() const override { return depth(); }
    void post() const { notifyObservers(); }
    using orv::Notifier::Node::setDepth;
};

class RecorderNode final : public TestNode, public orv::Observer {
public:
    const orv::Observable* observable() const override { return nullptr; }
    orv::Observer* observer() override { return this; }
    std::uint32_t depthNow() const override { return depth(); }

protected:
    using orv::Observer::update;
    void update(EventIterator begin, EventIterator end) override;
    void observableDestroyed(const orv::Observable&) override { ++destructionsAccepted; }
};

/// A lazy object; with `computes` set, its value is its inputs' values joined with the graph's
/// generation, made anew (and so allocated) in every recomputation.
class LazyNode final : public TestNode, public orv::LazyObject {
public:
    const orv::Observable* observable() const override { return this; }
    orv::Observer* observer() override { return this; }
    std::uint32_t depthNow() const override { return depth(); }
    bool isLazy() const override { return true; }

    /// Brings the object up to date; true when that recomputed it.
    bool refresh() const;
    const std::string& value() const;

    mutable int recomputations = 0;
    bool computes = false;
    std::vector<const LazyNode*> valueInputs;  // for `computes`
    mutable std::string computed;

protected:
    using orv::LazyObject::update;
    void update(EventIterator begin, EventIterator end) override;
    void delayedUpdate() const override;
    void observableDestroyed(const orv::Observable&) override { ++destructionsAccepted; }
};

/// A graph that owns its nodes; what is left of it is destroyed with it, deepest first.
class Graph {
public:
    explicit Graph(const std::vector<NodeLayout>& layouts);
    ~Graph() noexcept(false);
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;

    std::size_t add(const NodeLayout& layout);
    void link(std::size_t observable, std::size_t observer);
    void unlink(std::size_t observable, std::size_t observer);
    /// Destroys node `i` with a plain delete, which lets an exception of its destructor out.
    void destroy(std::size_t i);
    /// Hands node `i` over to the caller.
    TestNode* release(std::size_t i);

    TestNode* node(std::size_t i) const { return nodes.at(i); }
    SourceNode& source(std::size_t i) const;
    LazyNode& lazy(std::size_t i) const;
    std::size_t size() const { return nodes.size(); }
    /// The index of the live node that is this observable or observer; size() if none.
    std::size_t indexOf(const void* part) const;

    /// Every lazy object up to date, shallowest first.
    void refreshAll();
    /// Forgets what the nodes have recorded.
    void clearRecords();

    /// Whether `observer` is one of the graph's nodes, or one of the `foreign` observers
    /// (attached by a case, not owned here: the checks leave them out).
    bool isForeign(const orv::Observer* observer) const;

    std::vector<TestNode*> nodes;      // null where destroyed
    std::vector<const TestNode*> log;  // the nodes served, in order
    std::vector<const orv::Observer*> foreign;
    int generation = 0;  // part of every computed value: a stale one shows
};

/// The shapes every graph case runs on, by name.
struct Shape {
    std::string name;
    std::vector<NodeLayout> layouts;
    std::size_t root;  // the source whose posting reaches the most
};
std::vector<Shape> shapes();

/// The links, depths and pending counts of the whole graph, by node index.
struct Snapshot {
    std::vector<std::vector<std::size_t>> inputs;   // each observer's observables, in order
    std::vector<std::vector<std::size_t>> outputs;  // each observable's observers, in order
    std::vector<std::uint32_t> depths;
    std::vector<std::size_t> pending;
    std::vector<bool> alive;
    int blocks = 0;
    bool operator==(const Snapshot& other) const;
};
Snapshot snapshot(const Graph& graph);
std::string describe(const Snapshot& snapshot);

/// Links mirrored on both sides and only between live nodes, every depth one more than the
/// deepest input (0 with none), every observer queued exactly when it has pending events,
/// each pending event from one of its observables, the queue's lists consistent.
void expectConsistent(const Graph& graph);

/// Delivers whatever is still queued, as the next run would.
void drain();

/// For every observable that posted (the sources in `posted`, every lazy object served):
/// either all of its observers got its event (served or pending) or none did, and none got it
/// twice. A lazy object that got an event is out of date, and so is every lazy dependent of an
/// out-of-date lazy object that did not get its event. Meant after drain().
void expectPostingsAllOrNone(Graph& graph, const std::vector<std::size_t>& posted);

/// With nothing blocked and everything drained and up to date, one posting of `source`
/// serves each node downstream of it exactly once, in order of depth, and nothing else.
void expectFreshPostingServedOnce(Graph& graph, std::size_t source);

}  // namespace alloctest

#endif  // ORV_TESTS_ALLOC_ALLOCGRAPH_H
