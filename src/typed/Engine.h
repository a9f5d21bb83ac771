// Engine.h - the engine of typed values: marks, the queue of what is observed, the walk that
// brings values up to date, the runs of functions and their inputs
//
// One engine per process, inside the library. A change marks what depends on it: the nodes
// that read the changed one are dirty, those further down may have changed ("check"). The
// nodes that something observes (effects, and values with observers of other kinds) wait in a
// queue by depth, which the scheduler serves together with its own observers, shallowest
// first. Serving one brings it up to date: the inputs that may have changed are brought up to
// date first, in the order read, and a function runs only when an input it read has changed,
// so a value that comes out the same stops the wave below it.

#ifndef ORV_SRC_TYPED_ENGINE_H
#define ORV_SRC_TYPED_ENGINE_H

#include <orv/Notifier.h>
#include <orv/Observable.h>
#include <orv/TypedNode.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace orv::detail {

// The stand-in that observers of other kinds are attached to: an observable that posts when
// its node has changed.
class TypedBridge final : public Observable {
public:
    explicit TypedBridge(TypedNode& owner) noexcept : node(&owner) {}
    using Observable::notifyObservers;

    bool observed() const noexcept { return hasObservers(); }
    // Observers of the node are deeper than it.
    void placeAt(std::uint32_t depth) { setDepth(depth); }

    TypedNode* node;
};

// What reads a node, when more than one node does (or it has observers of other kinds): the
// links to the nodes whose last runs read it, in no order. Allocated with room for `capacity`
// links, which follow it.
struct SinkList {
    std::uint32_t count;
    std::uint32_t capacity;

    Link* links() noexcept { return reinterpret_cast<Link*>(this + 1); }
    const Link* links() const noexcept { return reinterpret_cast<const Link*>(this + 1); }

    static SinkList* make(std::uint32_t capacity);
    static void release(SinkList* list) noexcept;
};

// Thrown through the runs nested too deep, to be taken up again near the bottom of the stack.
struct DeferredRead {};

// A value that depends on itself: a logic error for the application, told apart by the engine
// when it tries out a new function.
struct CycleError : std::logic_error {
    using std::logic_error::logic_error;
};

class TypedEngine {
public:
    using Kind = TypedNode::Kind;

    // The engine's bits of TypedNode::flags.
    enum : std::uint16_t {
        Queued = 1,               // waits in the queue
        Failed = 2,               // the last run threw
        ChangedForObservers = 4,  // changed since its observers of other kinds were served
        Observed = 8,             // counted among the observed nodes
        LastRunFailed = 16,       // the last run threw (kept through marks, unlike Failed)
        HasBridge = 32,           // has a stand-in for observers of other kinds (in `bridges`)
        InputsOnHeap = DependentNode::kInputsOnHeap,  // beyond two, in `heap`
        HasHoles = 128,                               // some entries of the inputs are empty
        Leaving = 256,  // being destroyed: read as it is, never linked again
        // The bits that describe the node itself, which stay when it leaves the engine.
        Structure = HasBridge | InputsOnHeap | HasHoles | Leaving,
    };

    // Past this many runs nested in each other, a read that must run a function takes it up
    // again nearer the bottom of the stack (see refreshOutermost()).
    static constexpr std::uint32_t kNestedRunsBeforeDeferral = 192;
    // Past this many, a walk brings every last input of a node up to date before running it.
    static constexpr std::uint32_t kNestedRunsBeforeFlat = 128;

    // A run of a function in progress.
    // Once `nodeGone`, `node` is the object the node was moved to, or null when destroyed.
    struct Evaluation : ReadTracker {
        DependentNode* node;
        Evaluation* outer;
        std::size_t freshBase;  // where this run's gathered inputs begin in `fresh`, once diverged
    };

