// orv/Value.h - a typed value that tells its observers when it changes
//
// A Value holds one `T` and is an observable (orv/Observable.h): set() stores a new value and,
// when it differs from the old one, posts the value's StateChangedEvent, so that observers,
// lazy objects and computed values (orv/Computed.h) over it are served in the scheduler's
// order, once per wave:
//
//     orv::Value<double> price(10.0);
//     orv::Value<int> quantity(3);
//     orv::Computed<double> total([&] { return price.get() * quantity.get(); });
//     orv::FunctionObserver show({total}, [&] { std::cout << total.get() << '\n'; });
//
//     price.set(12.0);                       // show prints 36
//     orv::Notifier::blockNotifications();   // several sets, one wave
//     price.set(20.0);
//     quantity.set(5);
//     orv::Notifier::unblockNotifications(); // show prints 100, once
//
// A get() made while a computed value's function runs makes this value one of its inputs;
// peek() reads without that.

#ifndef ORV_VALUE_H
#define ORV_VALUE_H

#include <orv/Notifier.h>
#include <orv/Observable.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace orv {

template <class T>
class Value;
template <class T>
class Computed;

namespace detail {

class ComputedCore;
class Evaluation;

// What a value and a computed value share: a version, counted up whenever what get() returns
// changes, and a mark that an evaluation uses to find the inputs it has already seen.
class TrackedNode {
public:
    TrackedNode(const TrackedNode&) = delete;
    TrackedNode& operator=(const TrackedNode&) = delete;

protected:
    TrackedNode(const Observable& observablePart, bool computedNode) noexcept
            : observable(&observablePart), computed(computedNode)
    {}
    // Trivial, so that an observer told of the node's destruction (by the observable part's
    // destructor, which runs after this one) may still read `observable`.
    ~TrackedNode() = default;

    // The node is being destroyed while functions run: none of those runs takes it as an
    // input. Called first by the destructors of the classes that derive from this one.
    void leaveRuns() const noexcept;

    // Records a read of this node in the evaluation that runs, if any.
    void noteRead() const;
    // Records a read of this node whose bringing up to date failed: the reader depends on
    // it, and sees a version that never matches.
    void noteFailedRead() const;

private:
    friend class Evaluation;
    friend class ComputedCore;
    template <class U>
    friend class orv::Value;

    // What is read least first: a walk over a computed value's inputs looks at the version
    // and the flag, and at the members that a computed value puts after them (the first in
    // the padding after the flag).
    const Observable* observable;  // the node's observable part
    mutable std::uint64_t mark = 0;
    mutable std::uint64_t version = 0;
    const bool computed;  // a ComputedCore
};

// An input of a computed value: the node and its version when it was last read.
struct Input {
    const TrackedNode* node;
    std::uint64_t seen;
};

constexpr std::uint64_t kNoVersion = ~std::uint64_t{0};

// The inputs of a computed value: up to two in place (most functions read one or two
// values), more in a vector that the computed value keeps apart from what is read often.
class InputList {
public:
    explicit InputList(std::vector<Input>& storage) noexcept : heap(storage) {}
    InputList(const InputList&) = delete;
    InputList& operator=(const InputList&) = delete;
    ~InputList() = default;

    std::size_t size() const noexcept { return count; }
    Input& operator[](std::size_t i) noexcept { return data()[i]; }
    const Input& operator[](std::size_t i) const noexcept { return data()[i]; }
    const Input* begin() const noexcept { return data(); }
    const Input* end() const noexcept { return data() + count; }

    void erase(std::size_t i) noexcept
    {
        Input* inputs = data();
        for (std::size_t j = i + 1; j < count; ++j)
            inputs[j - 1] = inputs[j];
        --count;
        if (!local)
            heap.pop_back();
    }

    void truncate(std::size_t n) noexcept
    {
        count = static_cast<std::uint32_t>(n);
        if (!local)
            heap.resize(n);
    }

    // Takes the inputs of `fresh`, leaving it with what it can reuse.
    void take(std::vector<Input>& fresh) noexcept
    {
        count = static_cast<std::uint32_t>(fresh.size());
        if (count <= kInPlace) {
            for (std::size_t i = 0; i < count; ++i)
                inPlace[i] = fresh[i];
            local = true;
            std::vector<Input>().swap(heap);
        } else {
            heap.swap(fresh);
            local = false;
        }
    }

private:
    static constexpr std::size_t kInPlace = 2;

    Input* data() noexcept { return local ? inPlace : heap.data(); }
    const Input* data() const noexcept { return local ? inPlace : heap.data(); }

