// Random graphs of observables, observers and lazy objects under random attach, detach, post,
// block, unblock, depth changes, failing updates and destruction, checked against a model of
// the links and of every observer's pending events after each step. Reproducible from its
// seed: a failure names it, and ORV_NOTIFY_SEED=<seed> runs that seed alone.

#include <orv/LazyObject.h>
#include <orv/Notifier.h>
#include <orv/Observable.h>
#include <orv/Observer.h>

#include "NotifyTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using notifytest::Access;
using orv::Notifier;

// A type of its own lets deliver() swallow just the failures arranged by act(). It is no
// std::logic_error, so it cannot be mistaken for a rejected cycle either.
struct PlannedFailure : std::runtime_error {
    PlannedFailure() : std::runtime_error("planned failure") {}
};

struct World;

// The test's handle on a participant, beside its library classes.
class Participant {
public:
    Participant(World& w, int nodeId) : world(w), id(nodeId) {}
    // The classes below also derive from library classes whose destructors may throw. Their
    // implicit destructors may then throw too, and could not override this one if it were
    // noexcept.
    virtual ~Participant() noexcept(false) = default;
    virtual const orv::Observable* observable() const = 0;  // null for a plain observer
    virtual orv::Observer* observer() = 0;                  // null for a plain observable
    virtual std::uint32_t nodeDepth() const = 0;

    World& world;
    const int id;
};

// The model: what the library must show after every step.
struct World {
    // A node's id is its index here and in the vectors below. Ids are not reused: a destroyed node
    // leaves a null entry, so later ids stay valid.
    std::vector<std::unique_ptr<Participant>> nodes;  // by id; null once destroyed
    // Entries are not erased on destruction. If a new object gets an old address, create()
    // overwrites the entry with the new id.
    std::map<const orv::Observable*, int> idOf;
    std::vector<std::vector<int>> observersOf;    // by observable id, in attachment order
    std::vector<std::vector<int>> observablesOf;  // by observer id, in attachment order
    std::vector<std::vector<int>> pending;        // by observer id: the sources, oldest first
    // A plain observable has nothing above it to derive a depth from, so the value last set must
    // be remembered for expectedDepth().
    std::vector<std::uint32_t> sourceDepth;       // the depth set on a plain observable
    std::vector<std::pair<int, int>> serves;      // (observer id, step) in serving order
    int blockCount = 0;
    int step = 0;
    // Collected as text rather than asserted on the spot, because served() runs deep inside
    // library calls. run() looks at the list after each step and stops there.
    std::vector<std::string> failures;

    // Adds one entry per observer and posting, without merging: posting twice from source 3 leaves
    // 3, 3 in each of its observers' lists.
    void post(int source)
    {
        for (int o : observersOf[static_cast<std::size_t>(source)])
            pending[static_cast<std::size_t>(o)].push_back(source);
    }

    // Called from inside an update. Compares the whole batch with the model, both contents and
    // order, then empties the model's list, so a batch counts as delivered even if the update
    // throws afterwards.
    void served(int id, orv::Observer::EventIterator begin, orv::Observer::EventIterator end)
    {
        std::vector<int> sources;
        for (auto it = begin; it != end; ++it)
            sources.push_back(idOf.at(&it->source()));
        auto& expected = pending[static_cast<std::size_t>(id)];
        if (sources != expected)
            failures.push_back("node " + std::to_string(id) + " got another batch than posted");
        expected.clear();
        serves.emplace_back(id, step);
    }

    void detach(int observable, int observer)
    {
        auto& list = observersOf[static_cast<std::size_t>(observable)];
        // The link must exist: std::find would otherwise give end(), which erase() may not be
        // passed. Callers take both ids from the model's own lists.
        list.erase(std::find(list.begin(), list.end(), observer));
        auto& back = observablesOf[static_cast<std::size_t>(observer)];
        back.erase(std::find(back.begin(), back.end(), observable));
        auto& events = pending[static_cast<std::size_t>(observer)];
        // Events of this source go and the others keep their order: with 3, 5, 3 pending,
        // detaching 3 leaves 5.
        events.erase(std::remove(events.begin(), events.end(), observable), events.end());
    }

