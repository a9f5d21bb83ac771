// orv/TypedNode.h - what values, computed values and effects share: their links
//
// Typed values (orv/Value.h), computed values (orv/Computed.h) and effects (orv/Effect.h)
// form a graph of their own, beside the observers of orv/Observer.h: a computed value or an
// effect links to the nodes its function read in its last run, and each node knows what reads
// it.
//
// Applications do not use this class directly: it is the base of the three classes above, and
// the type that FunctionObserver and writeGraph() take them as.

#ifndef ORV_TYPEDNODE_H
#define ORV_TYPEDNODE_H

#if !defined(__cpp_rtti) && !defined(__GXX_RTTI) && !defined(_CPPRTTI)
#error "orv_util needs run-time type information (compile without -fno-rtti)"
#endif
#if !defined(__cpp_exceptions) && !defined(__EXCEPTIONS) && !defined(_CPPUNWIND)
#error "orv_util's typed values report failures with exceptions (compile without -fno-exceptions)"
#endif

#include <orv/Export.h>

#include <cstddef>
#include <cstdint>
#include <typeinfo>

// The engine that keeps that graph (which nodes are out of date, which effects wait, the run
// in progress) lives in the shared library, so every module of a process shares it; what the
// headers keep is the typed layer above it and a short inline path for the common read.

namespace orv {

class FunctionObserver;
class GraphNode;
class Observable;
class Observer;
class TypedNode;

namespace detail {
class TypedEngine;  // the engine of typed values, inside the library

// A link between two nodes: the node at the other end, and the place of this link in that
// node's list, so that either end unlinks in constant time.
struct Link {
    TypedNode* node;
    std::uint32_t back;
};

// The run in progress, as the inline read path sees it. While the reads repeat the inputs of
// the last run in order, each is only counted; the node read last is not recorded again, so
// that a function reading one value many times in a row records it once.
struct ReadTracker {
    const void* lastRead;
    const Link* inputs;      // the last run's
    std::uint32_t matched;   // the reads so far that repeat them
    std::uint32_t expected;  // their number; 0 once the reads have left them
    // What is out of the ordinary in the run, side by side so that one test sees them all.
    bool nodeGone;  // the node whose function runs has been destroyed or moved meanwhile
    bool diverged;  // the reads have left the last run's inputs
    bool lost;      // a read could not be recorded
    bool cut;       // a read was cut off, to be taken up again, whatever the function did
};
class UntrackedSection;
}  // namespace detail

/// The common base of Value, Computed and Effect: a node of the graph of typed values.
///
/// Neither copied nor moved by itself: the classes above move their nodes, and every link
/// follows the move. Not thread-safe: typed values, like all of change propagation, are used
/// from one thread at a time.
class ORV_EXPORT TypedNode {
public:
    TypedNode(const TypedNode&) = delete;
    TypedNode& operator=(const TypedNode&) = delete;

    /// The depth in the graph: 0 for a value, one more than the deepest input for a computed
    /// value or an effect. Observers of a node are served after it, in depth order among all
    /// observers.
    std::uint32_t depth() const noexcept;

protected:
    /// @cond INTERNAL
    // The engine's side of the class: for Value, Computed and Effect, not for applications.
    /// What a node is; fixed for its life.
    enum class Kind : std::uint8_t { Value, Computed, Effect };

    explicit TypedNode(Kind what) noexcept : kind(what) {}

    /// Takes the links of `other`, which is left without any.
    TypedNode(TypedNode&& other) noexcept;

    /// Trivial: the classes above leave the graph first (leaveGraph()).
    ~TypedNode() = default;

    /// Records a read of this node in the run in progress, if any.
    void noteRead() const
    {
        detail::ReadTracker* const run = tracker;
        if (run && run->lastRead != this) {
            if (run->matched < run->expected && run->inputs[run->matched].node == this) {
                ++run->matched;
                run->lastRead = this;
            } else {
                recordRead(*this);
            }
        }
    }

    /// A value has just taken a new value: what reads it is out of date, and what observes
    /// that is served (now, unless delivery is blocked or a run is in progress).
    void valueChanged()
    {
        if (readers != 0 || nestedRuns != 0)
            noteChange();
    }

    /// The node leaves the graph: what read it is out of date (and its observers are served
    /// in this wave), its observers are told as ~Observable tells them, and nothing of the
    /// engine refers to it any more. Throws what telling an observer throws.
    void leaveGraph();

    /// As leaveGraph(), but what it marks waits for serveAfterMove(): a move assignment takes
    /// the place of the other node first, so that what runs again reads the new one.
    void leaveGraphForMove();
    /// Serves what leaveGraphForMove() marked (now, unless delivery is blocked or a run is in
    /// progress). Throws what a function or an observer served throws.
    static void serveAfterMove();

    /// Takes the place of `other` in the graph (after this node's own links are gone).
    void takeLinksOf(TypedNode& other) noexcept;

    /// The observable that observers of other kinds (FunctionObserver, any Observer) are
    /// attached to, made on first use; throws std::bad_alloc.
    Observable& observableForObservers() const;

    /// Attaches `observer`, which from then on is served in every wave that changes this
    /// node, after it.
    void attachObserver(Observer& observer) const;
    /// Detaches `observer` (as Observable::removeObserver()).
    void detachObserver(Observer& observer) const;

