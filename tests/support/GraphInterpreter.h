// GraphInterpreter.h - random observation graphs driven by a byte stream, checked as they go
//
// The interpreter reads operations from a stream of bytes and applies them to a graph of
// observables, observers and lazy objects: create, attach, detach, post (the default event or
// a tagged one), block, unblock, set a source's depth, refresh a lazy object, destroy any node,
// and misuse that the library must reject. Hooks inside update(), delayedUpdate() and
// observableDestroyed() read further bytes and may run operations of their own, throw, or
// destroy the observer being served.
//
// Beside the real graph it keeps a model (links in order of attachment, every event posted to
// every observer, the held blocks) and compares the two: links mirrored on both sides, an
// observer queued exactly when it has pending events, each depth one more than the deepest
// input, each batch exactly the events posted to that observer since its last batch, served
// only once none of its inputs is pending, no delivery to a detached or destroyed observer, and
// every destruction telling each observer once. A broken invariant prints what was wrong and
// aborts.
//
// The fuzz target feeds it the fuzzer's input; the stress test feeds it a seeded generator.

#ifndef ORV_TESTS_SUPPORT_GRAPHINTERPRETER_H
#define ORV_TESTS_SUPPORT_GRAPHINTERPRETER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>

namespace orvfuzz {

/// A stream of bytes that steers the interpreter.
class ByteSource {
public:
    virtual ~ByteSource() = default;

    /// True once the stream has nothing more to give; next() then yields 0.
    virtual bool exhausted() const = 0;

    /// The next byte.
    virtual std::uint8_t next() = 0;
};

/// The bytes of a buffer, once each.
class BufferSource final : public ByteSource {
public:
    BufferSource(const std::uint8_t* data, std::size_t size) : bytes(data), length(size) {}
    bool exhausted() const override { return position >= length; }
    std::uint8_t next() override { return position < length ? bytes[position++] : 0; }

private:
    const std::uint8_t* bytes;
    std::size_t length;
    std::size_t position = 0;
};

/// Bytes from a seeded generator, without end (reproducible from the seed).
class RandomSource final : public ByteSource {
public:
    explicit RandomSource(std::uint64_t seed) : engine(seed) {}
    bool exhausted() const override { return false; }
    std::uint8_t next() override
    {
        if (available == 0) {
            word = engine();
            available = 8;
        }
        --available;
        const auto byte = static_cast<std::uint8_t>(word & 0xffu);
        word >>= 8;
        return byte;
    }

private:
    std::mt19937_64 engine;
    std::uint64_t word = 0;
    int available = 0;
};

/// The operations of the interpreter, as chosen by the stream.
enum class GraphOp : std::uint8_t {
    CreateSource,
    CreateObserver,
    CreateLazy,
    Attach,
    Detach,
    PostDefault,
    PostTagged,
    UpdateLater,
    Block,
    Unblock,
    Destroy,
    SetDepth,
    Refresh,
    Misuse,
    SetFlags,
};

inline constexpr std::size_t kGraphOpCount = 15;

/// How the interpreter behaves; the defaults suit a fuzzer (small graphs, checks after every
/// operation, hooks acting often).
struct GraphConfig {
    std::size_t maxNodes = 48;
    std::uint32_t maxSourceDepth = 30;  // beyond the scheduler's initial lists
    int maxBlocks = 3;
    int maxHookNesting = 2;
    std::size_t checkEvery = 1;  // top-level operations between full checks
    // Out of 256: a hook throws when its byte is below hookThrow, runs an operation when it
    // is below hookThrow + hookAct.
    unsigned hookThrow = 12;
    unsigned hookAct = 40;
    // The relative weight of each operation, indexed by GraphOp.
    std::array<std::uint8_t, kGraphOpCount> weights = {3, 3, 3, 6, 3, 4, 3, 2, 2, 2, 2, 1, 2, 1, 1};
};

/// Counts of what the interpreter has done, for reports and for tests that want a floor.
struct GraphStats {
    std::size_t operations = 0;
    std::size_t created = 0;
    std::size_t destroyed = 0;
    std::size_t attached = 0;
    std::size_t cyclesRejected = 0;
    std::size_t batches = 0;
    std::size_t eventsDelivered = 0;
    std::size_t injectedThrows = 0;
    std::size_t misuseRejected = 0;
    std::size_t recomputations = 0;
    std::size_t largestGraph = 0;
};

/// Applies operations read from a ByteSource to a live graph and to its model, and checks
/// that both agree. Uses the process-wide scheduler; one interpreter at a time.
class GraphInterpreter {
public:
    explicit GraphInterpreter(ByteSource& source, const GraphConfig& config = GraphConfig());

    /// Finishes (see finish()) if that has not been done.
    ~GraphInterpreter();

    GraphInterpreter(const GraphInterpreter&) = delete;
    GraphInterpreter& operator=(const GraphInterpreter&) = delete;

    /// Runs one top-level operation, then the full check when it is due; false when the
    /// stream was already exhausted.
    bool step();

    /// Runs operations until the stream is exhausted or `limit` have run.
    void run(std::size_t limit);

    /// Checks every invariant now; aborts on the first one broken.
    void check() const;

    /// Releases the blocks held, drains the queue, destroys every node and checks that the
    /// scheduler is left unblocked and empty.
    void finish();

    /// The number of nodes alive now.
    std::size_t liveNodes() const;

    const GraphStats& stats() const;

    struct State;

private:
    std::unique_ptr<State> state;
};

}  // namespace orvfuzz

#endif  // ORV_TESTS_SUPPORT_GRAPHINTERPRETER_H
