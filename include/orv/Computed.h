// orv/Computed.h - a value computed lazily from others, its inputs found as it runs
//
// A Computed holds a function and the last value it returned. Its inputs are the values
// (orv/Value.h) and computed values whose get() the function calls; they are found afresh at
// every run, so a branch not taken drops its inputs:
//
//     orv::Value<bool> useNet(true);
//     orv::Value<double> net(100.0), gross(120.0);
//     orv::Computed<double> shown([&] { return useNet.get() ? net.get() : gross.get(); });
//
//     shown.get();        // 100: runs the function; inputs useNet and net
//     gross.set(130.0);   // not an input: shown stays up to date
//     useNet.set(false);  // shown is out of date, and runs again when next read
//
// A computed value is a lazy object (orv/LazyObject.h) over its inputs: a change of an input
// reaches its observers (function observers, lazy objects, observers of any class) in the same
// wave, after it, and the function runs only when the value is read, at most once per change.
// Computed values over it are not told: they check their inputs when they are read, so a
// change costs nothing where nothing observes. Reading a computed value always gives what the
// function would give now, also inside a blocked section or an observer's update.

#ifndef ORV_COMPUTED_H
#define ORV_COMPUTED_H

#include <orv/LazyObject.h>
#include <orv/Notifier.h>
#include <orv/Observable.h>
#include <orv/Observer.h>
#include <orv/Value.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace orv {

class FunctionObserver;

namespace detail {

class ComputedCore;

// What a computed value reads seldom: laid out before the node part, so that what every walk
// reads follows the version.
struct ComputedColdPart {
    mutable std::vector<Input> inputsBeyondTwo;
    mutable std::uint32_t demandNext = 0;  // the walk that passes a change of demand on
    mutable const ComputedCore* demandBelow = nullptr;
    mutable std::size_t demand = 0;  // see ComputedCore::raiseDemand()
    // What the last run threw, while it is the last, in which outermost walk, and at what
    // count of changes.
    mutable std::exception_ptr failure;
    mutable std::uint64_t failedInWalk = 0;
    mutable std::uint64_t failedAtChanges = 0;
};

// The part of a computed value that does not depend on its type: the inputs, the state, and
// bringing the value up to date.
//
// Up to date means: every input is up to date and has the version this value saw when it
// last ran (or last checked). A value that no change can have reached since it was last up
// to date (not told of one, and no Value has changed anywhere since) is up to date without
// looking; otherwise it is checked, and it runs its function only when an input's version
// differs (or it has never run, or its last run failed).
//
// Bringing a value up to date walks its last inputs depth first, in the order they were
// read, without recursion: each value on the walk links to the one below it. The walk over a
// value's inputs stops at the first one found changed, because the run may take another
// branch from there on; a value is settled (checked, run if needed) once the inputs before
// that point are up to date, so that its function finds them so and returns from each get()
// at once. Only an input that a run reads after the first changed one, or for the first
// time, is brought up to date from inside that run; past kNestedWalksBeforeFlat walks nested
// that way, a walk brings every last input up to date first (a flat walk).
class ComputedCore : public LazyObject, private ComputedColdPart, public TrackedNode {
public:
    ComputedCore(const ComputedCore&) = delete;
    ComputedCore& operator=(const ComputedCore&) = delete;

protected:
    // Runs the function of `value` and stores its result; true when the result differs from
    // the value held (or there was none).
    using Compute = bool (*)(const ComputedCore& value);

    explicit ComputedCore(Compute computeFunction) noexcept
            : TrackedNode(static_cast<const Observable&>(*this), true), compute(computeFunction),
              inputs(inputsBeyondTwo)
    {}
    ~ComputedCore() noexcept(false) override
    {
        leaveRuns();
        if (demand != 0)
            for (const Input& input : inputs)
                if (input.node->computed)
                    lowerDemand(&computedOf(*input.node));
    }

    // Attaches `observer`, which is not a computed value: from now on this value posts its
    // changes, and so does every computed value it is computed from.
    void addPlainObserver(Observer& observer) const
    {
        Observable::addObserver(observer);
        observed();
    }

