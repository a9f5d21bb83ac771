// Engine.cpp - the engine of typed values

#include "Engine.h"

#include <orv/Notifier.h>
#include <orv/Observer.h>

#include "../notify/Delivery.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <new>
#include <stdexcept>

namespace orv {

detail::ReadTracker* TypedNode::tracker = nullptr;
std::uint32_t TypedNode::nestedRuns = 0;

namespace detail {

std::size_t TypedEngine::pending = 0;

namespace {

using State = TypedEngine::State;
using Kind = TypedEngine::Kind;

// The nodes that have a list of what reads them: the most the marking's stack holds.
std::size_t listedNodes = 0;

constexpr std::uint8_t kCheck = 1;
constexpr std::uint8_t kDirty = 2;
constexpr std::uint8_t kRunning = 4;
constexpr std::uint8_t kOnWalk = 8;
constexpr std::uint8_t kMovedFrom = 16;
constexpr std::uint8_t kMarked = kCheck | kDirty;

// The high bit of `scratch` while inputs are compared: the node was an input of the last run.
constexpr std::uint32_t kKept = 0x80000000u;

// The length from which a queue is sorted by counting its depths, when they lie close together.
constexpr std::size_t kCountedSortLength = 64;

// Room for `count` elements in `v`, growing it by half at least, so that a vector reserved one
// more each time grows as push_back() would.
template <class Vector>
void reserveAtLeast(Vector& v, std::size_t count)
{
    if (count > v.capacity())
        v.reserve(std::max<std::size_t>({count, v.capacity() + v.capacity() / 2, 16}));
}

Link* allocateLinks(std::size_t count)
{
    return static_cast<Link*>(::operator new(count * sizeof(Link)));
}

}  // namespace

// Made on first use and never destroyed: nodes of static storage duration may be destroyed
// after any destructor of this file would have run, and loading the library runs no code.
TypedEngine::State* TypedEngine::instance = nullptr;

TypedEngine::State::State()
{
    constexpr std::size_t kRoom = 64;
    fresh.reserve(kRoom);
    walk.reserve(kRoom);
    marks.reserve(kRoom);
    queue.reserve(kRoom);
    deferred.reserve(kRoom);
}

// A walk or a run that took much room gives it back when it ends, so that the peak of one deep
// read does not stay allocated.
void TypedEngine::releaseLargeRoom(State& engine) noexcept
{
    const auto shrink = [](auto& v) {
        if (v.empty() && v.capacity() > kLargeRoom) {
            std::remove_reference_t<decltype(v)> small;
            small.reserve(64);
            v.swap(small);
        }
    };
    try {
        shrink(engine.walk);
        shrink(engine.fresh);
        shrink(engine.deferred);
    } catch (...) {
        // Kept as it was.
    }
}

TypedEngine::State& TypedEngine::create()
{
    instance = new State();
    return *instance;
}

namespace {

// The record of a failure goes with its node; the last one gives the table's memory back.
void eraseFailure(State& engine, const TypedNode& node) noexcept
{
    if (engine.failures.empty())
        return;
    engine.failures.erase(&node);
    if (engine.failures.empty())
        std::unordered_map<const TypedNode*, TypedEngine::Failure>().swap(engine.failures);
}

}  // namespace

// --- Lists of what reads a node --------------------------------------------------------------

SinkList* SinkList::make(std::uint32_t capacity)
{
    static_assert(sizeof(SinkList) % alignof(Link) == 0);
    void* memory = ::operator new(sizeof(SinkList) + capacity * sizeof(Link));
    auto* list = static_cast<SinkList*>(memory);
    list->count = 0;
    list->capacity = capacity;
    return list;
}

void SinkList::release(SinkList* list) noexcept
{
    ::operator delete(list);
}

namespace {

// A list with room for `capacity` links, holding those of `from` (the word of a node).
SinkList* grownList(std::uintptr_t from, std::uint32_t capacity)
{
    SinkList* grown = SinkList::make(capacity);
    if (TypedEngine::oneReader(from)) {
        Link& link = grown->links()[0];
        link.node = &TypedEngine::readerIn(from);
        link.back = TypedEngine::backIn(from);
        grown->count = 1;
    } else if (from != 0) {
        const SinkList* list = TypedEngine::listOf(from);
        grown->count = list->count;
        std::copy(list->links(), list->links() + list->count, grown->links());
        SinkList::release(TypedEngine::listOf(from));
    }
    return grown;
}

}  // namespace

void TypedEngine::makeList(TypedNode& source)
{
    if (oneReader(source.readers))
        source.readers = reinterpret_cast<std::uintptr_t>(grownList(source.readers, 2));
}

// Makes room in `source` for one more link, to be entry `entry` of the reader's inputs. The
// caller has given the marking's stack room for one more node with readers.
void TypedEngine::reserveSink(TypedNode& source, std::uint32_t entry)
{
    const std::uintptr_t word = source.readers;
    if (word == 0) {
        if (entry < kInlineBacks)
            return;  // held in the word
        source.readers = reinterpret_cast<std::uintptr_t>(grownList(0, 1));
        ++listedNodes;
        return;
    }
    if (oneReader(word)) {
        source.readers = reinterpret_cast<std::uintptr_t>(grownList(word, 2));
        return;
    }
    const SinkList* list = listOf(word);
    if (list->count == list->capacity)
        source.readers = reinterpret_cast<std::uintptr_t>(
            grownList(word, std::max<std::uint32_t>(2 * list->capacity, 2)));
}

std::uint32_t TypedEngine::addSink(TypedNode& source, DependentNode& reader, std::uint32_t entry)
{
    reserveSink(source, entry);
    if (source.readers == 0) {
        source.readers = encodeReader(reader, entry);
        ++listedNodes;
        return 0;
    }
    SinkList* list = listOf(source.readers);
    const std::uint32_t back = list->count++;
    // Field by field, as everywhere a link is written: a link put together and copied in one
    // piece would be read back before its two parts are.
    Link& link = list->links()[back];
    link.node = &reader;
    link.back = entry;
    return back;
}

void TypedEngine::removeSink(TypedNode& source, std::uint32_t back) noexcept
{
    if (oneReader(source.readers)) {
        source.readers = 0;
        --listedNodes;
        return;
    }
    SinkList* list = listOf(source.readers);
    const std::uint32_t last = --list->count;
    if (back != last) {
        const Link moved = list->links()[last];
        list->links()[back] = moved;
        dependent(*moved.node).inputs()[moved.back].back = back;
    }
}

void TypedEngine::setReader(TypedNode& source, std::uint32_t at, DependentNode& reader) noexcept
{
    const std::uintptr_t word = source.readers;
    if (oneReader(word))
        source.readers = encodeReader(reader, backIn(word));
    else
        listOf(word)->links()[at].node = &reader;
}

void TypedEngine::setBack(TypedNode& source, std::uint32_t at, std::uint32_t back) noexcept
{
    const std::uintptr_t word = source.readers;
    if (oneReader(word))
        source.readers = encodeReader(readerIn(word), back);
    else
        listOf(word)->links()[at].back = back;
}

// --- Marks -------------------------------------------------------------------------------------

// Marks `node`, which reads one that changed (`mark` kDirty) or one that may have changed
// (kCheck); queues it if it is observed. True when the mark is new, so that what reads it
// must be marked in turn. A node whose last run failed passes the mark on again: what reads it
// may be waiting for it to mend.
inline bool TypedEngine::markOne(DependentNode& node, std::uint8_t mark) noexcept
{
    const std::uint8_t status = node.state;
    node.state = static_cast<std::uint8_t>(status | mark);
    if (!(node.flags & (Failed | Observed)))
        return !(status & kMarked);
    return markObservedOrFailed(node, status);
}

// The rest of markOne(), for a node that is observed or whose last run failed (`status` is its
// state before the mark).
bool TypedEngine::markObservedOrFailed(DependentNode& node, std::uint8_t status) noexcept
{
    const std::uint16_t flags = node.flags;
    node.flags = static_cast<std::uint16_t>(flags & ~Failed);
    if ((flags & (Queued | Observed)) == Observed && isObserved(node)) {
        // Queued again by its own run, which changed what it read: served again, but not for
        // ever (see serveFront()).
        if (status & kRunning)
            ++instance->selfQueued;
        enqueue(node);
    }
    return !(status & kMarked) || (flags & Failed);
}

void TypedEngine::markFrom(TypedNode& source, std::uint8_t mark)
{
    State& engine = state();
    // Depth first: the first reader whose mark is new is marked below at once, the others
    // wait on a stack. Each node waits there once at most, and the stack has room for every
    // node that has readers: it is written in place, past its elements (none but in a nested
    // marking).
    TypedNode** const stack = engine.marks.data() + engine.marks.size();
    std::size_t waiting = 0;
    TypedNode* node = &source;
    std::uint8_t readerMark = mark;
    for (;;) {
        const std::uintptr_t word = node->readers;
        TypedNode* next = nullptr;
        if (oneReader(word)) {
            DependentNode& reader = readerIn(word);
            if (markOne(reader, readerMark) && hasReaders(reader))
                next = &reader;
        } else {
            const SinkList* list = listOf(word);
            const Link* links = list->links();
            for (std::uint32_t i = 0; i < list->count; ++i) {
                DependentNode& reader = dependent(*links[i].node);
                if (markOne(reader, readerMark) && hasReaders(reader)) {
                    if (!next)
                        next = &reader;
                    else
                        stack[waiting++] = &reader;
                }
            }
        }
        readerMark = kCheck;
        if (next)
            node = next;
        else if (waiting != 0)
            node = stack[--waiting];
        else
            return;
    }
}

// A run of `node` has given a new value: what reads it and may have changed has changed.
// What reads it and was not marked (it read the value while its last run had failed, say) is
// marked now; a run in progress that reads it is not (it reads the new value).
void TypedEngine::changedBy(DependentNode& node) noexcept
{
    if (node.flags & HasBridge)
        node.flags |= ChangedForObservers;
    bool unmarked = false;
    const auto dirty = [&unmarked](TypedNode& reader) {
        const std::uint8_t status = reader.state;
        if (status & kCheck)
            reader.state = static_cast<std::uint8_t>(status | kDirty);
        else if (!(status & (kMarked | kRunning)))
            unmarked = true;
    };
    const std::uintptr_t word = node.readers;
    if (oneReader(word)) {
        dirty(readerIn(word));
    } else if (word != 0) {
        const SinkList* list = listOf(word);
        for (std::uint32_t i = 0; i < list->count; ++i)
            dirty(*list->links()[i].node);
    }
    if (unmarked)
        markUnmarkedReaders(node);
}

// A value has changed, and what depends on it is marked, while runs in progress have read it,
// or a computed value now marked, without being linked to them yet (they are among the inputs
// the runs gather): each such run is out of date as if it were linked.
void TypedEngine::changedWhileGathered(const TypedNode& changed) noexcept
{
    State& engine = *instance;
    std::size_t end = engine.fresh.size();
    for (Evaluation* run = engine.current; run; run = run->outer) {
        if (!run->diverged)
            continue;
        const std::size_t begin = run->freshBase;
        // (A value's state is always 0; a computed value was up to date when read, unless its
        // run failed, which only makes this run again once more.)
        const bool read =
            std::any_of(engine.fresh.begin() + static_cast<std::ptrdiff_t>(begin),
                        engine.fresh.begin() + static_cast<std::ptrdiff_t>(end),
                        [&changed](const TypedNode* input) {
                            return input == &changed || (input && (input->state & kMarked));
                        });
        end = begin;
        if (!read || !run->node)
            continue;
        DependentNode& reader = *run->node;
        if (markOne(reader, kDirty) && hasReaders(reader))
            markFrom(reader, kCheck);
    }
}

// A node has a new function: its observers of other kinds are served if its value changed
// (or it failed), and what reads it was marked by the run.
void TypedEngine::valueReplaced(DependentNode& node) noexcept
{
    if (node.flags & LastRunFailed) {
        node.flags |= ChangedForObservers;
        if (hasReaders(node))
            markFrom(node, kDirty);
    }
    if ((node.flags & (ChangedForObservers | HasBridge)) == (ChangedForObservers | HasBridge) &&
        !(node.flags & Queued) && isObserved(node))
        enqueue(node);
}

void TypedEngine::markUnmarkedReaders(DependentNode& node) noexcept
{
    // (A marking below changes no list of readers.)
    forEachReaderLink(node, [](DependentNode& reader, std::uint32_t) {
        if (!(reader.state & (kMarked | kRunning))) {
            markOne(reader, kDirty);
            if (hasReaders(reader))
                markFrom(reader, kCheck);
        }
    });
}

// --- The queue ---------------------------------------------------------------------------------

void TypedEngine::countObserved(TypedNode& node)
{
    if (node.flags & Observed)
        return;
    State& engine = state();
    reserveAtLeast(engine.queue, engine.observed + 1);
    ++engine.observed;
    node.flags |= Observed;
}

void TypedEngine::enqueue(TypedNode& node) noexcept
{
    State& engine = state();
    std::vector<QueueEntry>& queue = engine.queue;
    if (queue.size() == queue.capacity() && engine.head != 0) {
        queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(engine.head));
        engine.head = 0;
    }
    const std::uint32_t depth = depthOf(node);
    if (queue.size() > engine.head && queue.back().depth > depth)
        engine.sorted = false;
    // Every observed node was given room when it became one, and waits once at most.
    queue.emplace_back(&node, depth);
    node.flags |= Queued;
    ++pending;
}

namespace {

// A long queue whose depths lie close together is sorted by counting them, in time linear in
// its length: a wave that queues thousands of nodes over as many depths (a sheet with an
// observer on every cell) would otherwise spend much of its time sorting.
bool sortByCounting(State& engine) noexcept
{
    using Entry = TypedEngine::QueueEntry;
    const auto first = engine.queue.begin() + static_cast<std::ptrdiff_t>(engine.head);
    const auto last = engine.queue.end();
    const auto length = static_cast<std::size_t>(last - first);
    if (length < kCountedSortLength)
        return false;
    const auto [low, high] = std::minmax_element(
        first, last, [](const Entry& a, const Entry& b) { return a.depth < b.depth; });
    const std::uint32_t base = low->depth;
    const std::size_t range = std::size_t{high->depth} - base + 1;
    if (range > 2 * length)
        return false;
    std::vector<std::uint32_t>& counts = engine.depthCounts;
    std::vector<Entry>& room = engine.sortRoom;
    try {
        counts.assign(range + 1, 0);
        room.resize(length);
    } catch (...) {
        return false;  // sorted in place instead
    }
    for (auto entry = first; entry != last; ++entry)
        ++counts[entry->depth - base + 1];
    for (std::size_t i = 1; i < range; ++i)
        counts[i] += counts[i - 1];
    for (auto entry = first; entry != last; ++entry)
        room[counts[entry->depth - base]++] = *entry;
    std::copy(room.begin(), room.end(), first);
    return true;
}

void sortQueue(State& engine)
{
    if (engine.sorted)
        return;
    if (!sortByCounting(engine))
        std::stable_sort(engine.queue.begin() + static_cast<std::ptrdiff_t>(engine.head),
                         engine.queue.end(),
                         [](const TypedEngine::QueueEntry& a, const TypedEngine::QueueEntry& b) {
                             return a.depth < b.depth;
                         });
    engine.sorted = true;
}

}  // namespace

std::uint32_t TypedEngine::frontDepth()
{
    State& engine = state();
    sortQueue(engine);
    return engine.queue[engine.head].depth;
}

void TypedEngine::serveFront()
{
    State& engine = state();
    struct WaveEnd {
        State& engine;
        ~WaveEnd()
        {
            if (pending == 0)
                engine.selfQueued = 0;  // the wave is over
        }
    } waveEnd{engine};
    sortQueue(engine);
    // Field by field: the entry's padding was never written, and a read of all of it would
    // wait for the entry's writes to reach the cache.
    const QueueEntry& front = engine.queue[engine.head++];
    TypedNode* node = front.node;
    const std::uint32_t depth = front.depth;
    --pending;
    if (engine.head == engine.queue.size()) {
        engine.queue.clear();
        engine.head = 0;
        engine.sorted = true;
    }
    if (engine.selfQueued > kSelfQueuedLimit) {
        // Runs that keep changing what they read would never end: the wave stops here, and
        // the node waits for the next change.
        engine.selfQueued = 0;
        if (node)
            node->flags &= static_cast<std::uint16_t>(~Queued);
        throw std::logic_error("Effect: its runs keep changing what they read");
    }
    if (!node)
        return;  // destroyed while it waited
    node->flags &= static_cast<std::uint16_t>(~Queued);
    if (depthOf(*node) > depth) {
        enqueue(*node);  // deeper since it was queued: served at its depth now
        return;
    }
    if (node->kind != Kind::Value && (node->state & kMarked)) {
        // Its function may move or destroy it: `serving` follows it.
        struct Serving {
            State& engine;
            TypedNode* outer;
            ~Serving() { engine.serving = outer; }
        } serving{engine, engine.serving};
        engine.serving = node;
        if (node->kind == Kind::Effect) {
            refreshOutermost(dependent(*node));
        } else {
            // A computed value that fails is news for its observers: their own reads find out.
            try {
                refreshOutermost(dependent(*node));
            } catch (...) {
                if (engine.serving)
                    engine.serving->flags |= ChangedForObservers;
            }
        }
        node = engine.serving;
        if (!node)
            return;
    }
    if ((node->flags & ChangedForObservers) && (node->flags & HasBridge)) {
        node->flags &= static_cast<std::uint16_t>(~ChangedForObservers);
        bridgeFor(*node)->notifyObservers();
    }
}

void TypedEngine::serveWhileAlone(const Notifier& scheduler)
{
    // Until an observer of the scheduler's own waits (a stand-in posted to it), or a function
    // runs (a run of its own, started from inside one).
    do
        serveFront();
    while (pending != 0 && scheduler.queue().empty() && !scheduler.slotRun().active() &&
           TypedNode::nestedRuns == 0);
}

void TypedEngine::deliver()
{
    if (Notifier* scheduler = Notifier::getOrCreate()) {
        scheduler->notify();
        return;
    }
    while (pending != 0)  // the scheduler is gone (process exit): serve the typed queue alone
        serveFront();
}

// --- Bringing values up to date ----------------------------------------------------------------

void TypedEngine::throwCycle()
{
    throw CycleError("Computed::get: the value depends on itself");
}

void TypedEngine::refresh(const DependentNode& constNode, bool reading)
{
    auto& node = const_cast<DependentNode&>(constNode);  // bringing up to date changes no value
    if (node.flags & Leaving)
        return;  // being destroyed: it gives what it holds
    if (node.state & kMovedFrom)
        DependentNode::fail("Computed::get: the value was moved from");
    if (node.state & (kRunning | kOnWalk))
        throwCycle();
    State& engine = state();
    if (TypedNode::nestedRuns == 0) {
        // Reads made while a run of the scheduler serves a wave count as one: a value that
        // fails in it is not run again while nothing changes.
        const Notifier* scheduler = Notifier::ifCreated();
        if (!scheduler || !scheduler->running)
            ++engine.reads;
        refreshOutermost(node);
        deliverIfIdle();
        return;
    }
    if (TypedNode::nestedRuns >= kNestedRunsBeforeDeferral && engine.trampolines != 0) {
        engine.deferred.push_back(&node);
        // Every run in progress is cut off, even one whose function catches the exception.
        for (Evaluation* run = engine.current; run; run = run->outer)
            run->cut = true;
        throw DeferredRead{};
    }
    try {
        walkFrom(node);
    } catch (const DeferredRead&) {
        throw;
    } catch (...) {
        // The reader depends on what failed, and finds out when it mends.
        if (reading && TypedNode::tracker) {
            try {
                TypedNode::recordRead(node);
            } catch (...) {
            }
        }
        throw;
    }
}

// The outermost read: runs nested too deep are taken up again here, the deepest first, each on
// a stack as short as this one, until the node is up to date. A function whose run was cut off
// that way runs again, once.
void TypedEngine::refreshOutermost(DependentNode& node)
{
    State& engine = state();
    ++engine.trampolines;
    struct Level {
        State& engine;
        ~Level()
        {
            if (--engine.trampolines == 0) {
                engine.deferred.clear();
                if (engine.walk.capacity() > kLargeRoom || engine.fresh.capacity() > kLargeRoom ||
                    engine.deferred.capacity() > kLargeRoom)
                    releaseLargeRoom(engine);
            }
        }
    } level{engine};
    for (;;) {
        try {
            walkFrom(node);
            return;
        } catch (const DeferredRead&) {
        }
        while (!engine.deferred.empty()) {
            DependentNode* deeper = engine.deferred.back();
            if (!deeper || !(deeper->state & kMarked)) {
                engine.deferred.pop_back();
                continue;
            }
            try {
                walkFrom(*deeper);
                if (!engine.deferred.empty() && engine.deferred.back() == deeper)
                    engine.deferred.pop_back();
            } catch (const DeferredRead&) {
                // A deeper one waits on top.
            }
        }
    }
}

// The next of the last inputs of `node`, from `next` on, that is not up to date and not in
// progress; `next` is left after it.
DependentNode* TypedEngine::nextToBringUpToDate(DependentNode& node, std::uint32_t& next) noexcept
{
    const Link* inputs = node.inputs();
    for (; next < node.count; ++next) {
        TypedNode* input = inputs[next].node;
        if (input && (input->state & kMarked) && !(input->state & (kRunning | kOnWalk))) {
            ++next;
            return &dependent(*input);
        }
    }
    return nullptr;
}

void TypedEngine::walkFrom(DependentNode& top)
{
    // Nested this deep in runs, a walk brings every last input of a node up to date before
    // it runs the node, changed ones before them or not: the runs to come find their inputs
    // up to date and nest no deeper.
    const bool flat = TypedNode::nestedRuns >= kNestedRunsBeforeFlat;
    if ((top.state & kMarked) == kDirty && !flat && !(top.flags & Failed)) {
        evaluate(top);  // nothing to look at first
        return;
    }
    State& engine = state();
    std::vector<Frame>& walk = engine.walk;
    const std::size_t base = walk.size();
    walk.emplace_back(&top);
    top.state |= kOnWalk;
    // The node on top of the walk, after the one just done has been taken off; null when the
    // walk is over. Nodes destroyed meanwhile are passed over.
    const auto below = [&walk, base]() -> DependentNode* {
        walk.pop_back();
        while (walk.size() > base) {
            if (DependentNode* node = walk.back().node)
                return node;
            walk.pop_back();
        }
        return nullptr;
    };
    try {
        DependentNode* node = &top;
        while (node) {
            if (node->state & kDirty) {
                if (flat) {
                    if (DependentNode* input = nextToBringUpToDate(*node, walk.back().next)) {
                        walk.emplace_back(input);
                        input->state |= kOnWalk;
                        node = input;
                        continue;
                    }
                }
                try {
                    if ((node->flags & Failed) && !engine.failures.empty()) {
                        // Failed in this read, and nothing has changed since: it throws again.
                        const auto failed = engine.failures.find(node);
                        if (failed != engine.failures.end() &&
                            failed->second.read == engine.reads &&
                            failed->second.epoch == engine.epoch)
                            std::rethrow_exception(failed->second.error);
                    }
                    node->state &= static_cast<std::uint8_t>(~kOnWalk);
                    evaluate(*node);
                } catch (const DeferredRead&) {
                    throw;
                } catch (...) {
                    if (walk.size() - 1 == base)
                        throw;
                    // An input failed: what reads it runs, and its read of the input throws
                    // the same (its function may catch it).
                    if (walk.back().node)
                        walk.back().node->state &= static_cast<std::uint8_t>(~kOnWalk);
                    node = below();
                    if (node)
                        node->state |= kDirty;
                    continue;
                }
                node = below();
                continue;
            }
            // Only checked: the inputs, in the order read, up to the first that is not up to
            // date, which is brought up to date first. One found changed marks this node dirty.
            const Link* inputs = node->inputs();
            const std::uint32_t count = node->count;
            std::uint32_t i = walk.back().next;
            for (; i < count; ++i) {
                // (A value's state is always 0.)
                TypedNode* input = inputs[i].node;
                if (input && (input->state & (kMarked | kRunning | kOnWalk)))
                    break;
            }
            if (i == count) {
                node->state &= static_cast<std::uint8_t>(~(kCheck | kOnWalk));
                node = below();
                continue;
            }
            walk.back().next = i;
            TypedNode* input = inputs[i].node;
            if (input->state & (kRunning | kOnWalk)) {
                // In progress further down the stack: the function runs, and its read of the
                // input, if it still makes one, reports the cycle.
                node->state |= kDirty;
                continue;
            }
            DependentNode* next = &dependent(*input);
            walk.emplace_back(next);
            next->state |= kOnWalk;
            node = next;
        }
    } catch (...) {
        for (std::size_t i = base; i < walk.size(); ++i)
            if (DependentNode* node = walk[i].node)
                node->state &= static_cast<std::uint8_t>(~kOnWalk);
        walk.erase(walk.begin() + static_cast<std::ptrdiff_t>(base), walk.end());
        throw;
    }
}

void TypedEngine::recordFailure(DependentNode& node) noexcept
{
    node.flags |= Failed | LastRunFailed;
    State& engine = state();
    try {
        engine.failures[&node] = {std::current_exception(), engine.reads, engine.epoch};
    } catch (...) {
        // Without the record the function runs again at its next read in this one.
    }
}

inline bool TypedEngine::evaluate(DependentNode& node)
{
    State& engine = state();
    Evaluation run;
    run.lastRead = nullptr;
    run.inputs = node.inputs();
    run.matched = 0;
    run.expected = node.count;
    run.nodeGone = false;
    run.diverged = false;
    run.lost = false;
    run.cut = false;
    run.node = &node;
    run.outer = engine.current;

    node.state = kRunning;
    ReadTracker* const outerReader = TypedNode::tracker;
    engine.current = &run;
    TypedNode::tracker = &run;
    ++TypedNode::nestedRuns;
    bool changed;
    try {
        changed = node.ops->run(node);
    } catch (...) {
        engine.current = run.outer;
        TypedNode::tracker = outerReader;
        --TypedNode::nestedRuns;
        failedRun(node, run);
    }
    engine.current = run.outer;
    TypedNode::tracker = outerReader;
    --TypedNode::nestedRuns;
    if (unusual(run) || run.matched != node.count ||
        (node.flags & (Failed | LastRunFailed | HasHoles)))
        return finishRun(node, run, changed);
    node.state &= static_cast<std::uint8_t>(~kRunning);
    if (changed)
        changedBy(node);
    return changed;
}

// A run that threw: the exception goes on, with the node out of date.
void TypedEngine::failedRun(DependentNode& node, Evaluation& run)
{
    State& engine = state();
    const auto truncate = [&] {
        if (run.diverged)
            engine.fresh.resize(run.freshBase);
    };
    // The object it runs for: another one if it was moved meanwhile, none once destroyed.
    DependentNode* const self = run.nodeGone ? run.node : &node;
    try {
        throw;
    } catch (const DeferredRead&) {
        truncate();
        if (self)
            self->state = static_cast<std::uint8_t>((self->state & ~kRunning) | kDirty);
        throw;
    } catch (const CycleError&) {
        if (self && engine.trial) {
            // A new function tried out closes a cycle: nothing of the runs it reached is kept
            // (see functionReplaced()); they run again when next needed.
            truncate();
            self->state = static_cast<std::uint8_t>((self->state & ~kRunning) | kDirty);
            throw;
        }
        failedAsUsual(self, run);
        truncate();
        if (run.cut)
            throw DeferredRead{};
        throw;
    } catch (...) {
        failedAsUsual(self, run);
        truncate();
        if (run.cut)
            throw DeferredRead{};
        throw;
    }
}

void TypedEngine::failedAsUsual(DependentNode* self, Evaluation& run) noexcept
{
    {
        if (self) {
            self->state = static_cast<std::uint8_t>((self->state & ~kRunning) | kDirty);
            // What it read before it failed are its inputs: their changes reach it.
            if (!run.lost) {
                try {
                    adoptInputs(*self, run);
                } catch (...) {
                }
            }
            recordFailure(*self);
        }
    }
}

// The end of a run off the common path: its inputs changed, it was destroyed or cut off, a
// read was lost, or it mends a failure.
bool TypedEngine::finishRun(DependentNode& node, Evaluation& run, bool changed)
{
    State& engine = state();
    const auto truncate = [&] {
        if (run.diverged)
            engine.fresh.resize(run.freshBase);
    };
    const auto notUpToDate = [&node] {
        node.state = static_cast<std::uint8_t>((node.state & ~kRunning) | kDirty);
    };
    if (run.nodeGone) {
        if (!run.node) {
            truncate();
            return false;
        }
        // Moved while its function ran: the run ends for the object moved to. A computed
        // value stored nothing, and runs again when read.
        DependentNode& moved = *run.node;
        run.nodeGone = false;
        if (moved.kind == Kind::Computed)
            moved.state |= kDirty;
        return finishRun(moved, run, false);
    }
    if (run.cut) {
        // A read was cut off and the function went on without it: it runs again.
        truncate();
        notUpToDate();
        throw DeferredRead{};
    }
    if (run.lost) {
        // A read could not be recorded: the value holds what the function returned, and the
        // next read runs it again.
        truncate();
        notUpToDate();
        if (changed)
            changedBy(node);
        return changed;
    }
    try {
        if (run.diverged || run.matched != node.count || (node.flags & HasHoles))
            adoptInputs(node, run);
    } catch (...) {
        truncate();
        notUpToDate();
        if (changed)
            changedBy(node);
        recordFailure(node);
        throw;
    }
    truncate();
    node.state &= static_cast<std::uint8_t>(~kRunning);
    if (node.flags & (Failed | LastRunFailed)) {
        // A value after a failure is news, whatever the value held before the failure.
        changed = true;
        node.flags &= static_cast<std::uint16_t>(~(Failed | LastRunFailed));
        eraseFailure(engine, node);
    }
    if (changed)
        changedBy(node);
    return changed;
}

// --- The inputs of a run -----------------------------------------------------------------------

void TypedEngine::trimInputs(DependentNode& node, std::uint32_t kept) noexcept
{
    Link* inputs = node.inputs();
    bool removed = false;
    for (std::uint32_t i = kept; i < node.count; ++i) {
        if (inputs[i].node) {
            removeSink(*inputs[i].node, inputs[i].back);
            removed = true;
        }
    }
    node.count = kept;
    if (node.flags & HasHoles)
        compactInputs(node);
    if (removed) {
        std::uint32_t depth = 1;
        for (std::uint32_t i = 0; i < node.count; ++i)
            depth = std::max(depth, depthOf(*node.inputs()[i].node) + 1);
        setDepth(node, depth);
    }
}

void TypedEngine::compactInputs(DependentNode& node) noexcept
{
    Link* inputs = node.inputs();
    std::uint32_t kept = 0;
    for (std::uint32_t i = 0; i < node.count; ++i) {
        const Link link = inputs[i];
        if (!link.node)
            continue;
        if (kept != i) {
            inputs[kept] = link;
            setBack(*link.node, link.back, kept);  // (a place nearer the front)
        }
        ++kept;
    }
    node.count = kept;
    clearHoles(node);
}

void TypedEngine::adoptInputs(DependentNode& node, Evaluation& run)
{
    if (!run.diverged) {
        if (run.matched != node.count || (node.flags & HasHoles))
            trimInputs(node, run.matched);
        return;
    }
    State& engine = state();
    TypedNode** fresh = engine.fresh.data() + run.freshBase;
    const std::size_t gathered = engine.fresh.size() - run.freshBase;

    // Each input once, numbered in the order first read.
    std::uint32_t count = 0;
    for (std::size_t i = 0; i < gathered; ++i) {
        TypedNode* input = fresh[i];
        if (!input || input->scratch != 0)
            continue;  // destroyed meanwhile, or read before
        input->scratch = ++count;
        fresh[count - 1] = input;
    }
    const auto unnumber = [&] {
        for (std::uint32_t i = 0; i < count; ++i)
            fresh[i]->scratch = 0;
    };
    Link* const old = node.inputs();
    const std::uint32_t oldCount = node.count;
    for (std::uint32_t i = 0; i < oldCount; ++i)
        if (TypedNode* input = old[i].node; input && input->scratch != 0)
            input->scratch |= kKept;

    // The room first, so that nothing fails once links change.
    Link local[2];
    Link* target = local;
    try {
        if (count > 2)
            target = allocateLinks(count);
        std::size_t listed = 0;  // inputs that nothing read so far
        for (std::uint32_t i = 0; i < count; ++i)
            if (fresh[i]->readers == 0)
                ++listed;
        reserveAtLeast(engine.marks, listedNodes + listed);
        for (std::uint32_t i = 0; i < count; ++i) {
            if (!(fresh[i]->scratch & kKept))
                reserveSink(*fresh[i], i);
            else if (i >= kInlineBacks)
                makeList(*fresh[i]);  // its link moves to a place the word cannot hold
        }
    } catch (...) {
        if (target != local)
            ::operator delete(target);
        unnumber();
        throw;
    }
    for (std::uint32_t i = 0; i < count; ++i)
        target[i] = {nullptr, 0};
    for (std::uint32_t i = 0; i < oldCount; ++i) {
        const Link link = old[i];
        if (!link.node)
            continue;
        if (link.node->scratch & kKept) {
            const std::uint32_t place = (link.node->scratch & ~kKept) - 1;
            target[place] = link;
            setBack(*link.node, link.back, place);
        } else {
            removeSink(*link.node, link.back);
        }
    }
    std::uint32_t depth = 1;
    for (std::uint32_t i = 0; i < count; ++i) {
        TypedNode* input = fresh[i];
        if (!target[i].node) {
            target[i].back = addSink(*input, node, i);  // room reserved above
            target[i].node = input;
        }
        depth = std::max(depth, depthOf(*input) + 1);
    }
    unnumber();
    releaseInputs(node);
    if (target != local) {
        node.heap = {target, count, 0};
        node.flags |= InputsOnHeap;
    } else {
        for (std::uint32_t i = 0; i < count; ++i)
            node.inPlace[i] = local[i];
    }
    node.count = count;
    setDepth(node, depth);
}

void TypedEngine::bridgeDepth(TypedNode& node) noexcept
{
    if (TypedBridge* bridge = bridgeFor(node)) {
        try {
            bridge->placeAt(depthOf(node));
        } catch (...) {
            // The observers keep their depths; they are still served after this node.
        }
    }
}

// A node's depth changes: a deeper one is passed on to what reads it, so that every node is
// deeper than its inputs; a shallower one stays with the node (what reads it is still deeper).
void TypedEngine::setDepth(DependentNode& node, std::uint32_t depth) noexcept
{
    if (depth == node.depth_)
        return;
    const bool deeper = depth > node.depth_;
    node.depth_ = depth;
    bridgeDepth(node);
    if (!deeper || !hasReaders(node))
        return;
    std::vector<TypedNode*>& stack = state().marks;
    const std::size_t base = stack.size();
    try {
        stack.push_back(&node);
        while (stack.size() > base) {
            DependentNode& above = dependent(*stack.back());
            stack.pop_back();
            forEachReaderLink(above, [&above, &stack](DependentNode& reader, std::uint32_t) {
                if (reader.depth_ <= above.depth_) {
                    reader.depth_ = above.depth_ + 1;
                    bridgeDepth(reader);
                    if (hasReaders(reader))
                        stack.push_back(&reader);
                }
            });
        }
    } catch (...) {
        stack.resize(base);  // for want of memory the depths below stay as they were
    }
}

// --- Leaving the graph, and moves --------------------------------------------------------------

// Nothing of the engine refers to `node` any more: not the queue, a walk, a run, the inputs a
// run gathers, a deferred read or a failure.
void TypedEngine::forget(TypedNode& node) noexcept
{
    State& engine = *instance;
    if (node.flags & Queued)
        for (std::size_t i = engine.head; i < engine.queue.size(); ++i)
            if (engine.queue[i].node == &node)
                engine.queue[i].node = nullptr;
    for (Frame& frame : engine.walk)
        if (frame.node == &node)
            frame.node = nullptr;
    if (engine.serving == &node)
        engine.serving = nullptr;
    for (Evaluation* run = engine.current; run; run = run->outer) {
        if (run->node == &node) {
            run->nodeGone = true;
            run->node = nullptr;
            run->expected = 0;
        }
        if (run->lastRead == &node)
            run->lastRead = nullptr;
    }
    for (TypedNode*& read : engine.fresh)
        if (read == &node)
            read = nullptr;
    for (DependentNode*& deferred : engine.deferred)
        if (deferred == &node)
            deferred = nullptr;
    eraseFailure(engine, node);
    if (node.flags & Observed)
        --engine.observed;
    node.flags &= Structure;
}

void TypedEngine::leave(TypedNode& node, bool serve)
{
    if (!instance)
        return;  // nothing was ever linked
    forget(node);
    // The functions that the waves below run may still read the node while its destructor
    // runs: they get what it holds, and it is not linked to them again.
    if (serve)
        node.flags |= Leaving;
    if (node.kind != Kind::Value) {
        DependentNode& self = dependent(node);
        Link* inputs = self.inputs();
        for (std::uint32_t i = 0; i < self.count; ++i)
            if (inputs[i].node)
                removeSink(*inputs[i].node, inputs[i].back);
        releaseInputs(self);
    }
    const std::uintptr_t word = node.readers;
    if (word == 0)
        return;  // (a node with a stand-in for observers always has a list)
    // What read this node is out of date, and its observers are served in this wave.
    if (hasReaders(node))
        markFrom(node, kDirty);
    forEachReaderLink(node, [](DependentNode& reader, std::uint32_t back) {
        reader.inputs()[back].node = nullptr;
        addHole(reader);
    });
    node.readers = 0;
    --listedNodes;
    if (!oneReader(word))
        SinkList::release(listOf(word));
    if (TypedBridge* bridge = bridgeFor(node)) {
        instance->bridges.erase(&node);
        if (instance->bridges.empty())  // the table's memory goes with the last one
            std::unordered_map<const TypedNode*, TypedBridge*>().swap(instance->bridges);
        node.flags &= static_cast<std::uint16_t>(~HasBridge);
        bridge->node = nullptr;
        delete bridge;  // tells its observers, as ~Observable does; may throw
    }
    if (serve && std::uncaught_exceptions() == 0)
        deliverIfIdle();
}

void TypedEngine::replace(TypedNode& from, TypedNode& to) noexcept
{
    to.readers = from.readers;
    to.state = from.state;
    to.flags = from.flags;
    from.readers = 0;
    from.flags = 0;
    from.state = from.kind == Kind::Value ? 0 : static_cast<std::uint8_t>(kMovedFrom | kDirty);
    if (to.readers != 0) {
        forEachReaderLink(to, [&to](DependentNode& reader, std::uint32_t back) {
            reader.inputs()[back].node = &to;
        });
        if (to.flags & HasBridge) {
            // The same number of entries: no rehash, nothing allocated.
            auto entry = instance->bridges.extract(&from);
            entry.key() = &to;
            entry.mapped()->node = &to;
            instance->bridges.insert(std::move(entry));
        }
    }
    if (to.kind != Kind::Value) {
        DependentNode& source = dependent(from);
        DependentNode& target = dependent(to);
        target.depth_ = source.depth_;
        target.count = source.count;
        target.ops = source.ops;
        if (to.flags & InputsOnHeap)
            target.heap = source.heap;
        else
            for (std::uint32_t i = 0; i < source.count; ++i)
                target.inPlace[i] = source.inPlace[i];
        source.count = 0;
        const Link* inputs = target.inputs();
        for (std::uint32_t i = 0; i < target.count; ++i) {
            if (TypedNode* input = inputs[i].node) {
                setReader(*input, inputs[i].back, dependent(to));
            }
        }
    }
    if (!instance)
        return;
    State& engine = *instance;
    if (engine.serving == &from)
        engine.serving = &to;
    if (to.flags & Queued)
        for (std::size_t i = engine.head; i < engine.queue.size(); ++i)
            if (engine.queue[i].node == &from)
                engine.queue[i].node = &to;
    for (Frame& frame : engine.walk)
        if (frame.node == &from)
            frame.node = &dependent(to);
    for (Evaluation* run = engine.current; run; run = run->outer) {
        if (run->node == &from) {
            // Its function runs for the object moved from, which keeps nothing it returns: the
            // run ends for this one (see finishRun()), its reads recorded for it.
            run->node = &dependent(to);
            run->inputs = dependent(to).inputs();
            run->nodeGone = true;
        }
        if (run->lastRead == &from)
            run->lastRead = nullptr;
    }
    for (TypedNode*& read : engine.fresh)
        if (read == &from)
            read = &to;
    for (DependentNode*& deferred : engine.deferred)
        if (deferred == &from)
            deferred = &dependent(to);
    if (!engine.failures.empty()) {
        const auto failed = engine.failures.find(&from);
        if (failed != engine.failures.end()) {
            try {
                engine.failures[&to] = failed->second;
            } catch (...) {
            }
            engine.failures.erase(failed);
        }
    }
}

}  // namespace detail