    std::uint32_t count = 0;
    bool local = true;
    Input inPlace[kInPlace] = {};
    std::vector<Input>& heap;
};

class NoTracking;

// The process's state of typed values: the evaluation in progress and the count of changes.
struct Tracking {
    static inline Evaluation* current = nullptr;
    static inline const NoTracking* untracked = nullptr;  // the innermost section, if any
    static inline std::uint64_t changes = 0;              // counted up by every Value that changes
    static inline std::uint64_t stamps = 0;               // the marks handed out so far
    // The walks bringing computed values up to date that are in progress (one inside a run
    // that another has started, and so on), and the count of the outermost ones so far.
    static inline unsigned walks = 0;
    static inline std::uint64_t outermostWalks = 0;
};

// No evaluation sees the reads made while it lives (an untracked section, or the observers
// served by a set() made inside an evaluation).
class NoTracking {
public:
    NoTracking() noexcept : saved(Tracking::current), outer(Tracking::untracked)
    {
        Tracking::current = nullptr;
        Tracking::untracked = this;
    }
    ~NoTracking()
    {
        Tracking::current = saved;
        Tracking::untracked = outer;
    }
    NoTracking(const NoTracking&) = delete;
    NoTracking& operator=(const NoTracking&) = delete;

private:
    friend class Evaluation;

    Evaluation* saved;
    const NoTracking* outer;
};

// The inputs one run of a computed value's function reads. While the reads repeat the last
// run's inputs in order, they are only counted (and their versions noted in place); from the
// first difference on they are gathered afresh, each once.
class Evaluation {
public:
    explicit Evaluation(InputList& lastInputs) noexcept
            : inputs(lastInputs), outer(Tracking::current)
    {
        Tracking::current = this;
    }
    ~Evaluation() { close(); }
    Evaluation(const Evaluation&) = delete;
    Evaluation& operator=(const Evaluation&) = delete;

    void read(const TrackedNode& node, std::uint64_t version)
    {
        if (matched < inputs.size() && inputs[matched].node == &node)
            inputs[matched++].seen = version;
        else
            readOther(node, version);
    }

    // The run has ended: reads no longer reach it.
    void close() noexcept { Tracking::current = outer; }

    // True when the run read exactly the last run's inputs, in their order.
    bool sameInputs() const noexcept { return matched == inputs.size(); }
    // The run read a prefix of the last inputs and nothing else.
    bool prefixOnly() const noexcept { return matched != kDiverged; }
    std::size_t prefixLength() const noexcept { return matched; }
    std::vector<Input>& freshInputs() noexcept { return fresh; }
    // A read could not be recorded: what the run read is not known.
    bool lostRead() const noexcept { return lost; }

    // The run in progress whose last inputs are `lastInputs`, if any.
    static Evaluation* over(const InputList& lastInputs) noexcept
    {
        Evaluation* found = nullptr;
        forEachRun([&](Evaluation& run) {
            if (&run.inputs == &lastInputs)
                found = &run;
        });
        return found;
    }

    // `node` is being destroyed: no run in progress keeps it among the inputs it gathers
    // afresh (where it may be whether it was one of the last inputs or not).
    static void forget(const TrackedNode& node) noexcept
    {
        forEachRun([&](Evaluation& run) {
            std::vector<Input>& gathered = run.fresh;
            gathered.erase(std::remove_if(gathered.begin(), gathered.end(),
                                          [&](const Input& input) { return input.node == &node; }),
                           gathered.end());
        });
    }

    // The last run's input `i` has been destroyed and taken out of the inputs: the count of
    // the reads that repeat them no longer counts it.
    void inputErased(std::size_t i) noexcept
    {
        if (matched != kDiverged && i < matched)
            --matched;
    }

private:
    // `matched` once the reads have left the last run's inputs.
    static constexpr std::size_t kDiverged = ~std::size_t{0};

    // Calls `visit(Evaluation&)` for every run in progress: those that see the reads, and
    // those that an untracked section has set aside.
    template <class Visit>
    static void forEachRun(Visit visit) noexcept
    {
        for (Evaluation* run = Tracking::current; run; run = run->outer)
            visit(*run);
        for (const NoTracking* section = Tracking::untracked; section; section = section->outer)
            for (Evaluation* run = section->saved; run; run = run->outer)
                visit(*run);
    }

