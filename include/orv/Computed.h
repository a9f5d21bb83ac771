// orv/Computed.h - a value computed from others, its inputs found as its function runs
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
// A computed value that nothing observes runs only when read. One that is observed (by an
// effect, orv/Effect.h, or an observer of any class) is brought up to date in the wave that
// changes one of its inputs, after them, and its observers are served only when its value
// differs: a value that comes out the same stops the wave below it.

#ifndef ORV_COMPUTED_H
#define ORV_COMPUTED_H

#include <orv/TypedNode.h>
#include <orv/Value.h>

#include <cstddef>
#include <new>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace orv {

class Observer;

namespace detail {

// The function of a computed value or an effect: held in place when it is small (a lambda
// capturing three references), on the heap otherwise. The node's operations know its type.
class FunctionSlot {
public:
    static constexpr std::size_t kSize = 3 * sizeof(void*);

    template <class Function>
    static constexpr bool inPlace =
        sizeof(Function) <= kSize &&
        alignof(Function) <= alignof(void*) && std::is_nothrow_move_constructible_v<Function>;

    template <class Function, class Argument>
    void hold(Argument&& argument)
    {
        if constexpr (inPlace<Function>)
            new (buffer) Function(std::forward<Argument>(argument));
        else
            *reinterpret_cast<Function**>(buffer) = new Function(std::forward<Argument>(argument));
    }

    template <class Function>
    Function& get() noexcept
    {
        if constexpr (inPlace<Function>)
            return *std::launder(reinterpret_cast<Function*>(buffer));
        else
            return **std::launder(reinterpret_cast<Function**>(buffer));
    }

    // Moves the function at `from` to `to`; with `from` null, destroys the one at `to`.
    template <class Function>
    static void manage(void* to, void* from) noexcept
    {
        auto& target = *static_cast<FunctionSlot*>(to);
        if (!from) {
            if constexpr (inPlace<Function>)
                target.get<Function>().~Function();
            else
                delete &target.get<Function>();
            return;
        }
        auto& source = *static_cast<FunctionSlot*>(from);
        if constexpr (inPlace<Function>) {
            new (target.buffer) Function(std::move(source.get<Function>()));
            source.get<Function>().~Function();
        } else {
            *reinterpret_cast<Function**>(target.buffer) = &source.get<Function>();
        }
    }

    alignas(void*) unsigned char buffer[kSize];
};

// A callable that a computed value of `T` may hold: not a computed value itself, and callable
// with no arguments, giving what converts to `T`.
template <class Function, class T>
constexpr bool isFunctionOf =
    std::conjunction_v<std::negation<std::is_base_of<TypedNode, std::decay_t<Function>>>,
                       std::is_constructible<std::decay_t<Function>, Function>,
                       std::is_invocable_r<T, std::decay_t<Function>&>>;

}  // namespace detail

/// The requirement on the function of a computed value of `T`: a callable taking no
/// arguments whose result converts to `T`, which the value can hold (copied or moved in,
/// move-only ones too), and not a typed node itself. With `T` void it is the requirement on
/// an effect's function, whose result, if any, is dropped.
///
/// `void` for a `Function` that meets it, no type otherwise: a constructor or a member
/// declared `template <class Function, class = RequireFunctionOf<Function, T>>` takes part in
/// overload resolution only for such functions.
template <class Function, class T>
using RequireFunctionOf = std::enable_if_t<detail::isFunctionOf<Function, T>>;