// --- The interface the headers call ------------------------------------------------------------

using detail::TypedEngine;

std::uint32_t TypedNode::depth() const noexcept
{
    return TypedEngine::depthOf(*this);
}

TypedNode::TypedNode(TypedNode&& other) noexcept : kind(other.kind)
{
    if (kind == Kind::Value)
        TypedEngine::replace(other, *this);
}

void TypedNode::recordRead(const TypedNode& node)
{
    auto& run = *static_cast<TypedEngine::Evaluation*>(tracker);
    if (!run.node)
        return;  // destroyed by its own function
    if (node.flags & TypedEngine::Leaving)
        return;  // being destroyed: not an input any more
    run.lastRead = &node;
    auto& self = const_cast<TypedNode&>(node);
    TypedEngine::State& engine = *TypedEngine::instance;
    try {
        if (!run.diverged) {
            DependentNode& reader = *run.node;
            const detail::Link* inputs = reader.inputs();
            while (run.matched < reader.count && !inputs[run.matched].node)
                ++run.matched;
            if (run.matched < reader.count && inputs[run.matched].node == &node) {
                ++run.matched;
                return;
            }
            // From the first read that leaves the last run's inputs on, they are gathered.
            run.freshBase = engine.fresh.size();
            detail::reserveAtLeast(engine.fresh, engine.fresh.size() + run.matched + 4);
            for (std::uint32_t i = 0; i < run.matched; ++i)
                if (inputs[i].node)
                    engine.fresh.push_back(inputs[i].node);
            run.diverged = true;
            run.expected = 0;
        }
        engine.fresh.push_back(&self);
    } catch (...) {
        run.lost = true;
        throw;
    }
}