    // True when anything out of the ordinary happened in `run` (one load for four flags).
    static bool unusual(const Evaluation& run) noexcept
    {
        static_assert(offsetof(ReadTracker, cut) == offsetof(ReadTracker, nodeGone) + 3);
        std::uint32_t flags;
        std::memcpy(&flags, &run.nodeGone, sizeof flags);
        return flags != 0;
    }

    // A node on the walk that brings values up to date, and the input to look at next.
    struct Frame {
        // Built in place: a frame put together beside the vector and copied in would be
        // written in two parts and read back in one, which stalls the processor.
        explicit Frame(DependentNode* on) noexcept : node(on), next(0) {}
        DependentNode* node;
        std::uint32_t next;
    };

    struct QueueEntry {
        QueueEntry() = default;
        QueueEntry(TypedNode* waiting, std::uint32_t at) noexcept : node(waiting), depth(at) {}
        TypedNode* node;
        std::uint32_t depth;
    };

    struct Failure {
        std::exception_ptr error;
        std::uint64_t read;   // the outermost read it failed in
        std::uint64_t epoch;  // the count of changes then
    };

    struct State {
        // Room for the common case from the start, so that later waves allocate nothing.
        State();

        Evaluation* current = nullptr;
        std::vector<TypedNode*> fresh;  // the inputs gathered by the runs in progress
        std::vector<Frame> walk;
        std::vector<TypedNode*> marks;     // the marking's stack
        TypedNode* serving = nullptr;      // the node served from the queue; null once destroyed
        std::vector<QueueEntry> queue;     // from `head` on, sorted by depth when `sorted`
        std::vector<QueueEntry> sortRoom;  // a long queue sorted by counting its depths
        std::vector<std::uint32_t> depthCounts;  // (kept from one wave to the next)
        std::size_t head = 0;
        bool sorted = true;
        std::size_t observed = 0;  // the nodes that may wait in the queue at once
        std::vector<DependentNode*> deferred;
        std::uint32_t trampolines = 0;
        std::uint64_t epoch = 0;         // the changes so far
        std::uint64_t selfQueued = 0;    // nodes queued again by their own runs, this wave
        DependentNode* trial = nullptr;  // the node whose new function is tried out
        std::uint64_t reads = 0;         // the outermost reads so far
        std::unordered_map<const TypedNode*, Failure> failures;
        // The stand-ins for observers of other kinds, kept apart: few nodes have one.
        std::unordered_map<const TypedNode*, TypedBridge*> bridges;
    };

    static State* instance;
    static State& create();
    static void releaseLargeRoom(State& engine) noexcept;
    // Nodes queued again by their own runs in one wave, beyond which the wave stops.
    static constexpr std::uint64_t kSelfQueuedLimit = 100000;
    // Room that a walk or a run gives back when it ends.
    static constexpr std::size_t kLargeRoom = std::size_t{1} << 16;
    static State& state() { return instance ? *instance : create(); }

    static std::uint32_t runsInProgress() noexcept { return TypedNode::nestedRuns; }

    // The nodes waiting in the queue; read by the scheduler on every pass of a run.
    static std::size_t pending;

    /// The depth of the node first in the queue. Only while `pending`.
    static std::uint32_t frontDepth();
    /// Serves the node first in the queue. Only while `pending`.
    static void serveFront();
    /// Serves the queue, first node first, while nothing waits in the scheduler's own queue.
    static void serveWhileAlone(const Notifier& scheduler);

    static std::uint32_t depthOf(const TypedNode& node) noexcept
    {
        return node.kind == TypedNode::Kind::Value ? 0
                                                   : static_cast<const DependentNode&>(node).depth_;
    }

    static DependentNode& dependent(TypedNode& node) noexcept
    {
        return static_cast<DependentNode&>(node);
    }

    static TypedBridge* bridgeFor(const TypedNode& node) noexcept
    {
        return (node.flags & HasBridge) ? instance->bridges.find(&node)->second : nullptr;
    }