    // Brings the value up to date and records the read; throws what that throws.
    void read() const
    {
        if (state & kBusy)
            throwCycle();
        if (checkedAt != Tracking::changes)
            bringUpToDate();
        noteRead();
    }

    // Brings the value up to date without recording the read.
    void refresh() const
    {
        if (state & kBusy)
            throwCycle();
        if (checkedAt != Tracking::changes) {
            const NoTracking untracked;
            bringUpToDate();
        }
    }

    using LazyObject::update;

    void update(EventIterator begin, EventIterator end) override
    {
        markTold();
        // Computed values over this one find out when they are read; only an observer of
        // another kind, here or further down, needs the change posted.
        if (demand != 0)
            LazyObject::update(begin, end);
    }

    void delayedUpdate() const override
    {
        if (state & kRunInUpdate) {
            state &= ~kRunInUpdate;
            evaluate();
        }
    }

    // An input destroyed first: this value stops depending on it and keeps what it holds.
    // On a walk, it runs when the walk comes back to it (its inputs have moved); while its
    // function runs, the run no longer counts it either.
    void observableDestroyed(const Observable& gone) override
    {
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            if (inputs[i].node->observable == &gone) {
                inputs.erase(i);
                if (state & kEvaluating)
                    if (Evaluation* run = Evaluation::over(inputs))
                        run->inputErased(i);
                if (state & kOnWalk)
                    state |= kInputChanged;
                return;
            }
        }
    }

private:
    friend class orv::FunctionObserver;  // attaches observers of another kind

    // The state, one bit each.
    enum : std::uint8_t {
        kTold = 1,            // a change has reached it since it was last up to date
        kNeverRun = 2,        // its function has not run yet
        kFailed = 4,          // the last run threw
        kEvaluating = 8,      // its function runs
        kOnWalk = 16,         // a walk bringing values up to date passes through it
        kInputChanged = 32,   // on a walk: an input compared so far has changed
        kInputsUnknown = 64,  // the inputs are not those of the last run
        kRunInUpdate = 128,   // settled to run, from inside updateNow()
    };
    static constexpr std::uint8_t kBusy = kEvaluating | kOnWalk;
    static constexpr std::uint8_t kMustRun = kNeverRun | kFailed | kInputChanged;
    static_assert(kInputsUnknown == kInputChanged << 1);

    // `checkedAt` of a value that must be checked whatever the count of changes (which
    // never reaches it).
    static constexpr std::uint64_t kUnchecked = ~std::uint64_t{0};

    static const ComputedCore& computedOf(const TrackedNode& node) noexcept
    {
        return static_cast<const ComputedCore&>(node);
    }

    // An observer of another kind has been attached: this value posts its changes from now
    // on. One that may be out of date (never run, failed, or not checked since a change) is
    // brought up to date now, so that its inputs are those it reads now and their changes
    // reach it: when a run fails, the inputs it read before are attached, and the
    // observer's own read finds out.
    void observed() const noexcept
    {
        raiseDemand(this);
        if (checkedAt != Tracking::changes) {
            try {
                refresh();
            } catch (...) {
            }
        }
    }

    [[noreturn]] static void throwCycle()
    {
        throw std::logic_error("Computed::get: the value depends on itself");
    }

    void markTold() const noexcept
    {
        state |= kTold;
        checkedAt = kUnchecked;
    }

    // The demand of a computed value: one for each observer of another kind ever attached,
    // and one for each computed value over it whose own demand is not zero. A value posts its
    // changes while its demand is not zero. Raising a demand from zero raises the demand of
    // every computed input, lowering one to zero lowers theirs: a walk without recursion,
    // through the values themselves, that allocates nothing.
    static void raiseDemand(const ComputedCore* node) noexcept { changeDemand(node, true); }
    static void lowerDemand(const ComputedCore* node) noexcept { changeDemand(node, false); }