    // Depth-first search along the observer links. A node reaches itself, so attaching a lazy
    // object to itself counts as a cycle. The search ends because the model only ever records
    // links that close no cycle.
    bool reaches(int from, int to) const
    {
        if (from == to)
            return true;
        for (int next : observersOf[static_cast<std::size_t>(from)])
            if (reaches(next, to))
                return true;
        return false;
    }
};

class RSource : public Participant, public orv::Observable {
public:
    using orv::Notifier::Node::setDepth;
    using Participant::Participant;
    const orv::Observable* observable() const override { return this; }
    orv::Observer* observer() override { return nullptr; }
    std::uint32_t nodeDepth() const override { return depth(); }
    void post() const { notifyObservers(); }
};

class RObserver : public Participant, public orv::Observer {
public:
    using Participant::Participant;
    const orv::Observable* observable() const override { return nullptr; }
    orv::Observer* observer() override { return this; }
    std::uint32_t nodeDepth() const override { return depth(); }
    bool failNext = false;

protected:
    using orv::Observer::update;
    void update(EventIterator begin, EventIterator end) override
    {
        // Told to the model before the throw below, since the library has already taken these
        // events out of the pending list.
        world.served(id, begin, end);
        if (failNext) {
            // Cleared before throwing, so one request makes one failure and the observer works
            // again in the next run.
            failNext = false;
            throw PlannedFailure();
        }
    }
    // destroy() may take an observable while this observer is still attached, so its destruction
    // is accepted without complaint.
    void observableDestroyed(const orv::Observable&) override {}
};

// Both ends at once: it can observe and be observed, which lets chains grow longer than one link
// and makes cycles possible.
class RLazy : public Participant, public orv::LazyObject {
public:
    using orv::LazyObject::updateLater;
    using Participant::Participant;
    const orv::Observable* observable() const override { return this; }
    orv::Observer* observer() override { return this; }
    std::uint32_t nodeDepth() const override { return depth(); }

protected:
    using orv::LazyObject::update;
    void update(EventIterator begin, EventIterator end) override
    {
        world.served(id, begin, end);
        // The base update below passes the change on to this object's own observers. The model has
        // to expect those events first, or their batches would not match.
        world.post(id);
        orv::LazyObject::update(begin, end);
    }
    void observableDestroyed(const orv::Observable&) override {}
};

// Applies each random action to the library and to the model, then compares the two. Within an
// action, the model is updated first wherever the library call may deliver, because served()
// compares against it during that call.
class Driver {
public:
    explicit Driver(std::uint32_t seed) : random(seed) {}

    void run(int steps, std::size_t maxNodes)
    {
        for (int i = 0; i < 8; ++i)
            create();
        // The loop counts in world.step itself, so that served() and fail() can name the current
        // step.
        for (world.step = 1; world.step <= steps; ++world.step) {
            act(maxNodes);
            check();
            if (!world.failures.empty())
                return;
        }
        // Lifts the remaining blocks so that waiting events are delivered; the flush that follows
        // picks up what a planned failure may have left behind.
        while (world.blockCount > 0)
            unblock();
        ++world.step;
        flush();
        check();
        std::vector<int> order = liveIds();
        // A random order makes observers die before their observables in some runs and after them
        // in others, with events possibly still waiting.
        std::shuffle(order.begin(), order.end(), random);
        for (int id : order)
            destroy(id);
        EXPECT_TRUE(Access::queueEmpty());
    }

    World world;

private:
    // Returns 0 to n - 1 and needs n of at least 1, which callers ensure by testing for empty
    // lists. Adding, removing or reordering calls changes what every seed does.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }

    std::vector<int> liveIds() const
    {
        std::vector<int> ids;
        for (const auto& node : world.nodes)
            if (node)
                ids.push_back(node->id);
        return ids;
    }