void TypedNode::noteChange()
{
    TypedEngine::State& engine = TypedEngine::state();
    ++engine.epoch;
    if (readers != 0) {
        if ((flags & TypedEngine::HasBridge) && TypedEngine::bridgeFor(*this)->observed()) {
            flags |= TypedEngine::ChangedForObservers;
            if (!(flags & TypedEngine::Queued))
                TypedEngine::enqueue(*this);
        }
        if (TypedEngine::hasReaders(*this))
            TypedEngine::markFrom(*this, detail::kDirty);
    }
    if (!engine.fresh.empty())
        TypedEngine::changedWhileGathered(*this);
    TypedEngine::deliverIfIdle();
}

std::size_t TypedNode::waiting() noexcept
{
    return TypedEngine::pending;
}

void TypedNode::leaveGraph()
{
    TypedEngine::leave(*this);
}

void TypedNode::leaveGraphForMove()
{
    TypedEngine::leave(*this, false);
}

void TypedNode::serveAfterMove()
{
    TypedEngine::deliverIfIdle();
}

void TypedNode::takeLinksOf(TypedNode& other) noexcept
{
    TypedEngine::replace(other, *this);
}

Observable& TypedNode::observableForObservers() const
{
    auto& self = const_cast<TypedNode&>(*this);  // observing changes no value
    TypedEngine::countObserved(self);
    // A node observed this way keeps a list, even with no reader: its word is never 0, so that
    // its changes always reach the engine.
    if (readers == 0) {
        detail::reserveAtLeast(detail::TypedEngine::state().marks, detail::listedNodes + 1);
        self.readers = reinterpret_cast<std::uintptr_t>(detail::SinkList::make(0));
        ++detail::listedNodes;
    } else {
        TypedEngine::makeList(self);
    }
    if (!(flags & TypedEngine::HasBridge)) {
        auto* bridge = new detail::TypedBridge(self);
        try {
            bridge->placeAt(depth());
            TypedEngine::state().bridges.emplace(this, bridge);
        } catch (...) {
            delete bridge;
            throw;
        }
        self.flags |= TypedEngine::HasBridge;
    }
    return *TypedEngine::bridgeFor(*this);
}