    static void changeDemand(const ComputedCore* node, bool raise) noexcept
    {
        // True when the demand of `n` turns from zero, or to zero: the change goes on.
        const auto turns = [raise](const ComputedCore* n) {
            return raise ? n->demand++ == 0 : --n->demand == 0;
        };
        if (!turns(node))
            return;
        node->demandNext = 0;
        node->demandBelow = nullptr;
        while (node) {
            const ComputedCore* next = nullptr;
            while (!next && node->demandNext < node->inputs.size()) {
                const TrackedNode* input = node->inputs[node->demandNext++].node;
                if (input->computed) {
                    const ComputedCore* computedInput = &computedOf(*input);
                    if (turns(computedInput))
                        next = computedInput;
                }
            }
            if (next) {
                next->demandNext = 0;
                next->demandBelow = node;
                node = next;
            } else {
                node = node->demandBelow;
            }
        }
    }

    // The walks nested in runs (each started by a run that reads an input not up to date)
    // beyond which a walk is flat (see bringUpToDate()).
    static constexpr unsigned kNestedWalksBeforeFlat = 256;

    // A walk in progress; the first of a read starts a new outermost walk.
    class WalkInProgress {
    public:
        WalkInProgress() noexcept
        {
            if (Tracking::walks++ == 0)
                ++Tracking::outermostWalks;
        }
        ~WalkInProgress() { --Tracking::walks; }
        WalkInProgress(const WalkInProgress&) = delete;
        WalkInProgress& operator=(const WalkInProgress&) = delete;
    };

    // The last run threw inside the outermost walk in progress, and no value has changed
    // since: within it, every read of this value throws that again, and the function runs
    // once per walk at most (once more after a function on the walk has set a value).
    bool failedOnThisWalk() const noexcept
    {
        return (state & kFailed) && Tracking::walks != 0 &&
               failedInWalk == Tracking::outermostWalks && failedAtChanges == Tracking::changes &&
               failure;
    }

    // Keeps what the run that just failed on a walk threw, for the reads of the same walk.
    void keepFailure() const noexcept
    {
        if (state & kFailed) {
            failure = std::current_exception();
            failedInWalk = Tracking::outermostWalks;
            failedAtChanges = Tracking::changes;
        }
    }

    // Puts the value on a walk, above `below`, whose input `entry` it is.
    void enterWalk(const ComputedCore* below, const Input* entry) const noexcept
    {
        walkBelow = below;
        walkEntry = entry;
        walkNext = 0;
        // Inputs not known to be the last run's count as changed: the value runs at once.
        const std::uint8_t s = state;
        state =
            static_cast<std::uint8_t>((s & ~kInputChanged) | kOnWalk | ((s & kInputsUnknown) >> 1));
    }