    // A live node that is an observable (wantObservable) or an observer; -1 if none.
    int pickNode(bool wantObservable)
    {
        std::vector<int> ids;
        for (const auto& node : world.nodes)
            if (node &&
                (wantObservable ? node->observable() != nullptr : node->observer() != nullptr))
                ids.push_back(node->id);
        // A lazy object is in the list for either kind, so two calls in a row may return the same
        // node.
        return ids.empty() ? -1 : ids[static_cast<std::size_t>(pick(static_cast<int>(ids.size())))];
    }

    Participant& node(int id) { return *world.nodes[static_cast<std::size_t>(id)]; }

    void create()
    {
        const int id = static_cast<int>(world.nodes.size());
        const int kind = pick(3);
        std::unique_ptr<Participant> made;
        if (kind == 0)
            made = std::make_unique<RSource>(world, id);
        else if (kind == 1)
            made = std::make_unique<RObserver>(world, id);
        else
            made = std::make_unique<RLazy>(world, id);
        // Has to come before the move below, which leaves `made` null. Plain observers get no
        // entry, as the map is keyed by observable.
        if (made->observable())
            world.idOf[made->observable()] = id;
        world.nodes.push_back(std::move(made));
        world.observersOf.emplace_back();
        world.observablesOf.emplace_back();
        world.pending.emplace_back();
        world.sourceDepth.push_back(0);
    }

    void destroy(int id)
    {
        auto& links = world.observablesOf[static_cast<std::size_t>(id)];
        // detach() erases from the very list tested here, so the loop takes the front until none
        // is left instead of iterating over it.
        while (!links.empty())
            world.detach(links.front(), id);
        auto& dependents = world.observersOf[static_cast<std::size_t>(id)];
        // Each detach also removes this node's events from the dependent's pending list, as the
        // library must do when the object dies.
        while (!dependents.empty())
            world.detach(id, dependents.front());
        world.pending[static_cast<std::size_t>(id)].clear();
        // Only the entry is emptied, not erased, so the ids of the other nodes still match their
        // indices.
        world.nodes[static_cast<std::size_t>(id)].reset();
    }

    // A posting or an unblock that may start a run; a planned failure stops it.
    template <class Call>
    void deliver(Call call)
    {
        try {
            call();
        } catch (const PlannedFailure&) {
        }
    }

    void unblock()
    {
        // Lowered before the call because the block is lifted even when the run it starts ends in
        // a planned failure.
        --world.blockCount;
        deliver([] { Notifier::unblockNotifications(); });
    }

    // Serves whatever a failed run left queued.
    void flush()
    {
        // A block and unblock pair starts a run only if no other block is held. With two blocks in
        // force the count goes 2, 3, 2 and nothing is delivered. The model's count needs no change
        // in either case.
        Notifier::blockNotifications();
        deliver([] { Notifier::unblockNotifications(); });
    }