    // A read that does not repeat the next of the last run's inputs: from the first one on,
    // the inputs are gathered afresh, each once.
    // A read that could not be recorded (for want of memory) leaves the run's inputs unknown.
    [[gnu::noinline]] void readOther(const TrackedNode& node, std::uint64_t version)
    {
        try {
            if (matched != kDiverged) {
                // (An input destroyed while the function runs leaves the inputs shorter.)
                const std::size_t kept = std::min(matched, inputs.size());
                fresh.reserve(kept + 4);
                stamp = ++Tracking::stamps;
                for (std::size_t i = 0; i < kept; ++i) {
                    fresh.push_back(inputs[i]);
                    inputs[i].node->mark = stamp;
                }
                matched = kDiverged;
            }
            if (node.mark == stamp)
                return;  // read before in this run
            fresh.push_back({&node, version});
            node.mark = stamp;
        } catch (...) {
            lost = true;
            throw;
        }
    }

    InputList& inputs;
    Evaluation* outer;
    std::size_t matched = 0;  // the reads so far that repeat the last run's inputs
    std::uint64_t stamp = 0;
    bool lost = false;
    std::vector<Input> fresh;
};

inline void TrackedNode::leaveRuns() const noexcept
{
    if (Tracking::current || Tracking::untracked)
        Evaluation::forget(*this);
}

inline void TrackedNode::noteRead() const
{
    if (Tracking::current)
        Tracking::current->read(*this, version);
}

inline void TrackedNode::noteFailedRead() const
{
    if (Tracking::current)
        Tracking::current->read(*this, kNoVersion);
}

template <class T, class = void>
struct HasEquality : std::false_type {};
template <class T>
struct HasEquality<T, std::enable_if_t<std::is_convertible_v<
                          decltype(std::declval<const T&>() == std::declval<const T&>()), bool>>>
        : std::true_type {};

// True when `a` and `b` compare equal; false for a type without operator==.
template <class T>
bool sameValue(const T& a, const T& b)
{
    if constexpr (HasEquality<T>::value)
        return static_cast<bool>(a == b);
    else
        return false;
}

}  // namespace detail

/// Runs `function` with no computed value seeing the get() calls it makes, and returns what
/// it returns: inside a computed value's function, what is read there does not become an
/// input.
template <class Function>
decltype(auto) untracked(Function&& function)
{
    const detail::NoTracking section;
    return std::forward<Function>(function)();
}

/// An observable holding a `T`, which posts a change when it is set to a different value.
///
/// get() returns the value and, inside the function of a computed value (orv/Computed.h),
/// makes this value one of that computed value's inputs; peek() only returns it. set() stores
/// the new value and posts this observable's StateChangedEvent when the value changed: by
/// `operator==` when `T` has one, otherwise always. Inside a blocked section
/// (Notifier::blockNotifications()) several sets make one wave.
///
/// It is passed wherever an observable is taken: to a FunctionObserver's sources, to
/// writeGraph(), to addObserver() of an observer's own. A Value is neither copied nor moved:
/// its observers are attached to this object. Destroying it while observers are attached
/// tells them as ~Observable does; computed values over it accept and stop depending on it.
/// Not thread-safe.
template <class T>
class Value : public Observable, private detail::TrackedNode {
public:
    /// The type of the value.
    using value_type = T;

    /// Holds `initial`; no observers.
    explicit Value(T initial) : TrackedNode(*this, false), current(std::move(initial)) {}

    /// Holds a value-initialized `T`.
    Value() : Value(T()) {}

    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;

    /// Tells and detaches every observer, as ~Observable does.
    ~Value() noexcept(false) override { leaveRuns(); }

    /// The value; inside a computed value's function, makes this value an input of it.
    const T& get() const
    {
        noteRead();
        return current;
    }

    /// The value, without making it an input of any computed value.
    const T& peek() const noexcept { return current; }

    /// Stores `value` and, when it differs from the value held (always, for a `T` without
    /// `operator==`), posts this observable's StateChangedEvent.
    ///
    /// Delivers before returning unless delivery is blocked or running. Throws what
    /// assigning a `T` throws, with the old value kept and nothing posted, and what an
    /// update of the delivery it starts throws, with the new value stored. A posting that
    /// fails for want of memory (std::bad_alloc) reaches no observer, with the new value
    /// stored: computed values over it still give what it makes them when read.
    void set(T value)
    {
        if (detail::sameValue(current, value))
            return;
        current = std::move(value);
        ++version;
        ++detail::Tracking::changes;
        // The observers served now are no part of a computed value being evaluated.
        const detail::NoTracking delivery;
        notifyObservers();
    }

private:
    template <class U>
    friend class Computed;
    friend class detail::ComputedCore;

    T current;
};

}  // namespace orv

#endif  // ORV_VALUE_H