    // Out of line, so that the reads that find the value up to date stay small. When it
    // throws, the computed value whose function is reading, if any, records the read as one
    // that failed.
    [[gnu::noinline]] void bringUpToDate() const
    {
        if (failedOnThisWalk()) {
            noteFailedRead();
            std::rethrow_exception(failure);
        }
        const WalkInProgress inProgress;
        // A walk started inside a run that is itself nested this deep in others brings
        // every last input up to date before it runs a value, instead of leaving those after
        // the first changed one to the run: the runs to come then find their inputs up to
        // date and nest no deeper, and the stack stays small however long the graph.
        const bool flat = Tracking::walks > kNestedWalksBeforeFlat;
        const ComputedCore* top = this;
        const std::uint64_t changesAtStart = Tracking::changes;
        enterWalk(nullptr, nullptr);
        try {
            for (;;) {
                // The inputs up to date are compared on the way; the next one that may not
                // be is brought up to date first, and compared when the walk comes back. The
                // first input found changed ends the walk over this value's inputs (but on a
                // flat walk): the run may no longer read those after it.
                const ComputedCore* next = nullptr;
                const Input* entry = nullptr;
                if (!(top->state & kInputChanged) || flat) {
                    std::uint32_t i = top->walkNext;
                    const std::uint32_t count = static_cast<std::uint32_t>(top->inputs.size());
                    for (; i < count; ++i) {
                        const Input& input = top->inputs[i];
                        if (input.node->computed) {
                            const ComputedCore& computedInput = computedOf(*input.node);
                            if (computedInput.checkedAt != Tracking::changes) {
                                if (computedInput.state & (kBusy | kFailed)) {
                                    // On this walk already, or running: it depends on what
                                    // reads it. (A flat walk also looks at inputs that the
                                    // run may no longer read: the value runs, and its read
                                    // of the input, if it makes one, reports the cycle.)
                                    if ((computedInput.state & kBusy) && !flat)
                                        throwCycle();
                                    // Failed on this walk: the value runs, and its read of
                                    // the input throws what the input threw.
                                    if ((computedInput.state & kBusy) ||
                                        computedInput.failedOnThisWalk()) {
                                        top->state |= kInputChanged;
                                        if (flat)
                                            continue;
                                        break;
                                    }
                                }
                                next = &computedInput;
                                entry = &input;
                                break;
                            }
                        }
                        if (input.node->version != input.seen) {
                            top->state |= kInputChanged;
                            if (!flat)
                                break;
                        }
                    }
                    top->walkNext = i + 1;  // the entry after the one walked into
                }
                if (next) {
                    next->enterWalk(top, entry);
                    top = next;
                    continue;
                }
                try {
                    top->settle(changesAtStart);
                } catch (...) {
                    // The exception of a value brought up to date for another one goes to
                    // that one's function, which reads it: the value below runs, and finds
                    // it there.
                    top->keepFailure();
                    if (top == this)
                        throw;
                    top->state &= ~kOnWalk;
                    top = top->walkBelow;
                    top->state |= kInputChanged;
                    continue;
                }
                top->state &= ~kOnWalk;
                const ComputedCore* below = top->walkBelow;
                if (!below)
                    return;
                // Its entry in the inputs below: where an input of the value below has been
                // destroyed meanwhile, that value runs anyway (see observableDestroyed()).
                if (top->walkEntry->seen != top->version)
                    below->state |= kInputChanged;
                top = below;
            }
        } catch (...) {
            for (; top; top = top->walkBelow)
                top->state &= ~kOnWalk;
            noteFailedRead();
            throw;
        }
    }

    // Every input is up to date: runs the function if one of them has changed since this
    // value saw it, otherwise takes the value as up to date. Where a function run on the
    // walk (which began at `changesAtWalk`) has set a value, the inputs compared before that
    // are compared again.
    void settle(std::uint64_t changesAtWalk) const
    {
        bool run = (state & kMustRun) != 0;
        if (!run) {
            if (Tracking::changes != changesAtWalk)
                run = inputChangedSinceCompared();
            if (!run)
                checkedAt = Tracking::changes;
        }
        if (state & kTold) {
            // The lazy object's flag follows: updateNow() runs delayedUpdate().
            state = static_cast<std::uint8_t>((state & ~kTold) | (run ? kRunInUpdate : 0));
            updateNow();
            if (state & kRunInUpdate) {
                state &= ~kRunInUpdate;
                evaluate();
            }
        } else if (run) {
            evaluate();
        }
    }

    // True when an input has changed since this value saw it, or is a computed value no
    // longer known to be up to date.
    [[gnu::noinline]] bool inputChangedSinceCompared() const noexcept
    {
        for (const Input& input : inputs)
            if (input.node->version != input.seen ||
                (input.node->computed && computedOf(*input.node).checkedAt != Tracking::changes))
                return true;
        return false;
    }