    // The first byte that the inline read of a computed value tests: zero when it is up to
    // date and nothing is in progress on it.
    enum : std::uint8_t {
        Check = 1,      // an input may have changed
        Dirty = 2,      // an input has changed, or it has never run, or its last run failed
        Running = 4,    // its function runs
        OnWalk = 8,     // a read bringing values up to date passes through it
        MovedFrom = 16  // moved from: nothing is left of it
    };

    /// The nodes waiting to be served in the wave under way: 0 once every wave has ended.
    static std::size_t waiting() noexcept;

    // The engine's, and the inline read path's: the run in progress and the count of runs.
    static detail::ReadTracker* tracker;
    static std::uint32_t nestedRuns;

    // What reads this node: nothing (0), a single reader held in the word itself, or a list
    // on the heap, which a node with observers of other kinds always has.
    std::uintptr_t readers = 0;
    const Kind kind;
    std::uint8_t state = 0;
    std::uint16_t flags = 0;    // the engine's
    std::uint32_t scratch = 0;  // the engine's, while it compares a run's inputs

private:
    friend class detail::TypedEngine;
    friend class detail::UntrackedSection;
    friend class DependentNode;
    friend class FunctionObserver;
    friend class GraphNode;

    static void recordRead(const TypedNode& node);
    void noteChange();
    // A computed value just given an observer of another kind, if not up to date, is brought
    // up to date, so that what it reads now reaches the observer; an exception is left to
    // the observer's own read.
    void broughtUpToDate() const noexcept;
    void observersInStep() const noexcept;
    /// @endcond
};

namespace detail {

// No run sees the reads made while it lives.
class UntrackedSection {
public:
    UntrackedSection() noexcept : saved(TypedNode::tracker) { TypedNode::tracker = nullptr; }
    ~UntrackedSection() { TypedNode::tracker = saved; }
    UntrackedSection(const UntrackedSection&) = delete;
    UntrackedSection& operator=(const UntrackedSection&) = delete;

private:
    ReadTracker* saved;
};

}  // namespace detail

/// The common base of Computed and Effect: a node with a function, linked to the nodes its
/// function read in its last run, in the order first read.
class ORV_EXPORT DependentNode : public TypedNode {
public:
    DependentNode(const DependentNode&) = delete;
    DependentNode& operator=(const DependentNode&) = delete;

protected:
    /// @cond INTERNAL
    // The engine's side of the class: for Value, Computed and Effect, not for applications.
    // What the typed layer above gives the engine: how to run the function and store the
    // result (true when the result differs from the value held), how to destroy and move the
    // function, and the class, for pictures of the graph.
    struct Operations {
        bool (*run)(DependentNode& node);
        // Moves the function held at `from` to `to` and destroys it at `from`; with `from`
        // null, destroys the function at `to`.
        void (*manage)(void* to, void* from) noexcept;
        const std::type_info* type;
    };

    DependentNode(Kind what, const Operations& operations) noexcept
            : TypedNode(what), ops(&operations)
    {
        state = Dirty;
    }
    DependentNode(DependentNode&& other) noexcept;

    /// Leaves the graph if the class above has not (a constructor that threw).
    ~DependentNode() noexcept(false);

    /// Brings the node up to date: the inputs that may have changed are brought up to date
    /// first, in the order read, and the function runs if one of them has changed. Throws
    /// what the function throws, and std::logic_error for a value that depends on itself.
    /// With `reading`, a failure is recorded as a read of this node by the run in progress.
    void refresh(bool reading) const;

    /// Runs an effect's function now, as its first run.
    void runNow();

    /// The function has just been replaced: the node runs it now. False, with the node as it
    /// was before, when the new function makes the value depend on itself; otherwise what
    /// reads or observes the value is told of a change, and what the function throws passes
    /// through (the function is kept).
    bool functionReplaced();

    /// Leaves the graph: links to the inputs and to what reads this node, observers, queue.
    void leaveDependentGraph();

    /// Takes the place of `other`, with its inputs and its function's operations.
    void takeDependentLinksOf(DependentNode& other);

    /// Throws std::logic_error(`message`).
    [[noreturn]] static void fail(const char* message);

    // The inputs on the heap, beyond two: where, how much room, how many entries are empty
    // (inputs destroyed since the last run).
    struct HeapInputs {
        detail::Link* links;
        std::uint32_t capacity;
        std::uint32_t holes;
    };
    // The bit of `flags` that says the inputs are on the heap.
    static constexpr std::uint16_t kInputsOnHeap = 64;

    std::uint32_t depth_ = 1;
    std::uint32_t count = 0;  // the entries of the inputs, empty ones included
    union {
        detail::Link inPlace[2];
        HeapInputs heap;
    };
    const Operations* ops;

private:
    friend class detail::TypedEngine;
    friend class TypedNode;
    friend class orv::GraphNode;

    detail::Link* inputs() noexcept { return (flags & kInputsOnHeap) ? heap.links : inPlace; }
    const detail::Link* inputs() const noexcept
    {
        return (flags & kInputsOnHeap) ? heap.links : inPlace;
    }
    /// @endcond
};

}  // namespace orv

#endif  // ORV_TYPEDNODE_H