    static bool isObserved(const TypedNode& node) noexcept
    {
        return node.kind == TypedNode::Kind::Effect ||
               ((node.flags & HasBridge) && bridgeFor(node)->observed());
    }

    // --- What reads a node (TypedNode::readers) ---
    // Most nodes are read by one other: its link is held in the word itself, the reader's
    // address with the link's place in its inputs in the low bits (below kInlineBacks) and the
    // low bit set, so that marks reach it without a list to load. Otherwise the word is the
    // address of a SinkList, or 0 for nothing.
    static constexpr std::uintptr_t kOneReader = 1;
    static constexpr std::uint32_t kInlineBacks = 4;
    static constexpr std::uintptr_t kTagBits = std::uintptr_t{2} * kInlineBacks - 1;
    static_assert(alignof(TypedNode) > kTagBits);

    static bool oneReader(std::uintptr_t word) noexcept { return (word & kOneReader) != 0; }
    // The word is an address, tagged or not: the casts back to a pointer are its design.
    static SinkList* listOf(std::uintptr_t word) noexcept
    {
        return reinterpret_cast<SinkList*>(word);  // NOLINT(performance-no-int-to-ptr)
    }
    static std::uintptr_t encodeReader(TypedNode& reader, std::uint32_t back) noexcept
    {
        return reinterpret_cast<std::uintptr_t>(&reader) | (std::uintptr_t{back} << 1) | kOneReader;
    }
    static DependentNode& readerIn(std::uintptr_t word) noexcept
    {
        const std::uintptr_t address = word & ~kTagBits;
        return *reinterpret_cast<DependentNode*>(address);  // NOLINT(performance-no-int-to-ptr)
    }
    static std::uint32_t backIn(std::uintptr_t word) noexcept
    {
        return static_cast<std::uint32_t>(word >> 1) & (kInlineBacks - 1);
    }
    static bool hasReaders(const TypedNode& node) noexcept
    {
        const std::uintptr_t word = node.readers;
        return oneReader(word) || (word != 0 && listOf(word)->count != 0);
    }
    // Calls visit(reader, back) for each link to what reads `node`.
    template <class Visit>
    static void forEachReaderLink(const TypedNode& node, Visit visit)
    {
        const std::uintptr_t word = node.readers;
        if (oneReader(word)) {
            visit(readerIn(word), backIn(word));
        } else if (word != 0) {
            const SinkList* list = listOf(word);
            for (std::uint32_t i = 0; i < list->count; ++i)
                visit(dependent(*list->links()[i].node), list->links()[i].back);
        }
    }
    // The reader of `source` at `at` reads it, from now on, at `back` of its inputs; the
    // room for a place beyond kInlineBacks was made first (makeList()).
    static void setBack(TypedNode& source, std::uint32_t at, std::uint32_t back) noexcept;
    // The reader of `source` at `at` is `reader` from now on (it took the place of another).
    static void setReader(TypedNode& source, std::uint32_t at, DependentNode& reader) noexcept;
    // Gives `source` a list in place of the reader held in its word; throws std::bad_alloc.
    static void makeList(TypedNode& source);

    [[gnu::always_inline]] static bool markOne(DependentNode& node, std::uint8_t mark) noexcept;
    [[gnu::noinline]] static bool markObservedOrFailed(DependentNode& node,
                                                       std::uint8_t status) noexcept;
    static void markFrom(TypedNode& source, std::uint8_t mark);
    static void enqueue(TypedNode& node) noexcept;
    static void deliver();
    static void deliverIfIdle()
    {
        if (pending != 0 && TypedNode::nestedRuns == 0)
            deliver();
    }
    static void countObserved(TypedNode& node);