    void evaluate() const
    {
        const std::uint64_t changesAtStart = Tracking::changes;
        state = static_cast<std::uint8_t>((state & ~kTold) | kEvaluating);
        Evaluation evaluation(inputs);
        try {
            if (compute(*this))
                ++version;
        } catch (...) {
            evaluation.close();
            state &= ~kEvaluating;
            failed();
            keepInputsOfFailedRun(evaluation);
            throw;
        }
        evaluation.close();
        state &= ~kEvaluating;
        if (evaluation.lostRead()) {
            keepRunWithoutInputs();
            return;
        }
        if (!evaluation.sameInputs())
            adoptInputsOfRun(evaluation);
        if (state & kFailed)
            failure = nullptr;
        state &= ~(kNeverRun | kFailed | kInputsUnknown);
        // Told of a change while it ran (its function set one of its inputs): not up to date.
        if (!(state & kTold))
            checkedAt = changesAtStart;
    }

    void failed() const noexcept
    {
        state |= kFailed;
        markTold();
    }

    [[gnu::noinline]] void adoptInputsOfRun(Evaluation& evaluation) const
    {
        try {
            adoptInputs(evaluation);
        } catch (...) {
            state |= kInputsUnknown;
            failed();
            throw;
        }
    }

    // A run that threw has read a prefix of what a run reads while its inputs stay as they
    // are, and the input that failed last (at a version that never matches): those become
    // the inputs, so that the next read walks them first and runs again only where the
    // failed run would be repeated as it was. When they cannot be adopted, the next read runs
    // the function without walking the inputs first.
    void keepInputsOfFailedRun(Evaluation& evaluation) const noexcept
    {
        state |= kInputsUnknown;
        if (evaluation.lostRead())
            return;
        try {
            if (!evaluation.sameInputs())
                adoptInputs(evaluation);
            state &= ~kInputsUnknown;
        } catch (...) {
        }
    }

    // The function returned, but a read it made could not be recorded (its function caught
    // the std::bad_alloc): the value holds what it returned, and the next read runs the
    // function again, without walking the inputs first.
    [[gnu::noinline]] void keepRunWithoutInputs() const noexcept
    {
        state = static_cast<std::uint8_t>((state & ~(kNeverRun | kFailed)) | kInputsUnknown);
        failure = nullptr;
        markTold();
    }

    // Makes the inputs of the run just made the inputs of this value: attaches the new ones,
    // detaches those no longer read. A new one that would close a cycle is refused, and the
    // inputs stay as they were.
    void adoptInputs(Evaluation& evaluation) const
    {
        if (evaluation.prefixOnly()) {
            // (An input destroyed while the function ran may have shortened the inputs.)
            const std::size_t kept = std::min(evaluation.prefixLength(), inputs.size());
            for (std::size_t i = kept; i < inputs.size(); ++i)
                dropInput(inputs[i].node);
            inputs.truncate(kept);
            return;
        }
        std::vector<Input>& fresh = evaluation.freshInputs();
        const std::uint64_t oldMark = ++Tracking::stamps;
        const std::uint64_t newMark = ++Tracking::stamps;
        for (const Input& input : inputs)
            input.node->mark = oldMark;
        std::vector<const TrackedNode*> added;
        std::size_t kept = 0;
        for (const Input& input : fresh) {
            if (input.node->mark == newMark)
                continue;  // read twice, across a run of another value
            if (input.node->mark != oldMark)
                added.push_back(input.node);
            input.node->mark = newMark;
            fresh[kept++] = input;
        }
        fresh.resize(kept);
        std::size_t attached = 0;
        try {
            for (; attached < added.size(); ++attached)
                added[attached]->observable->addObserver(selfObserver());
        } catch (const std::logic_error&) {
            detachAdded(added, attached);
            throwCycle();
        } catch (...) {
            detachAdded(added, attached);
            throw;
        }
        if (demand != 0)
            for (const TrackedNode* node : added)
                if (node->computed)
                    raiseDemand(&computedOf(*node));
        for (const Input& input : inputs)
            if (input.node->mark != newMark)
                dropInput(input.node);
        inputs.take(fresh);
    }

    // Detaches from an input no longer read; its demand no longer counts this value's.
    void dropInput(const TrackedNode* node) const
    {
        node->observable->removeObserver(selfObserver());
        if (demand != 0 && node->computed)
            lowerDemand(&computedOf(*node));
    }