void TypedNode::attachObserver(Observer& observer) const
{
    observableForObservers().addObserver(observer);
    broughtUpToDate();
}

void TypedNode::observersInStep() const noexcept
{
    // A change made before any observer could see it is no news to the new one.
    auto& self = const_cast<TypedNode&>(*this);
    if (!(self.flags & TypedEngine::Queued))
        self.flags &= static_cast<std::uint16_t>(~TypedEngine::ChangedForObservers);
}

void TypedNode::detachObserver(Observer& observer) const
{
    if (detail::TypedBridge* bridge = TypedEngine::bridgeFor(*this))
        bridge->removeObserver(observer);
}

void TypedNode::broughtUpToDate() const noexcept
{
    // A computed value not up to date links to what it reads now, so that their changes reach
    // its new observer; an exception is left to the observer's own read.
    if (kind != Kind::Value && (state & detail::kMarked) && !(state & detail::kMovedFrom)) {
        try {
            TypedEngine::refresh(static_cast<const DependentNode&>(*this), false);
        } catch (...) {
        }
    }
    observersInStep();
}

// --- Nodes with functions ----------------------------------------------------------------------

DependentNode::DependentNode(DependentNode&& other) noexcept : TypedNode(std::move(other))
{
    TypedEngine::replace(other, *this);
}

