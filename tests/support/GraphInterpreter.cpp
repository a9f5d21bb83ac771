// GraphInterpreter.cpp - the graph, its model, the operations and the checks

#include "GraphInterpreter.h"

#include <orv/LazyObject.h>
#include <orv/Notifier.h>
#include <orv/Observable.h>
#include <orv/Observer.h>

#include "NotifierTestAccess.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orvfuzz {

namespace {

using Access = orv::detail::NotifierTestAccess;
constexpr std::size_t kNone = static_cast<std::size_t>(-1);
// These texts are compared in full with what() of the exceptions caught below, so a change of
// wording in the library must be made here too.
const char* const kCycleMessage = "Observable::addObserver: the attachment would close a cycle";
const char* const kDestroyedMessage = "Observable with live observers has been destroyed";
const char* const kUnblockMessage = "Notifier::unblockNotifications: no block in force";
const char* const kNullMessage = "Observable::notifyObservers: null event";
const char* const kSourceMessage =
    "Observable::notifyObservers: event has an incorrect source attribute";

// Aborts instead of throwing: an exception could be caught on its way through the library or by a
// handler below, and the run would go on with a broken graph.
[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "graph invariant broken: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

// Takes a plain literal, so a check that holds builds no string. Checks whose message names ids
// test the condition themselves and call fail().
void require(bool condition, const char* what)
{
    if (!condition)
        fail(what);
}

// Thrown on purpose by a hook; nothing else throws it.
struct InjectedFailure {};

// An event that carries a serial number, to tell postings apart.
struct TaggedEvent : orv::Event {
    TaggedEvent(const orv::Observable& source, std::uint64_t serial)
            : orv::Event(source), tag(serial)
    {}
    // Serials are taken with ++serial and so start at 1, which leaves 0 free to stand for an
    // untagged StateChangedEvent in Expected.
    std::uint64_t tag;
};

enum class Kind : std::uint8_t { Source, Observer, Lazy };

// One event the model expects in an observer's pending list: its source and its tag (0 for
// the source's own StateChangedEvent).
struct Expected {
    std::size_t source;
    std::uint64_t tag;
};

}  // namespace

class SourceNode;
class ObserverNode;
class LazyNode;

// Everything the interpreter knows; the node classes call back into it.
struct GraphInterpreter::State {
    // The model's side of one node. A node's id is its position in records, and a record outlives
    // its node, so ids held by stack frames and local lists stay valid after a destruction.
    // References do not: create() appends to the vector and may move it.
    struct Record {
        Kind kind;
        bool alive = true;
        SourceNode* source = nullptr;
        ObserverNode* observer = nullptr;
        LazyNode* lazy = nullptr;
        const orv::Observable* asObservable = nullptr;  // null for a plain observer
        orv::Observer* asObserver = nullptr;            // null for a plain observable
        const orv::Notifier::Node* node = nullptr;
        std::vector<std::size_t> inputs;   // observables watched, in order of attachment
        std::vector<std::size_t> outputs;  // observers attached, in order of attachment
        std::vector<Expected> pending;     // what the next batch must be
        std::uint32_t sourceDepth = 0;     // the depth set on a plain observable
        bool complain = false;             // observableDestroyed keeps the default (throws)
        bool detachOnDestroyed = false;    // observableDestroyed detaches itself first
        bool upToDate = false;             // a lazy object's result
        std::size_t recomputations = 0;
        std::size_t expectedRecomputations = 0;
        std::size_t told = 0;  // observableDestroyed calls during the current destruction
        int busy = 0;          // hooks of this node on the call stack
        std::size_t livePosition = kNone;
        std::size_t visitStamp = 0;
    };

    // A hook on the call stack: whose, and whether it is an update (the one place where an
    // observer may destroy itself).
    struct Frame {
        std::size_t id;
        bool update;
    };

    // Sums the weights once for pickOp(), which takes a byte modulo this total; the check below
    // keeps that divisor from being zero.
    State(ByteSource& byteSource, const GraphConfig& configuration)
            : bytes(byteSource), config(configuration)
    {
        for (std::uint8_t w : config.weights)
            totalWeight += w;
        require(totalWeight > 0, "no operation has a weight");
    }

    ByteSource& bytes;
    GraphConfig config;
    unsigned totalWeight = 0;
    GraphStats stats;
    std::vector<Record> records;
    std::vector<std::size_t> live;
    // Two maps, because a lazy object is entered in both, once under the address of its Observable
    // part and once under that of its Observer part, and the two addresses can differ.
    std::unordered_map<const orv::Observable*, std::size_t> observableIds;
    std::unordered_map<const orv::Observer*, std::size_t> observerIds;
    std::vector<Frame> hooks;
    // The model's copy of the scheduler's block count. Between operations the two are equal; while
    // a run delivers, the scheduler holds one more, its own.
    int blocks = 0;      // blocks this interpreter holds
    bool quiet = false;  // hooks only record (while finishing)
    bool finished = false;
    std::uint64_t serial = 0;
    std::size_t destroying = kNone;  // the node whose destructor is running
    std::size_t stamp = 0;
    std::size_t sinceCheck = 0;
    // ORV_GRAPH_TRACE=1 in the environment lists every operation on standard error.
    const bool trace = std::getenv("ORV_GRAPH_TRACE") != nullptr;

    // --- Reading the stream ---------------------------------------------------------------