/// A value of type `T` computed by a function from other values, its inputs found as the
/// function runs.
///
/// The inputs are the Value and Computed objects whose get() the function calls, found afresh
/// at every run: a branch not taken drops its inputs, a new one is linked. get() brings the
/// value up to date and returns it: the function runs only when an input has changed since its
/// last run, so at most once per wave. A read always gives what the function would return now,
/// also inside a batch or from an observer served before this value. A chain of computed
/// values of any length is read on an ordinary stack; in a long chain read for the first time
/// a function may run twice for one read, so a function computes its result and does nothing
/// else (what should happen because of a value belongs in an Effect).
///
/// A computed value that something observes (an effect, an observer attached through
/// addObserver(), a FunctionObserver that has it as a source) is brought up to date in every
/// wave that changes one of its inputs, after them, and its observers are served only when the
/// result differs from the value held, at most once per wave. `Equal` says what "differs"
/// means, as for Value: DefaultEquality (`operator==` where `T` has one), AlwaysChanged, or a
/// comparator of one's own. A value not up to date when an observer is attached is brought up
/// to date then (an exception it throws is left to the observer's own read).
///
/// Moved, never copied: what depended on the old object depends on the new one, and the
/// object moved from must not be read (get() throws std::logic_error). Destroying a computed
/// value is a change for what reads it; its observers are told as ~Observable tells them.
/// Not thread-safe.
template <class T, class Equal = DefaultEquality>
class Computed final : public DependentNode, private detail::EqualityHolder<Equal> {
public:
    /// The type of the value.
    using value_type = T;
    /// What says whether a new result equals the value held: `equal(a, b)` true means
    /// unchanged, and what depends on the value is not told.
    using equality_type = Equal;

    /// A value computed by `function`, a callable (move-only ones too) taking no arguments
    /// and returning what converts to `T`. The function is not called here; the value is out
    /// of date until first read.
    template <class Function, class = RequireFunctionOf<Function, T>>
    explicit Computed(Function&& function)
            : DependentNode(Kind::Computed, operations<std::decay_t<Function>>())
    {
        slot.template hold<std::decay_t<Function>>(std::forward<Function>(function));
    }

    /// A value computed by `function`, its results compared by `equal`.
    template <class Function, class = RequireFunctionOf<Function, T>>
    Computed(Function&& function, Equal equal)
            : DependentNode(Kind::Computed, operations<std::decay_t<Function>>()),
              detail::EqualityHolder<Equal>(std::move(equal))
    {
        slot.template hold<std::decay_t<Function>>(std::forward<Function>(function));
    }

    /// Takes the function, the value and the place in the graph of `other`.
    Computed(Computed&& other) noexcept(std::is_nothrow_move_constructible_v<T>)
            : DependentNode(std::move(other)), detail::EqualityHolder<Equal>(other)
    {
        takeFunctionAndValueOf(other);
    }

    /// Leaves the graph as the destructor does, then takes the place of `other`.
    Computed& operator=(Computed&& other)
    {
        if (this != &other) {
            leaveGraphForMove();
            dropFunctionAndValue();
            static_cast<detail::EqualityHolder<Equal>&>(*this) = other;
            takeDependentLinksOf(other);
            takeFunctionAndValueOf(other);
            serveAfterMove();
        }
        return *this;
    }

    Computed(const Computed&) = delete;
    Computed& operator=(const Computed&) = delete;

    /// Leaves its inputs; what reads it is out of date, and observers of other kinds are told
    /// and detached as ~Observable does (and may throw as it does).
    ~Computed() noexcept(false)
    {
        try {
            leaveDependentGraph();
        } catch (...) {
            dropFunctionAndValue();
            throw;
        }
        dropFunctionAndValue();
    }

    /// The value, brought up to date; inside another function, makes this value an input.
    ///
    /// Throws std::logic_error("Computed::get: the value depends on itself") when the value
    /// depends on itself (its function reads it, directly or through others), with the graph
    /// and every value as they were. An exception from the function passes through and leaves
    /// the value out of date, holding what it held; the next read runs the function again,
    /// but within one read (and while no value changes) each get() of a value that failed
    /// throws what it threw without running it again. A function that reads a failed value
    /// depends on it all the same.
    const T& get() const
    {
        if (state != 0)
            refreshHeld(true);
        noteRead();
        return *value();
    }

    /// The value, brought up to date, without making it an input; throws as get().
    const T& peek() const
    {
        if (state != 0)
            refreshHeld(false);
        return *value();
    }