    void detachAdded(const std::vector<const TrackedNode*>& added, std::size_t count) const
    {
        for (std::size_t i = 0; i < count; ++i)
            added[i]->observable->removeObserver(selfObserver());
    }

    Observer& selfObserver() const noexcept
    {
        return const_cast<ComputedCore&>(*this);  // attaching does not change the value
    }

    // What a walk reads first, in what the node part leaves free after it, then the inputs.
    mutable std::uint8_t state = kTold | kNeverRun;
    // The walk that brings a value up to date runs through the values themselves: the
    // input to look at next, the value below and this value's entry in its inputs.
    mutable std::uint32_t walkNext = 0;
    mutable std::uint64_t checkedAt = kUnchecked;  // the count of changes when last up to date
    mutable const ComputedCore* walkBelow = nullptr;
    mutable const Input* walkEntry = nullptr;
    const Compute compute;
    mutable InputList inputs;  // the last run's, in the order first read
};

// The function of a computed value: held in place when it is small (a lambda capturing a
// few references), on the heap otherwise.
class HeldFunction {
public:
    HeldFunction() = default;
    HeldFunction(const HeldFunction&) = delete;
    HeldFunction& operator=(const HeldFunction&) = delete;
    ~HeldFunction()
    {
        if (destroy)
            destroy(buffer);
    }

    template <class Function, class Argument>
    void hold(Argument&& argument)
    {
        if constexpr (inPlace<Function>) {
            new (buffer) Function(std::forward<Argument>(argument));
            destroy = [](void* held) noexcept { static_cast<Function*>(held)->~Function(); };
        } else {
            *reinterpret_cast<Function**>(buffer) = new Function(std::forward<Argument>(argument));
            destroy = [](void* held) noexcept { delete *static_cast<Function**>(held); };
        }
    }

    // The function held, which is a `Function`.
    template <class Function>
    Function& get() noexcept
    {
        if constexpr (inPlace<Function>)
            return *std::launder(reinterpret_cast<Function*>(buffer));
        else
            return **std::launder(reinterpret_cast<Function**>(buffer));
    }

private:
    static constexpr std::size_t kSize = 3 * sizeof(void*);
    template <class Function>
    static constexpr bool inPlace = sizeof(Function) <= kSize &&
                                    alignof(Function) <= alignof(void*);

    alignas(void*) unsigned char buffer[kSize];
    void (*destroy)(void*) noexcept = nullptr;
};

}  // namespace detail

/// A value of type `T` computed by a function from other values, lazily, its inputs found
/// as the function runs.
///
/// The inputs are the Value and Computed objects whose get() the function calls, found afresh
/// at every run: a branch not taken drops its inputs, a new one is attached. get() brings the
/// value up to date and returns it: the function runs only when an input has changed since
/// its last run (by `operator==` of the input's type, where it has one), so at most once per
/// wave, and never while nothing reads or observes the value. A read always gives what the function
/// would return now, also inside a blocked section or from an observer served before this value.
/// The first read after a value has changed anywhere checks the inputs' versions, walking up
/// through the computed values not checked since (a cost in the size of what the value is
/// computed from, however little changed); later reads return at once.
///
/// A computed value is a lazy object over its inputs. Once an observer of another kind than a
/// computed value has been attached to it (through addObserver(), or as a FunctionObserver's
/// source), directly or through computed values over it, a change of an input marks it out of
/// date and posts its StateChangedEvent, so that such observers are served in the same wave,
/// after it, once; a FunctionObserver given it as a source and reading it sees it up to date.
/// A value not known to be up to date (never run, failed, or reached by a change since it
/// was last up to date) is brought up to date when such an observer is attached to it, so
/// that its inputs are those it reads now (an exception it throws then is left to the
/// observer's own read).
/// A computed value that no such observer needs is not told of a change at all (computed
/// values find out when they are read): a graph picture then shows it as it was left by its
/// last read. It is passed to FunctionObserver's sources and to writeGraph() as the lazy
/// object it is. The class is final: every way of attaching to it goes through the above.
///
/// Bringing a value up to date brings only what the function reads up to date: its inputs
/// are looked at in the order the last run read them, and the first one found changed ends
/// the looking, since the function may take another branch from there on (so a branch that
/// a guard no longer takes is not run, even in the wave that turns the guard). An input that
/// is out of date is brought up to date before the function runs, without recursion, while
/// no input read before it has changed: a chain of any length whose links have each been
/// read once is brought up to date on a small stack. An input that the run reads after the
/// first changed one, or for the first time, is brought up to date from inside the run, so
/// a chain never read, or one whose links each read a changed value before the link below,
/// nests runs in runs. Past 256 such runs nested in each other, a read brings every input
/// of a value's last run up to date before running it, changed ones before them or not: the
/// stack stays small however long the chain, and there alone a branch that a guard no
/// longer takes may be run (an exception from it reaches a reader only if the run reads it).
///
/// Neither copied nor moved. Destruction detaches the value from its inputs and tells its
/// dependents as ~Observable does; an input destroyed first is accepted, the value no longer
/// depending on it (its function must then not read it again). Not thread-safe.
template <class T>
class Computed final : public detail::ComputedCore {
public:
    /// The type of the value.
    using value_type = T;