    std::size_t pickIndex(std::size_t count)
    {
        // Two separate statements fix which byte is read first, as the operands of one expression
        // have no set order. Bytes 1 and 44 give 256 + 44 = 300, and with a count of 7 the index
        // 300 % 7 = 6. The count must not be zero.
        const std::size_t high = bytes.next();
        const std::size_t low = bytes.next();
        return ((high << 8) | low) % count;
    }

    GraphOp pickOp()
    {
        // The roll walks down the weights. With weights 4, 4, 3 at the front, a roll of 9 becomes
        // 5, then 1, which is below 3, so operation 2 is chosen. A weight of 0 is never chosen, as
        // no roll is below it.
        unsigned roll = bytes.next() % totalWeight;
        for (std::size_t op = 0; op < kGraphOpCount; ++op) {
            if (roll < config.weights[op])
                return static_cast<GraphOp>(op);
            roll -= config.weights[op];
        }
        return GraphOp::Block;
    }

    // A live node for which `accept` holds, starting at a chosen place; kNone if there is none.
    template <class Accept>
    std::size_t pick(Accept accept)
    {
        // Returns before a byte is read, and keeps a zero count away from the modulo in
        // pickIndex().
        if (live.empty())
            return kNone;
        const std::size_t start = pickIndex(live.size());
        // Goes once round the live set: with four nodes and a start of 3 it looks at positions 3,
        // 0, 1, 2. Nodes that follow a run of refused ones are therefore chosen more often.
        for (std::size_t i = 0; i < live.size(); ++i) {
            const std::size_t id = live[(start + i) % live.size()];
            if (accept(records[id]))
                return id;
        }
        return kNone;
    }

    std::size_t pickObservable()
    {
        // Accepts plain observables and lazy objects; pickObserver() accepts plain observers and
        // lazy objects, so a lazy object can be drawn for either end of a link.
        return pick([](const Record& r) { return r.asObservable != nullptr; });
    }
    std::size_t pickObserver()
    {
        return pick([](const Record& r) { return r.asObserver != nullptr; });
    }
    std::size_t pickKind(Kind kind)
    {
        return pick([kind](const Record& r) { return r.kind == kind; });
    }

    // --- The model ------------------------------------------------------------------------

    static bool contains(const std::vector<std::size_t>& list, std::size_t id)
    {
        return std::find(list.begin(), list.end(), id) != list.end();
    }

    static void erase(std::vector<std::size_t>& list, std::size_t id)
    {
        list.erase(std::remove(list.begin(), list.end(), id), list.end());
    }

    // Must run before a posting that can be delivered at once: with no block in force the
    // observers are served inside the call, and onUpdate() compares the batch with what is pending
    // here.
    void expectPosting(std::size_t source, std::uint64_t tag)
    {
        for (std::size_t o : records[source].outputs)
            records[o].pending.push_back({source, tag});
    }

    // Removes the link from both ends and drops the events of that source still expected by the
    // observer, since a detached source's events must not be delivered. For a pair that is not
    // linked it changes nothing.
    void unlinkModel(std::size_t observable, std::size_t observer)
    {
        erase(records[observable].outputs, observer);
        erase(records[observer].inputs, observable);
        auto& pending = records[observer].pending;
        pending.erase(
            std::remove_if(pending.begin(), pending.end(),
                           [observable](const Expected& e) { return e.source == observable; }),
            pending.end());
    }

    // Would attaching `observer` below `observable` close a cycle? Only a lazy object has
    // observers to walk; a node at least as deep as `observable` cannot lead back to it.
    bool closesCycle(std::size_t observable, std::size_t observer)
    {
        if (observable == observer)
            return true;
        // A plain observer has no outputs, so no path can lead from it back to the observable.
        if (records[observer].kind != Kind::Lazy)
            return false;
        // Depth grows by at least one along each link, so with the observable at depth 3 a path
        // back to it can pass only through nodes of depth 0 to 2.
        const std::uint32_t limit = records[observable].node->depth();
        // A new stamp makes the marks of earlier walks stale at once, without clearing them in
        // every record.
        ++stamp;
        std::vector<std::size_t> stack{observer};
        records[observer].visitStamp = stamp;
        while (!stack.empty()) {
            const std::size_t id = stack.back();
            stack.pop_back();
            for (std::size_t next : records[id].outputs) {
                // Compared before the depth test below: the observable's own depth equals the
                // limit, so that test would skip it and miss the cycle.
                if (next == observable)
                    return true;
                Record& r = records[next];
                if (r.visitStamp == stamp || r.kind != Kind::Lazy || r.node->depth() >= limit)
                    continue;
                r.visitStamp = stamp;
                stack.push_back(next);
            }
        }
        return false;
    }

    std::size_t idOf(const orv::Observable* observable) const
    {
        // Entries are erased when their node is destroyed, so the address of a dead observable
        // gives kNone, which matches no source the model expects.
        const auto it = observableIds.find(observable);
        return it == observableIds.end() ? kNone : it->second;
    }

    // --- Operations -----------------------------------------------------------------------

    void create(Kind kind);
    void destroy(std::size_t id);
    void perform(GraphOp op);
    void expectThrow(const char* message, const std::exception& e, const char* what)
    {
        // Several misuses surface as the same exception type, so the full message is what tells
        // the intended rejection from another error.
        if (std::string(e.what()) != message)
            fail(std::string(what) + ": wrong message \"" + e.what() + "\"");
        ++stats.misuseRejected;
    }

    // --- Hooks ----------------------------------------------------------------------------

