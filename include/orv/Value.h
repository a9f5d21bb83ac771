// orv/Value.h - a typed value that tells what depends on it when it changes
//
// A Value holds one `T`. set() stores a new value and, when it differs from the old one,
// marks what was computed from it (orv/Computed.h) as out of date and serves what observes
// that (effects of orv/Effect.h, observers of any class), once per wave, each after its inputs:
//
//     orv::Value<double> price(10.0);
//     orv::Value<int> quantity(3);
//     orv::Computed<double> total([&] { return price.get() * quantity.get(); });
//     orv::Effect show([&] { std::cout << total.get() << '\n'; });   // prints 30
//
//     price.set(12.0);         // show prints 36
//     {
//         orv::Batch batch;    // several sets, one wave (orv/Notifier.h)
//         price.set(20.0);
//         quantity.set(5);
//     }                        // show prints 100, once
//
// A get() made while a computed value's or an effect's function runs makes this value one of
// its inputs; peek() reads without that.

#ifndef ORV_VALUE_H
#define ORV_VALUE_H

#include <orv/TypedNode.h>

#include <type_traits>
#include <utility>

namespace orv {

class Observer;

namespace detail {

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

// Holds the comparator of a value: as an empty base when it is an empty class, so that it
// takes no room, as a member otherwise.
template <class Equal, bool = std::is_empty_v<Equal> && !std::is_final_v<Equal>>
class EqualityHolder : private Equal {
protected:
    EqualityHolder() = default;
    explicit EqualityHolder(Equal equal) : Equal(std::move(equal)) {}
    const Equal& equality() const noexcept { return *this; }
};
template <class Equal>
class EqualityHolder<Equal, false> {
protected:
    EqualityHolder() = default;
    explicit EqualityHolder(Equal equal) : held(std::move(equal)) {}
    const Equal& equality() const noexcept { return held; }

private:
    Equal held;
};

}  // namespace detail

/// What "unchanged" means by default: equal by `operator==` where the type has one; a type
/// without it counts every new value as a change.
struct DefaultEquality {
    /// True when `a == b` (false for a type without operator==).
    template <class T>
    bool operator()(const T& a, const T& b) const
    {
        return detail::sameValue(a, b);
    }
};

/// Every new value is a change, equal or not: what depends on the value is told at each set.
struct AlwaysChanged {
    /// Always false: no two values are the same.
    template <class T>
    bool operator()(const T&, const T&) const noexcept
    {
        return false;
    }
};

/// Runs `function` with no computed value or effect seeing the get() calls it makes, and
/// returns what it returns: inside a function, what is read there does not become an input.
template <class Function>
decltype(auto) untracked(Function&& function)
{
    const detail::UntrackedSection section;
    return std::forward<Function>(function)();
}

/// A value of type `T` that tells what depends on it when it is set to a different value.
///
/// get() returns the value and, inside the function of a computed value or an effect, makes
/// this value one of its inputs; peek() only returns it. set() stores the new value; when it
/// differs from the one held, what was computed from it is out of date and what observes that
/// is served: at once, or, inside a Batch (or a blocked section of the Notifier) or a
/// function's run, when the batch or the outermost read ends. Several sets in one batch make
/// one wave.
///
/// `Equal` says what "differs" means: `equal(old, new)` true means unchanged. The default,
/// DefaultEquality, is `operator==` where `T` has one (so a `double` holding NaN counts every
/// set as a change, NaN being unequal to itself), and counts every set as a change for a `T`
/// without it; AlwaysChanged counts every set as a change; any other callable of two `const T&`
/// returning `bool` may be given, such as one that takes two NaNs as equal.
///
/// A Value takes no memory beyond its own until something reads or observes it. It is moved,
/// never copied: what depended on the old object depends on the new one. Observers of other
/// kinds (a FunctionObserver's sources, addObserver()) are served after each change.
/// Destroying a value is a change: what was computed from it is out of date, and its observers
/// are told as ~Observable tells them. Not thread-safe.
template <class T, class Equal = DefaultEquality>
class Value : public TypedNode, private detail::EqualityHolder<Equal> {
public:
    /// The type of the value.
    using value_type = T;
    /// What says whether a new value equals the one held: `equal(a, b)` true means unchanged.
    using equality_type = Equal;

    /// Holds `initial`.
    explicit Value(T initial) : TypedNode(Kind::Value), current(std::move(initial)) {}

    /// Holds `initial`, compared with new values by `equal`.
    Value(T initial, Equal equal)
            : TypedNode(Kind::Value), detail::EqualityHolder<Equal>(std::move(equal)),
              current(std::move(initial))
    {}

    /// Holds a value-initialized `T`.
    Value() : Value(T()) {}

    /// Takes the value and the place in the graph of `other`, which keeps a value moved from
    /// and nothing that depends on it.
    Value(Value&& other) noexcept(std::is_nothrow_move_constructible_v<T>)
            : TypedNode(std::move(other)), detail::EqualityHolder<Equal>(other),
              current(std::move(other.current))
    {}

    /// Leaves the graph as the destructor does, then takes the place of `other`.
    Value& operator=(Value&& other)
    {
        if (this != &other) {
            current = std::move(other.current);
            static_cast<detail::EqualityHolder<Equal>&>(*this) = other;
            leaveGraphForMove();
            takeLinksOf(other);
            serveAfterMove();
        }
        return *this;
    }

    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;

    /// What was computed from this value is out of date; observers of other kinds are told
    /// and detached as ~Observable does (and may throw as it does).
    ~Value() noexcept(false)
    {
        if (readers != 0 || nestedRuns != 0)
            leaveGraph();
    }

    /// The value; inside a function, makes this value one of its inputs.
    const T& get() const
    {
        noteRead();
        return current;
    }

    /// The value, without making it an input.
    const T& peek() const noexcept { return current; }

    /// Stores `value` and, when it differs from the value held (by the value's equality: the
    /// default is `operator==`, always for a `T` without it), marks what depends on it and
    /// serves what observes that.
    ///
    /// Throws what assigning a `T` throws, with the old value kept and nothing marked, and
    /// what a function or an observer served by the wave it starts throws, with the new value
    /// stored (the nodes still waiting are served by the next wave).
    void set(T value)
    {
        if (this->equality()(static_cast<const T&>(current), static_cast<const T&>(value)))
            return;
        current = std::move(value);
        valueChanged();
    }

    /// Attaches `observer`, served after every change of this value; throws std::bad_alloc.
    void addObserver(Observer& observer) const { attachObserver(observer); }
    /// Detaches `observer`.
    void removeObserver(Observer& observer) const { detachObserver(observer); }

private:
    T current;
};

/// A value deduced from its initial value: `orv::Value price(10.0);`.
template <class T>
Value(T) -> Value<T>;

}  // namespace orv

#endif  // ORV_VALUE_H