    /// Replaces the function by `function` (a callable as the constructor takes), as a cell
    /// takes a new formula: the new function runs now, and what reads or observes the value
    /// is told when its result differs, as for a change of an input. Every link stays.
    ///
    /// Throws std::logic_error("Computed::setFunction: the function would make the value depend
    /// on itself") when the new function reads the value, directly or through others, with the
    /// old function, the inputs and the value as they were; and what the new function throws
    /// otherwise, with the new function kept and the value out of date (its next read runs it
    /// again). Not while this value's own function runs (std::logic_error).
    template <class Function, class = RequireFunctionOf<Function, T>>
    void setFunction(Function&& function)
    {
        using Held = std::decay_t<Function>;
        detail::FunctionSlot previous;
        const Operations* const previousOps = ops;
        if (state & (Running | OnWalk))
            fail("Computed::setFunction: the value is being computed");
        if (previousOps)
            previousOps->manage(&previous, &slot);
        ops = nullptr;
        try {
            slot.template hold<Held>(std::forward<Function>(function));
        } catch (...) {
            restoreFunction(previousOps, previous);
            throw;
        }
        ops = &operations<Held>();
        bool accepted = false;
        try {
            accepted = functionReplaced();
        } catch (...) {
            if (previousOps)
                previousOps->manage(&previous, nullptr);
            throw;
        }
        if (!accepted) {
            ops->manage(&slot, nullptr);
            restoreFunction(previousOps, previous);
            fail("Computed::setFunction: the function would make the value depend on itself");
        }
        if (previousOps)
            previousOps->manage(&previous, nullptr);
    }

    /// Holds `value` from now on, reading nothing: the function is dropped, as a cell that
    /// holds a number instead of a formula. What reads or observes the value is told when it
    /// differs. Every link to what reads it stays.
    void setValue(T value)
    {
        setFunction([held = std::move(value)]() -> T { return held; });
    }

    /// Attaches `observer`, served in each wave in which this value changes, after it;
    /// throws std::bad_alloc.
    void addObserver(Observer& observer) const { attachObserver(observer); }
    /// Detaches `observer`.
    void removeObserver(Observer& observer) const { detachObserver(observer); }

private:
    template <class Function>
    static bool run(DependentNode& node)
    {
        auto& self = static_cast<Computed&>(node);
        T next = self.slot.template get<Function>()();
        if (tracker->nodeGone)
            return false;  // destroyed by its own function
        if (self.held) {
            if (self.equality()(static_cast<const T&>(*self.value()), static_cast<const T&>(next)))
                return false;
            *self.value() = std::move(next);
        } else {
            new (self.storage) T(std::move(next));
            self.held = true;
        }
        return true;
    }

    // The operations for a function of type `Function`, made at compile time.
    template <class Function>
    static const Operations& operations() noexcept
    {
        static constexpr Operations forFunction{
            &run<Function>, &detail::FunctionSlot::manage<Function>, &typeid(Computed)};
        return forFunction;
    }

    T* value() const noexcept { return std::launder(reinterpret_cast<T*>(storage)); }

    // Brings the value up to date; a read while it is destroyed may find none.
    void refreshHeld(bool reading) const
    {
        refresh(reading);
        if (!held)
            fail("Computed::get: the value is being destroyed");
    }

    // After the links: `ops` is the function's of `other`, which keeps its moved-from value.
    void takeFunctionAndValueOf(Computed& other) noexcept(std::is_nothrow_move_constructible_v<T>)
    {
        if (ops)
            ops->manage(&slot, &other.slot);
        other.ops = nullptr;
        if (other.held) {
            new (storage) T(std::move(*other.value()));
            held = true;
        }
    }

    // Puts the function moved to `previous` back (none when `previousOps` is null).
    void restoreFunction(const Operations* previousOps, detail::FunctionSlot& previous) noexcept
    {
        ops = previousOps;
        if (previousOps)
            previousOps->manage(&slot, &previous);
    }

    void dropFunctionAndValue() noexcept
    {
        if (ops)
            ops->manage(&slot, nullptr);
        ops = nullptr;
        if (held)
            value()->~T();
        held = false;
    }

    detail::FunctionSlot slot;
    bool held = false;
    alignas(T) mutable unsigned char storage[sizeof(T)];
};

/// A computed value deduced from its function: `orv::Computed c([&] { return a.get() + 1; });`.
template <class Function>
Computed(Function) -> Computed<std::decay_t<std::invoke_result_t<Function&>>>;

}  // namespace orv

#endif  // ORV_COMPUTED_H