    void act(std::size_t maxNodes)
    {
        // Out of 100 draws: 8 create, 22 attach, 12 detach, 28 post, 6 block, 7 unblock, 4 set a
        // depth, 4 plan a failure, 5 destroy and 4 flush. An action that finds no fitting node
        // does nothing, but still counts as a step.
        const int op = pick(100);
        if (op < 8) {
            if (liveIds().size() < maxNodes)
                create();
        } else if (op < 30) {
            const int observable = pickNode(true);
            const int observer = pickNode(false);
            if (observable < 0 || observer < 0)
                return;
            // The new link leads from observable to observer, so it closes a cycle exactly if the
            // observer already reaches the observable.
            const bool cycle = world.reaches(observer, observable);
            const auto& already = world.observersOf[static_cast<std::size_t>(observable)];
            try {
                node(observable).observable()->addObserver(*node(observer).observer());
                if (cycle)
                    world.failures.push_back("a cycle was accepted");
                // Attaching the same pair again must be accepted and change nothing, so the model
                // adds the link only if it is new.
                if (std::find(already.begin(), already.end(), observer) == already.end()) {
                    world.observersOf[static_cast<std::size_t>(observable)].push_back(observer);
                    world.observablesOf[static_cast<std::size_t>(observer)].push_back(observable);
                }
            } catch (const std::logic_error&) {
                if (!cycle)
                    world.failures.push_back("an attachment was rejected as a cycle");
            }
        } else if (op < 42) {
            const int observer = pickNode(false);
            if (observer < 0 || world.observablesOf[static_cast<std::size_t>(observer)].empty())
                return;
            const auto& links = world.observablesOf[static_cast<std::size_t>(observer)];
            // Copied by value, since detach() below erases from the list it was read from.
            const int observable =
                links[static_cast<std::size_t>(pick(static_cast<int>(links.size())))];
            node(observable).observable()->removeObserver(*node(observer).observer());
            world.detach(observable, observer);
        } else if (op < 70) {
            const int source = pickNode(true);
            if (source < 0)
                return;
            // Outside a block, the call below delivers before it returns, and served() would then
            // find the events missing from the model.
            world.post(source);
            if (auto* plain = dynamic_cast<RSource*>(&node(source)))
                deliver([plain] { plain->post(); });
            else
                deliver([this, source] { dynamic_cast<RLazy&>(node(source)).updateLater(); });
        } else if (op < 76) {
            ++world.blockCount;
            Notifier::blockNotifications();
        } else if (op < 83) {
            if (world.blockCount > 0) {
                unblock();
            } else {
                // An unblock without a block must throw, and check() then confirms that the count
                // is still 0.
                EXPECT_THROW(Notifier::unblockNotifications(), std::logic_error);
            }
        } else if (op < 87) {
            const int source = pickNode(true);
            if (source >= 0)
                if (auto* plain = dynamic_cast<RSource*>(&node(source))) {
                    // Depths 0 to 5. The change has to pass down through every chain below the
                    // source, which expectedDepth() verifies node by node.
                    const auto depth = static_cast<std::uint32_t>(pick(6));
                    plain->setDepth(depth);
                    world.sourceDepth[static_cast<std::size_t>(source)] = depth;
                }
        } else if (op < 91) {
            const int observer = pickNode(false);
            if (observer >= 0)
                if (auto* plain = dynamic_cast<RObserver*>(&node(observer)))
                    plain->failNext = true;
        } else if (op < 96) {
            const std::vector<int> ids = liveIds();
            if (!ids.empty())
                destroy(ids[static_cast<std::size_t>(pick(static_cast<int>(ids.size())))]);
        } else {
            flush();
        }
    }

    // One more than the deepest observable: depths 2 and 5 above give 6, and no observable gives
    // 0. It relies on the library's depth of the nodes above, but check() tests those in the same
    // pass, so an error shows at the node where it starts.
    std::uint32_t expectedDepth(int id) const
    {
        const Participant& n = *world.nodes[static_cast<std::size_t>(id)];
        if (dynamic_cast<const RSource*>(&n))
            return world.sourceDepth[static_cast<std::size_t>(id)];
        std::uint32_t depth = 0;
        for (int above : world.observablesOf[static_cast<std::size_t>(id)])
            depth = std::max(depth, world.nodes[static_cast<std::size_t>(above)]->nodeDepth() + 1);
        return depth;
    }

    void fail(int id, const std::string& what)
    {
        world.failures.push_back("step " + std::to_string(world.step) + ", node " +
                                 std::to_string(id) + ": " + what);
    }