    // A hook's chance to act: nothing, an injected throw, or one more operation.
    void act(std::size_t id, bool update, bool mayThrow)
    {
        // Leaves before a byte is read, so a quiet hook uses none of the stream. The limit counts
        // frames already on the stack: with maxHookNesting 2, a hook may act above 0, 1 or 2
        // frames, but not above 3.
        if (quiet || static_cast<int>(hooks.size()) > config.maxHookNesting)
            return;
        // One byte decides among three ranges. With hookThrow 1 and hookAct 3, a roll of 0 throws,
        // 1 to 3 perform an operation, and from 4 up nothing happens.
        const unsigned roll = bytes.next();
        if (roll < config.hookThrow) {
            if (!mayThrow)
                return;
            ++stats.injectedThrows;
            throw InjectedFailure{};
        }
        if (roll >= config.hookThrow + config.hookAct)
            return;
        // Undoes the two steps below even when the nested operation throws. It keeps the id, not a
        // reference to the record, because that operation may create nodes and move the records,
        // or destroy this very node.
        struct Guard {
            State& state;
            std::size_t id;
            ~Guard()
            {
                --state.records[id].busy;
                state.hooks.pop_back();
            }
        };
        hooks.push_back({id, update});
        ++records[id].busy;
        const Guard guard{*this, id};
        // A full operation from inside a hook: it can post, block, attach or destroy while the
        // library is in the middle of a run or a recomputation. What it throws goes on to the
        // library's caller.
        perform(pickOp());
    }

    void onUpdate(std::size_t id, orv::Observer::EventIterator begin,
                  orv::Observer::EventIterator end);
    void afterUpdate(std::size_t id) { act(id, true, true); }
    void onDelayedUpdate(std::size_t id);
    void onDestroyed(std::size_t id, const orv::Observable& observable);

    void checkAll() const;
    void finishAll();
};

// --- The nodes -------------------------------------------------------------------------------

class SourceNode : public orv::Observable {
public:
    using orv::Notifier::Node::setDepth;
    using orv::Observable::notifyObservers;

    // create() takes the addresses it stores and maps from these accessors.
    const orv::Observable& observable() const { return *this; }
    const orv::Notifier::Node& node() const { return *this; }
};

class ObserverNode : public orv::Observer {
public:
    ObserverNode(GraphInterpreter::State& owner, std::size_t ownId) : state(owner), id(ownId) {}

    orv::Observer& observer() { return *this; }
    const orv::Notifier::Node& node() const { return *this; }

protected:
    using orv::Observer::update;

    void update(EventIterator begin, EventIterator end) override
    {
        // Checks the batch and clears the model's pending list before the hook acts, so an
        // injected throw finds the batch already counted as delivered.
        state.onUpdate(id, begin, end);
        state.afterUpdate(id);  // may destroy this object: nothing of it is used afterwards
    }

    void observableDestroyed(const orv::Observable& observable) override
    {
        // Counted, and detached if so flagged, before the complaint below can throw; destroy()
        // relies on the complainer itself having been told once.
        state.onDestroyed(id, observable);
        if (state.records[id].complain)
            orv::Observer::observableDestroyed(observable);
    }

private:
    GraphInterpreter::State& state;
    std::size_t id;
};

class LazyNode : public orv::LazyObject {
public:
    LazyNode(GraphInterpreter::State& owner, std::size_t ownId) : state(owner), id(ownId) {}

    using orv::LazyObject::updateLater;
    using orv::Observable::addObserver;
    using orv::Observable::removeObserver;

    // Makes updateNow() callable from outside; it reaches delayedUpdate() below, and so
    // onDelayedUpdate(), if the object is out of date.
    void refresh() const { updateNow(); }
    const orv::Observable& observable() const { return *this; }
    orv::Observer& observer() { return *this; }
    const orv::Notifier::Node& node() const { return *this; }

protected:
    using orv::LazyObject::update;

    void update(EventIterator begin, EventIterator end) override
    {
        state.onUpdate(id, begin, end);
        // The order matters: the base class queues this object's own event for its observers, the
        // model then expects it, and only after that may the hook act, since it could detach or
        // destroy an observer that holds the event.
        orv::LazyObject::update(begin, end);  // out of date; posts onward (queued only)
        state.expectPosting(id, 0);
        state.afterUpdate(id);  // may destroy this object: nothing of it is used afterwards
    }

    void delayedUpdate() const override { state.onDelayedUpdate(id); }