    /// A value computed by `function`, a callable (move-only ones too) taking no arguments
    /// and returning what converts to `T`. The function is not called here; the value is out
    /// of date until first read.
    template <class Function,
              class = std::enable_if_t<std::conjunction_v<
                  std::negation<std::is_base_of<detail::ComputedCore, std::decay_t<Function>>>,
                  std::is_constructible<std::decay_t<Function>, Function>,
                  std::is_invocable_r<T, std::decay_t<Function>&>>>>
    explicit Computed(Function&& function) : ComputedCore(&run<std::decay_t<Function>>)
    {
        formula.template hold<std::decay_t<Function>>(std::forward<Function>(function));
    }

    Computed(const Computed&) = delete;
    Computed& operator=(const Computed&) = delete;

    /// Detaches from the inputs, then tells and detaches the dependents.
    ~Computed() noexcept(false) override = default;

    /// The value, brought up to date; inside another computed value's function, makes this
    /// value an input of it.
    ///
    /// Throws std::logic_error("Computed::get: the value depends on itself") when the value
    /// depends on itself: its function reads it, directly or through others (with the graph
    /// and every value as they were). An exception from the function passes through and
    /// leaves this value out of date, holding what it held: the next read runs the function
    /// again. An input whose function throws makes the get() of it inside this value's
    /// function throw the same exception (the function may catch it); within one read, a
    /// value that failed is not run again, and each get() of it throws what it threw, until
    /// a function run in that read sets a value.
    ///
    /// Throws std::bad_alloc when attaching a new input or recording a read fails for want of
    /// memory, with this value out of date as above (and, when the function has just
    /// returned, holding what it returned, which the values over it see). A function that
    /// catches that std::bad_alloc itself returns what it returns, and the next read runs it
    /// again.
    const T& get() const
    {
        read();
        return *current;
    }

    /// The value, brought up to date, without making it an input of any computed value;
    /// throws as get().
    const T& peek() const
    {
        refresh();
        return *current;
    }

    /// Attaches `observer` to this value's changes, at the back, as Observable::addObserver()
    /// does; throws as it does.
    void addObserver(Observer& observer) const { addPlainObserver(observer); }
    /// Detaches `observer` (see Observable::removeObserver).
    using Observable::removeObserver;

private:
    template <class Function>
    static bool run(const detail::ComputedCore& core)
    {
        const Computed& self = static_cast<const Computed&>(core);
        T next = self.formula.template get<Function>()();
        if (self.current && detail::sameValue(*self.current, next))
            return false;
        self.current = std::move(next);
        return true;
    }

    mutable detail::HeldFunction formula;
    mutable std::optional<T> current;
};

}  // namespace orv

#endif  // ORV_COMPUTED_H