    void check()
    {
        EXPECT_EQ(Access::blockCount(), world.blockCount);
        if (!Access::queueConsistent())
            world.failures.push_back("queue index inconsistent");
        for (const auto& held : world.nodes) {
            if (!held)
                continue;
            const int id = held->id;
            const auto index = static_cast<std::size_t>(id);
            if (held->nodeDepth() != expectedDepth(id))
                fail(id, "depth " + std::to_string(held->nodeDepth()));
            if (const orv::Observable* observable = held->observable()) {
                std::vector<int> ids;
                for (const orv::Observer* o : Access::observersOf(*observable))
                    ids.push_back(idOf(o));
                // Compared as sequences, not as sets: the order of attachment is part of what the
                // library must keep.
                if (ids != world.observersOf[index] || !Access::slotsMirrored(*observable))
                    fail(id, "observers differ");
            }
            if (const orv::Observer* observer = held->observer()) {
                std::vector<int> ids;
                for (const orv::Observable* o : Access::observablesOf(*observer))
                    ids.push_back(world.idOf.at(o));
                if (ids != world.observablesOf[index])
                    fail(id, "observables differ");
                const bool hasPending = Access::pendingCount(*observer) != 0;
                if (Access::pendingCount(*observer) != world.pending[index].size())
                    fail(id, "pending events differ");
                // An observer is in the queue exactly while it has events waiting. An entry
                // without events would give an empty update, and events without an entry would
                // never be delivered.
                if (Access::isFiled(*observer) != hasPending ||
                    (hasPending && !Access::isQueued(*observer)))
                    fail(id, "queued without pending events, or the other way round");
            }
        }
        // Within the run of this step, an observer comes after every source served in it.
        std::map<int, std::size_t> lastServe;
        std::map<int, int> timesServed;
        for (std::size_t i = 0; i < world.serves.size(); ++i) {
            // Keeps the last position at which each node was served, as later ones overwrite
            // earlier ones.
            lastServe[world.serves[i].first] = i;
            ++timesServed[world.serves[i].first];
        }
        for (std::size_t i = 0; i < world.serves.size(); ++i) {
            const int id = world.serves[i].first;
            // Sources come before their dependents, so when an observer's turn comes all its
            // events of the run are there and one update is enough.
            if (timesServed[id] > 1)
                fail(id, "served twice in one run");
            if (!world.nodes[static_cast<std::size_t>(id)])
                continue;
            for (int above : world.observablesOf[static_cast<std::size_t>(id)]) {
                auto it = lastServe.find(above);
                // If 7 observes 3, the order 3, 7 passes: position 0 is not above 1. The order 7,
                // 3 fails, because 3 at position 1 comes after 7 at position 0. Plain observables
                // are never served, so they are not found here.
                if (it != lastServe.end() && it->second > i)
                    fail(id, "served before its source " + std::to_string(above));
            }
        }
        // Each step is judged by itself; entries kept from an earlier step would look like a
        // second serving.
        world.serves.clear();
    }

    int idOf(const orv::Observer* observer) const
    {
        for (const auto& held : world.nodes)
            if (held && held->observer() == observer)
                return held->id;
        // No node has the id -1, so an unknown observer makes the comparison in check() fail
        // instead of passing unseen.
        return -1;
    }

    std::mt19937 random;
};

void runSeeds(std::uint32_t firstSeed, int seeds, int steps, std::size_t maxNodes)
{
    std::vector<std::uint32_t> list;
    // The variable replaces the whole list of seeds. The steps and node limit stay those of the
    // calling test, so a seed has to be rerun in the program that reported it.
    if (const char* fixed = std::getenv("ORV_NOTIFY_SEED"))
        list.push_back(static_cast<std::uint32_t>(std::strtoul(fixed, nullptr, 10)));
    else
        for (int i = 0; i < seeds; ++i)
            list.push_back(firstSeed + static_cast<std::uint32_t>(i));
    for (std::uint32_t seed : list) {
        SCOPED_TRACE("seed " + std::to_string(seed) + " (rerun with ORV_NOTIFY_SEED)");
        Driver driver(seed);
        driver.run(steps, maxNodes);
        for (const std::string& failure : driver.world.failures)
            ADD_FAILURE() << failure;
        // Stops at the first failing seed, because its run ended early and may have left blocks in
        // the shared scheduler that would upset the next.
        if (!driver.world.failures.empty())
            return;
    }
}

// The same source builds a second program with the long runs, labelled slow.
#ifndef ORV_NOTIFY_LONG_RUNS
TEST(RandomGraphTest, KeepsLinksQueueDepthsAndServingOrderConsistent)
{
    // Seeds 1 to 100 with up to 500 steps each, so 50,000 steps at most, on no more than 24 live
    // nodes.
    runSeeds(1, 100, 500, 24);
}
#else
TEST(RandomGraphTest, LongRunsOnLargerGraphs)
{
    // Seeds 1000 to 1019, apart from those of the short run, with up to 5,000 steps each: 100,000
    // in all, on as many as 80 live nodes.
    runSeeds(1000, 20, 5000, 80);
}
#endif

}  // namespace