    // Same order as in ObserverNode: the model is told first, then the default behaviour may throw
    // out of the destructor of the observable.
    void observableDestroyed(const orv::Observable& observable) override
    {
        state.onDestroyed(id, observable);
        if (state.records[id].complain)
            orv::Observer::observableDestroyed(observable);
    }

private:
    GraphInterpreter::State& state;
    std::size_t id;
};

// --- Creating and destroying -----------------------------------------------------------------

void GraphInterpreter::State::create(Kind kind)
{
    // A full graph turns the creation into a no-op that still counts as an operation in step().
    if (live.size() >= config.maxNodes)
        return;
    // The id is handed to the node before its record exists. That works because the node
    // constructors just store it and make no call into the state.
    const std::size_t id = records.size();
    Record r;
    r.kind = kind;
    // A plain observable is never told of a destruction, so no byte is spent on flags for it.
    const std::uint8_t flags = kind == Kind::Source ? std::uint8_t{0} : bytes.next();
    // The low three bits must all be set, one byte value in eight; the next two decide detaching,
    // one in four. A byte of 0x18 gives an observer that detaches quietly, 0x1f one that detaches
    // and then complains.
    r.complain = (flags & 0x7u) == 0x7u;
    r.detachOnDestroyed = (flags & 0x18u) == 0x18u;
    switch (kind) {
    case Kind::Source:
        // The record holds the node by a plain pointer, and destroy() is the one place that
        // deletes it.
        r.source = new SourceNode();
        r.asObservable = &r.source->observable();
        r.node = &r.source->node();
        break;
    case Kind::Observer:
        r.observer = new ObserverNode(*this, id);
        r.asObserver = &r.observer->observer();
        r.node = &r.observer->node();
        break;
    case Kind::Lazy:
        r.lazy = new LazyNode(*this, id);
        r.asObservable = &r.lazy->observable();
        r.asObserver = &r.lazy->observer();
        r.node = &r.lazy->node();
        break;
    }
    // Matches the 0 that sourceDepth starts from, which checkAll() compares for plain observables.
    require(r.node->depth() == 0, "a new node has a depth");
    if (r.asObservable)
        observableIds[r.asObservable] = id;
    if (r.asObserver)
        observerIds[r.asObserver] = id;
    r.livePosition = live.size();
    live.push_back(id);
    records.push_back(std::move(r));
    ++stats.created;
    stats.largestGraph = std::max(stats.largestGraph, live.size());
}

void GraphInterpreter::State::destroy(std::size_t id)
{
    Record& r = records[id];
    // Out of the live set first: nothing picks a node that is going away.
    const std::size_t last = live.back();
    // The last id fills the gap, so removal needs no search or shifting: destroying 5 in {5, 8, 9}
    // leaves {9, 8}. If the node is itself the last, these lines write its own position, which is
    // why kNone is set after them.
    live[r.livePosition] = last;
    records[last].livePosition = r.livePosition;
    live.pop_back();
    r.livePosition = kNone;

    // Who must be told, in order of attachment; the first complainer ends the telling.
    const std::vector<std::size_t> told = r.outputs;
    for (std::size_t o : told)
        records[o].told = 0;
    // While an exception propagates, a complaint is dropped and the telling goes on.
    const bool unwinding = std::uncaught_exceptions() > 0;
    // The outcome is predicted before the delete, while the model still has the links and flags
    // the node had.
    std::size_t complainer = kNone;
    for (std::size_t o : told)
        if (!unwinding && records[o].complain) {
            complainer = o;
            break;
        }

    const Kind kind = r.kind;
    SourceNode* source = r.source;
    ObserverNode* observer = r.observer;
    LazyNode* lazy = r.lazy;
    // onDestroyed() accepts calls only for this id, and onUpdate() and onDelayedUpdate() refuse to
    // serve it, from here until the delete is over.
    destroying = id;
    bool threw = false;
    // A complaint leaves the destructor as an exception. The delete expression still frees the
    // memory in that case, so the node is gone either way and the model below is cleaned up the
    // same.
    try {
        switch (kind) {
        case Kind::Source:
            delete source;
            break;
        case Kind::Observer:
            delete observer;
            break;
        case Kind::Lazy:
            delete lazy;
            break;
        }
    } catch (const std::logic_error& e) {
        if (std::string(e.what()) != kDestroyedMessage)
            fail(std::string("destruction threw \"") + e.what() + "\"");
        threw = true;
    }
    destroying = kNone;

    Record& dead = records[id];
    require(threw == (complainer != kNone),
            "destruction threw exactly when an observer complained");
    bool reached = false;
    // Each observer up to and including the complainer must have been told once, those after it
    // not at all. If 4, 7 and 9 were attached in that order and 7 complains, the counts must be 1,
    // 1 and 0.
    for (std::size_t o : told) {
        const std::size_t expected = reached ? 0 : 1;
        if (records[o].told != expected)
            fail("observer " + std::to_string(o) + " was told " + std::to_string(records[o].told) +
                 " times of the destruction of " + std::to_string(id));
        if (o == complainer)
            reached = true;
    }

    // The model: every link of the node gone, its events dropped everywhere.
    for (std::size_t o : std::vector<std::size_t>(dead.outputs))
        unlinkModel(id, o);
    // Walks a copy, because unlinkModel() erases from the very list being walked.
    for (std::size_t i : std::vector<std::size_t>(dead.inputs))
        unlinkModel(i, id);
    // The allocator may give the same address to a later node, so a stale entry must not remain to
    // name this one.
    if (dead.asObservable)
        observableIds.erase(dead.asObservable);
    if (dead.asObserver)
        observerIds.erase(dead.asObserver);
    // The record stays, without its pointers: when an observer destroyed itself in its own update,
    // the guard in act() still lowers busy through this id.
    dead.alive = false;
    dead.source = nullptr;
    dead.observer = nullptr;
    dead.lazy = nullptr;
    dead.asObservable = nullptr;
    dead.asObserver = nullptr;
    dead.node = nullptr;
    dead.pending.clear();
    // Records accumulate for the whole run, so the memory of a dead node's pending list would
    // otherwise stay with it.
    dead.pending.shrink_to_fit();
    ++stats.destroyed;
}

// --- Operations ------------------------------------------------------------------------------

const char* const kOpNames[kGraphOpCount] = {
    "create-source", "create-observer", "create-lazy",  "attach", "detach",
    "post-default",  "post-tagged",     "update-later", "block",  "unblock",
    "destroy",       "set-depth",       "refresh",      "misuse", "set-flags"};

void GraphInterpreter::State::perform(GraphOp op)
{
    if (trace)
        std::fprintf(stderr, "%*s%s (nodes %zu, blocks %d)\n", static_cast<int>(2 * hooks.size()),
                     "", kOpNames[static_cast<std::size_t>(op)], live.size(), blocks);
    switch (op) {
    case GraphOp::CreateSource:
        create(Kind::Source);
        return;
    case GraphOp::CreateObserver:
        create(Kind::Observer);
        return;
    case GraphOp::CreateLazy:
        create(Kind::Lazy);
        return;

    case GraphOp::Attach: {
        // The two picks are separate statements so that the stream is read in a fixed order and
        // the same bytes repeat the same graph.
        const std::size_t a = pickObservable();
        const std::size_t b = pickObserver();
        if (a == kNone || b == kNone)
            return;
        // Attaching a pair twice must succeed and add nothing, so the model gains no second entry
        // and no cycle is looked for.
        const bool already = contains(records[a].outputs, b);
        // Worked out before the call, from the links and depths as they stand; a successful
        // attachment may change the depths this search relies on.
        const bool cycle = !already && closesCycle(a, b);
        if (trace)
            std::fprintf(stderr, "%*s  %zu -> %zu%s\n", static_cast<int>(2 * hooks.size()), "", a,
                         b, cycle ? " (closes a cycle)" : "");
        try {
            records[a].asObservable->addObserver(*records[b].asObserver);
        } catch (const std::logic_error& e) {
            // A rejection must also leave the graph as it was. The model is not touched on this
            // path, so the next checkAll() would show a link left half made.
            if (!cycle)
                fail("an attachment without a cycle was rejected: " + std::string(e.what()));
            expectThrow(kCycleMessage, e, "cycle rejection");
            ++stats.cyclesRejected;
            return;
        }
        if (cycle)
            fail("an attachment that closes a cycle was accepted");
        if (!already) {
            // Appended at the end of both lists, because checkAll() compares them with the
            // library's position by position.
            records[a].outputs.push_back(b);
            records[b].inputs.push_back(a);
            ++stats.attached;
        }
        return;
    }

    case GraphOp::Detach: {
        const std::size_t b = pickObserver();
        if (b == kNone)
            return;
        std::size_t a;
        // Three draws in four take an actual input, so that detaching mostly does something. For
        // an observer without inputs no byte is read here.
        if (!records[b].inputs.empty() && (bytes.next() & 3u) != 0)
            a = records[b].inputs[bytes.next() % records[b].inputs.size()];
        else
            a = pickObservable();  // often not attached: nothing happens
        if (a == kNone)
            return;
        // For a pair that is not attached, both the call and unlinkModel() must leave things as
        // they are.
        records[a].asObservable->removeObserver(*records[b].asObserver);
        unlinkModel(a, b);
        return;
    }

    case GraphOp::PostDefault: {
        const std::size_t a = pickKind(Kind::Source);
        if (a == kNone)
            return;
        expectPosting(a, 0);
        records[a].source->notifyObservers();
        return;
    }

    case GraphOp::PostTagged: {
        const std::size_t a = pickKind(Kind::Source);
        if (a == kNone)
            return;
        // A fresh serial for each posting lets onUpdate() notice two events of one source that
        // were swapped, lost or repeated.
        const std::uint64_t tag = ++serial;
        auto event = std::make_shared<const TaggedEvent>(*records[a].asObservable, tag);
        expectPosting(a, tag);
        records[a].source->notifyObservers(std::move(event));
        return;
    }

    case GraphOp::UpdateLater: {
        const std::size_t a = pickKind(Kind::Lazy);
        if (a == kNone)
            return;
        // Marked out of date before the call, because without a block the observers are served
        // inside it, and one of their hooks may refresh this object and expect a recomputation.
        records[a].upToDate = false;
        expectPosting(a, 0);
        records[a].lazy->updateLater();
        return;
    }

    case GraphOp::Block:
        // The cap bounds how far blocks can pile up, since nothing is delivered until the last one
        // is released.
        if (blocks >= config.maxBlocks)
            return;
        orv::Notifier::blockNotifications();
        ++blocks;
        return;

    case GraphOp::Unblock: {
        // Inside an update the scheduler's count is 1 here, the run's own block, and a caller must
        // not be able to release that one either.
        if (blocks == 0) {
            // A stray unblock, outside a run or inside an update: rejected, nothing changed.
            const int before = Access::blockCount();
            try {
                orv::Notifier::unblockNotifications();
            } catch (const std::logic_error& e) {
                expectThrow(kUnblockMessage, e, "stray unblock");
                require(Access::blockCount() == before, "a stray unblock changed the count");
                return;
            }
            fail("a stray unblock was accepted");
        }
        // onUpdate() expects the scheduler's count to be blocks + 1. Releasing the last block
        // takes blocks from 1 to 0 while the run holds 1, so the sum fits only if blocks is
        // lowered first.
        --blocks;  // released before the run it may start
        orv::Notifier::unblockNotifications();
        return;
    }

    case GraphOp::Destroy: {
        const std::size_t id = pick([](const Record&) { return true; });
        if (id == kNone)
            return;
        // A node whose hook is on the stack stays, except an observer acting from its own
        // update with nothing else of it further up: it may destroy itself.
        const Record& r = records[id];
        // A positive busy means a frame of this node is on the stack, so hooks.back() exists. A
        // recomputing lazy object has a frame with update false and therefore stays.
        if (r.busy > 0 && !(r.busy == 1 && hooks.back().id == id && hooks.back().update))
            return;
        // Seven draws in eight destroy the node in the ordinary way, where a complaint may leave
        // the destructor.
        if ((bytes.next() & 7u) != 0) {
            destroy(id);
            return;
        }
        // Destroyed by a destructor while an exception propagates: every observer is told,
        // nothing leaves the destructor.
        struct DestroyOnUnwind {
            State& state;
            std::size_t id;
            // A destructor is noexcept by default, so an exception escaping here would end the
            // process. destroy() sees the exception in flight and predicts no complainer, which
            // makes a throw from the delete a broken invariant.
            ~DestroyOnUnwind() { state.destroy(id); }
        };
        try {
            const DestroyOnUnwind destroyer{*this, id};
            // Thrown just to start the unwinding and caught right below, so it is not counted
            // among the injected throws.
            throw InjectedFailure{};
        } catch (const InjectedFailure&) {
        }
        return;
    }

    case GraphOp::SetDepth: {
        const std::size_t a = pickKind(Kind::Source);
        if (a == kNone)
            return;
        // Gives a depth from 0 to maxSourceDepth inclusive. The observers must follow: with a
        // source set to 5, anything attached to it has to report at least 6.
        const std::uint32_t depth = bytes.next() % (config.maxSourceDepth + 1);
        records[a].sourceDepth = depth;
        records[a].source->setDepth(depth);
        return;
    }

    case GraphOp::Refresh: {
        const std::size_t a = pickKind(Kind::Lazy);
        if (a == kNone)
            return;
        // The expected count rises before the call because onDelayedUpdate() compares the two
        // counts during it. For an object that is up to date nothing rises, so a recomputation
        // would be caught there.
        if (!records[a].upToDate) {
            records[a].upToDate = true;  // cleared before the recomputation, as the object does
            ++records[a].expectedRecomputations;
        }
        try {
            records[a].lazy->refresh();
        } catch (const InjectedFailure&) {
            // A recomputation that threw leaves the object out of date, so the next refresh must
            // recompute again. The expected count stays raised, as the attempt was counted on both
            // sides.
            records[a].upToDate = false;
            throw;
        }
        return;
    }

    case GraphOp::Misuse: {
        const std::size_t a = pickKind(Kind::Source);
        if (a == kNone)
            return;
        const int before = Access::blockCount();
        // One bit chooses the misuse: a null event, or an event whose source is not the observable
        // that posts it.
        if (bytes.next() & 1u) {
            try {
                records[a].source->notifyObservers(nullptr);
            } catch (const std::invalid_argument& e) {
                expectThrow(kNullMessage, e, "null event");
                require(Access::blockCount() == before, "a null event changed the count");
                return;
            }
            fail("a null event was accepted");
        }
        const std::size_t other = pickObservable();
        // The pick can land on the same observable, whose event would be valid, so that draw is
        // dropped.
        if (other == kNone || other == a)
            return;
        auto event = std::make_shared<const TaggedEvent>(*records[other].asObservable, ++serial);
        try {
            // No posting is entered in the model, so if the rejected event had reached an
            // observer's queue, checkAll() or the next batch would reveal it.
            records[a].source->notifyObservers(std::move(event));
        } catch (const std::logic_error& e) {
            expectThrow(kSourceMessage, e, "foreign event");
            return;
        }
        fail("an event about another observable was accepted");
    }

    case GraphOp::SetFlags: {
        const std::size_t b = pickObserver();
        if (b == kNone)
            return;
        const std::uint8_t flags = bytes.next();
        // Redraws both flags, each set for one byte value in four, so an observer's behaviour can
        // change while it is attached or has events waiting.
        records[b].complain = (flags & 0x3u) == 0x3u;
        records[b].detachOnDestroyed = (flags & 0xcu) == 0xcu;
        return;
    }
    }
}

// --- Hooks -----------------------------------------------------------------------------------

void GraphInterpreter::State::onUpdate(std::size_t id, orv::Observer::EventIterator begin,
                                       orv::Observer::EventIterator end)
{
    // The reference holds to the end of the function, as nothing here performs an operation; act()
    // runs later, from afterUpdate().
    Record& r = records[id];
    require(r.alive && id != destroying, "a destroyed observer was served");
    require(Access::blockCount() == blocks + 1, "a run holds other than its own block and ours");
    require(!Access::filedNow(*r.asObserver), "an observer is still queued while it is served");
    const std::uint32_t depth = r.node->depth();
    // Runs serve observers by increasing depth. An observer of depth 2 served while one of depth 1
    // waits could read an input that is still to change.
    require(!Access::queuedBelow(depth), "a shallower observer waits while a deeper one is served");
    // Served after its sources: none of its inputs may still have events waiting.
    for (std::size_t input : r.inputs)
        if (records[input].asObserver && !records[input].pending.empty())
            fail("observer " + std::to_string(id) + " served before its input " +
                 std::to_string(input));

    // The batch is exactly what was posted to it since its last one, oldest first.
    std::size_t index = 0;
    for (auto it = begin; it != end; ++it, ++index) {
        if (index >= r.pending.size())
            fail("observer " + std::to_string(id) + " got an event nobody posted to it");
        const Expected& expected = r.pending[index];
        // An observable already destroyed gives kNone here and so fails the comparison, which
        // catches events that outlived their source.
        const std::size_t source = idOf(&it->source());
        if (source != expected.source)
            fail("observer " + std::to_string(id) + " got an event from the wrong source");
        if (!contains(r.inputs, source))
            fail("observer " + std::to_string(id) + " got an event from a detached source");
        // The tag is read back by type: a TaggedEvent gives its serial, a StateChangedEvent gives
        // 0, and another type is refused.
        const auto* tagged = dynamic_cast<const TaggedEvent*>(&*it);
        const std::uint64_t tag = tagged ? tagged->tag : 0;
        if (!tagged && !dynamic_cast<const orv::StateChangedEvent*>(&*it))
            fail("an event of an unknown kind was delivered");
        if (tag != expected.tag)
            fail("observer " + std::to_string(id) + " got its events out of order");
    }
    // The loop has refused surplus events already, so a difference here means the batch was too
    // short.
    if (index != r.pending.size())
        fail("observer " + std::to_string(id) + " lost " +
             std::to_string(r.pending.size() - index) + " events");
    require(index != 0, "an empty batch was delivered");
    ++stats.batches;
    stats.eventsDelivered += index;
    // Cleared before the hook acts: what it posts from now on belongs to the next batch.
    r.pending.clear();
    if (r.kind == Kind::Lazy)
        r.upToDate = false;
}

void GraphInterpreter::State::onDelayedUpdate(std::size_t id)
{
    Record& r = records[id];
    require(r.alive && id != destroying, "a destroyed lazy object recomputed");
    ++r.recomputations;
    ++stats.recomputations;
    // The Refresh operation raised the expected count before calling, so equality means this
    // recomputation was asked for and is the first since then.
    if (r.recomputations != r.expectedRecomputations)
        fail("lazy object " + std::to_string(id) + " recomputed when up to date");
    if (quiet || static_cast<int>(hooks.size()) > config.maxHookNesting)
        return;
    // Re-entering is a no-op: the object counts as up to date while it recomputes.
    if ((bytes.next() & 7u) == 0) {
        const std::size_t before = r.recomputations;
        if (!r.upToDate)
            return;  // a delivery in between made it out of date again: leave it
        // upToDate was set before the recomputation began, so updateNow() must return without
        // entering delayedUpdate() again; the count proves it.
        r.lazy->refresh();
        require(records[id].recomputations == before, "a re-entering refresh recomputed");
    }
    // Passing false for update keeps this object from being destroyed while its recomputation is
    // on the stack. The operation may also move the records, so r is not used after it.
    act(id, false, true);
}

void GraphInterpreter::State::onDestroyed(std::size_t id, const orv::Observable& observable)
{
    require(destroying != kNone && idOf(&observable) == destroying,
            "observableDestroyed names an observable that is not being destroyed");
    Record& r = records[id];
    require(r.alive, "a destroyed observer was told of a destruction");
    // Observers that detached earlier are no longer in outputs, so this catches a call through a
    // link that is gone.
    require(contains(records[destroying].outputs, id),
            "an observer was told of the destruction of an observable it had left");
    ++r.told;
    if (r.detachOnDestroyed) {
        // The observer leaves the list while the library is going through it to tell the others;
        // destroy() then checks that the rest were still told.
        observable.removeObserver(*r.asObserver);
        unlinkModel(destroying, id);
    }
}

// --- Checks ----------------------------------------------------------------------------------

void GraphInterpreter::State::checkAll() const
{
    // Runs between operations, outside a delivery, so the run's own block that onUpdate() adds
    // does not appear here.
    require(Access::blockCount() == blocks, "the block count is not the blocks held");
    require(Access::queueConsistent(), "the first non-empty list is not the first one filled");

    std::size_t queued = 0;
    Access::forEachQueued([&](const orv::Observer* o, std::size_t list, bool linked) {
        require(linked, "a queue list is not doubly linked");
        // An entry without an observer has nothing more to compare than its links.
        if (!o)
            return;
        ++queued;
        const auto it = observerIds.find(o);
        require(it != observerIds.end(), "the queue holds an unknown or destroyed observer");
        const Record& r = records[it->second];
        // An observer's list in the queue is its depth, so a change of depth while it waits must
        // move it to the other list.
        require(Access::filedAt(*o) == list, "an observer is filed under another list");
        require(r.node->depth() == list, "an observer is queued under another depth");
    });

    std::size_t withPending = 0;
    for (std::size_t id : live) {
        const Record& r = records[id];
        require(r.alive, "a destroyed node is in the live set");
        if (r.asObserver) {
            const orv::Observer& o = *r.asObserver;
            // Links: the observer's own list, in order of attachment.
            std::size_t index = 0;
            Access::forEachObservable(o, [&](const orv::Observable* observable) {
                // The position is tested first, so that a longer list in the library is reported
                // instead of read past the end of the model's.
                require(index < r.inputs.size() && idOf(observable) == r.inputs[index],
                        "an observer's observables differ from the model");
                ++index;
            });
            require(index == r.inputs.size(), "an observer lost an observable");

            // Depth: one more than the deepest input.
            std::uint32_t depth = 0;
            // Inputs at depths 0 and 4 give 5, and an observer without inputs gives 0, so a
            // detachment must lower the depth again.
            for (std::size_t input : r.inputs)
                depth = std::max(depth, records[input].node->depth() + 1);
            if (r.node->depth() != depth)
                fail("observer " + std::to_string(id) + " has depth " +
                     std::to_string(r.node->depth()) + ", its inputs give " +
                     std::to_string(depth));

            // Pending events: exactly the model's, and queued exactly when there are some.
            const auto& pending = Access::pendingEvents(o);
            require(pending.size() == r.pending.size(), "pending events differ from the model");
            for (std::size_t i = 0; i < pending.size(); ++i) {
                require(idOf(&pending[i]->source()) == r.pending[i].source,
                        "a pending event has the wrong source");
                const auto* tagged = dynamic_cast<const TaggedEvent*>(pending[i].get());
                require((tagged ? tagged->tag : 0) == r.pending[i].tag,
                        "pending events are out of order");
            }
            // Holds in both directions: a queued observer without events would get an empty batch,
            // and one with events outside the queue would never be served.
            require(Access::isFiled(o) == !pending.empty(),
                    "an observer is not queued exactly when it has pending events");
            if (!pending.empty())
                ++withPending;
        }
        if (r.asObservable) {
            std::size_t index = 0;
            Access::forEachObserver(*r.asObservable, [&](const orv::Observer* observer) {
                const auto it = observerIds.find(observer);
                require(index < r.outputs.size() && it != observerIds.end() &&
                            it->second == r.outputs[index],
                        "an observable's observers differ from the model");
                ++index;
            });
            require(index == r.outputs.size(), "an observable lost an observer");
            require(Access::slotsMirrored(*r.asObservable),
                    "an observer does not mirror its slot in an observable");
        }
        // A plain observable has no inputs to derive a depth from, so it must keep the last value
        // set, or 0.
        if (r.kind == Kind::Source && r.node->depth() != r.sourceDepth)
            fail("a plain observable lost the depth set on it");
        if (r.kind == Kind::Lazy && r.recomputations != r.expectedRecomputations)
            fail("a lazy object recomputed other than asked");
    }
    // Each live observer with events was seen to be queued; equal totals then show that the queue
    // holds no others and none twice.
    require(queued == withPending, "the queue holds other than the observers with events");
}

void GraphInterpreter::State::finishAll()
{
    // Lets finish() be called before the destructor, which calls this again.
    if (finished)
        return;
    finished = true;
    // From here the hooks check and count but neither throw nor act, so the deliveries below can
    // drain the queue and create no new work of their own.
    quiet = true;
    while (blocks > 0) {
        // Lowered before the call for the same reason as in the Unblock operation: the last
        // release starts a run that checks the count.
        --blocks;
        orv::Notifier::unblockNotifications();
    }
    // Observers left queued by an update that threw wait for the next run.
    while (!Access::queueEmpty()) {
        // Releasing this short block starts the run that serves them, without posting an event the
        // model would have to expect.
        orv::Notifier::blockNotifications();
        orv::Notifier::unblockNotifications();
    }
    // The last look at the whole graph while its links still exist.
    checkAll();
    // With no complainer left, each destruction below has to tell every observer still attached.
    for (std::size_t id : live)
        records[id].complain = false;
    // Taking the last node each time suits a list that destroy() shortens on every call; a range
    // loop over it would be invalidated.
    while (!live.empty())
        destroy(live.back());
    // The scheduler outlives this interpreter, and the next one refuses to start unless it is
    // idle.
    require(Access::blockCount() == 0, "the scheduler is left blocked");
    require(Access::queueEmpty() && Access::queueConsistent(), "the scheduler is left non-empty");
}

// --- The interpreter -------------------------------------------------------------------------

GraphInterpreter::GraphInterpreter(ByteSource& source, const GraphConfig& config)
        : state(std::make_unique<State>(source, config))
{
    // The model starts empty with no blocks held, so a block or a queued observer from earlier use
    // would look like a broken invariant later on.
    require(Access::blockCount() == 0 && Access::queueEmpty(),
            "the scheduler is not idle at the start");
}

GraphInterpreter::~GraphInterpreter()
{
    // Destroys the nodes that are still alive, as the records hold plain pointers that free
    // nothing by themselves.
    state->finishAll();
}

bool GraphInterpreter::step()
{
    if (state->bytes.exhausted())
        return false;
    try {
        state->perform(state->pickOp());
    } catch (const InjectedFailure&) {
        // An update or a recomputation threw on purpose: the run stopped, the rest waits.
    }
    // An operation that ended in an injected throw or found no suitable node is counted too, so
    // run(1000) on a stream that lasts gives 1000 operations.
    ++state->stats.operations;
    // With checkEvery at 1000 the whole graph is compared after operations 1000, 2000 and so on.
    // The check visits every live node and link, which is costly on a large graph.
    if (++state->sinceCheck >= state->config.checkEvery) {
        state->sinceCheck = 0;
        state->checkAll();
    }
    return true;
}

void GraphInterpreter::run(std::size_t limit)
{
    // Ends at the limit or when step() finds the stream exhausted, whichever comes first. The
    // nodes stay alive, so a further run() continues on the same graph.
    for (std::size_t i = 0; i < limit && step(); ++i) {
    }
}

void GraphInterpreter::check() const
{
    state->checkAll();
}

void GraphInterpreter::finish()
{
    state->finishAll();
}

std::size_t GraphInterpreter::liveNodes() const
{
    return state->live.size();
}

const GraphStats& GraphInterpreter::stats() const
{
    // Refers to the live counters: finish() still raises the destroyed count, so a caller that
    // wants the figures without the teardown copies them first.
    return state->stats;
}

}  // namespace orvfuzz