    static void refresh(const DependentNode& node, bool reading);
    static void refreshOutermost(DependentNode& node);
    static void walkFrom(DependentNode& top);
    static DependentNode* nextToBringUpToDate(DependentNode& node, std::uint32_t& next) noexcept;
    [[gnu::always_inline]] static bool evaluate(DependentNode& node);
    [[noreturn, gnu::noinline]] static void failedRun(DependentNode& node, Evaluation& run);
    [[gnu::noinline]] static bool finishRun(DependentNode& node, Evaluation& run, bool changed);
    static void failedAsUsual(DependentNode* self, Evaluation& run) noexcept;
    static void valueReplaced(DependentNode& node) noexcept;
    static void changedBy(DependentNode& node) noexcept;
    [[gnu::noinline]] static void markUnmarkedReaders(DependentNode& node) noexcept;
    static void changedWhileGathered(const TypedNode& changed) noexcept;
    static void adoptInputs(DependentNode& node, Evaluation& run);
    static void trimInputs(DependentNode& node, std::uint32_t kept) noexcept;
    static void compactInputs(DependentNode& node) noexcept;
    static void setDepth(DependentNode& node, std::uint32_t depth) noexcept;
    static void bridgeDepth(TypedNode& node) noexcept;
    static void recordFailure(DependentNode& node) noexcept;
    [[noreturn]] static void throwCycle();

    static std::uint32_t addSink(TypedNode& source, DependentNode& reader, std::uint32_t entry);
    static void reserveSink(TypedNode& source, std::uint32_t entry);
    static void removeSink(TypedNode& source, std::uint32_t back) noexcept;

    // For pictures of the graph.
    static const Observable* bridgeOf(const TypedNode& node) noexcept { return bridgeFor(node); }
    static const TypedNode* nodeOfBridge(const Observable& observable) noexcept
    {
        const auto* bridge = dynamic_cast<const TypedBridge*>(&observable);
        return bridge ? bridge->node : nullptr;
    }
    template <class Visit>
    static void forEachReader(const TypedNode& node, Visit visit)
    {
        forEachReaderLink(node,
                          [&visit](const DependentNode& reader, std::uint32_t) { visit(reader); });
    }
    template <class Visit>
    static void forEachInput(const TypedNode& node, Visit visit)
    {
        if (node.kind == TypedNode::Kind::Value)
            return;
        const auto& self = static_cast<const DependentNode&>(node);
        const Link* inputs = self.inputs();
        for (std::uint32_t i = 0; i < self.count; ++i)
            if (inputs[i].node)
                visit(*inputs[i].node);
    }
    static const std::type_info* typeOf(const TypedNode& node) noexcept
    {
        if (node.kind == TypedNode::Kind::Value)
            return nullptr;
        const auto& self = static_cast<const DependentNode&>(node);
        return self.ops ? self.ops->type : nullptr;
    }
    static bool isValue(const TypedNode& node) noexcept
    {
        return node.kind == TypedNode::Kind::Value;
    }
    static bool upToDate(const TypedNode& node) noexcept
    {
        return (node.state & (TypedNode::Check | TypedNode::Dirty)) == 0;
    }

    // An entry of the inputs of `node` has been emptied.
    static void addHole(DependentNode& node) noexcept
    {
        node.flags |= HasHoles;
        if (node.flags & InputsOnHeap)
            ++node.heap.holes;
    }
    static void clearHoles(DependentNode& node) noexcept
    {
        node.flags &= static_cast<std::uint16_t>(~HasHoles);
        if (node.flags & InputsOnHeap)
            node.heap.holes = 0;
    }
    static void releaseInputs(DependentNode& node) noexcept
    {
        if (node.flags & InputsOnHeap)
            ::operator delete(node.heap.links);
        node.flags &= static_cast<std::uint16_t>(~(InputsOnHeap | HasHoles));
        node.count = 0;
    }

    static void leave(TypedNode& node, bool serve = true);
    static void forget(TypedNode& node) noexcept;
    static void replace(TypedNode& from, TypedNode& to) noexcept;
};

}  // namespace orv::detail

#endif  // ORV_SRC_TYPED_ENGINE_H