DependentNode::~DependentNode() noexcept(false)
{
    if (count != 0 || readers != 0 || flags != 0 || (state & (Running | OnWalk)) || nestedRuns != 0)
        TypedEngine::leave(*this);
}

void DependentNode::refresh(bool reading) const
{
    TypedEngine::refresh(*this, reading);
}

bool DependentNode::functionReplaced()
{
    if (state & (Running | OnWalk))
        fail("Computed::setFunction: the value is being computed");
    TypedEngine::State& engine = TypedEngine::state();
    const std::uint8_t stateBefore = state;
    const std::uint16_t failedBefore = flags & (TypedEngine::Failed | TypedEngine::LastRunFailed);
    state |= Dirty;
    // What reads the value may change: marked first, so that a run of the new function that
    // reaches this value through them finds it running (a cycle), whatever they held. They
    // run only if the new function gives another value.
    if (TypedEngine::hasReaders(*this))
        TypedEngine::markFrom(*this, detail::kCheck);
    DependentNode* const outerTrial = engine.trial;
    engine.trial = this;
    struct Trial {
        TypedEngine::State& engine;
        DependentNode* outer;
        ~Trial() { engine.trial = outer; }
    } trial{engine, outerTrial};
    try {
        TypedEngine::refresh(*this, false);
    } catch (const detail::CycleError&) {
        // Refused: the node is as it was, its inputs and its value untouched.
        state = stateBefore;
        flags = static_cast<std::uint16_t>(
            (flags & ~(TypedEngine::Failed | TypedEngine::LastRunFailed)) | failedBefore);
        // What was marked above, and failed on the way, runs again when next needed: the
        // failures of this attempt are no longer current. It finds the value unchanged, so
        // observers waiting for the next wave are not served for it.
        ++engine.epoch;
        return false;
    } catch (...) {
        // Kept, failing as any function may: what reads the value and observes it finds out,
        // now, and the function's exception goes on (one that serving them throws goes in its
        // place).
        TypedEngine::valueReplaced(*this);
        const std::exception_ptr failure = std::current_exception();
        TypedEngine::deliverIfIdle();
        std::rethrow_exception(failure);
    }
    TypedEngine::valueReplaced(*this);
    TypedEngine::deliverIfIdle();
    return true;
}

void DependentNode::runNow()
{
    TypedEngine::countObserved(*this);
    TypedEngine::refresh(*this, false);
}

void DependentNode::leaveDependentGraph()
{
    TypedEngine::leave(*this);
}

void DependentNode::takeDependentLinksOf(DependentNode& other)
{
    TypedEngine::replace(other, *this);
}

void DependentNode::fail(const char* message)
{
    throw std::logic_error(message);
}

}  // namespace orv
