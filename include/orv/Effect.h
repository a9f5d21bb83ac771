// orv/Effect.h - a function run again after each wave that changes what it read
//
// An Effect runs its function at once, and again once after each wave in which a value it
// read (orv/Value.h, orv/Computed.h) changed. Its inputs are found afresh at every run, as a
// computed value's are; destroying the effect stops it:
//
//     orv::Value<int> count(1);
//     orv::Computed<int> doubled([&] { return count.get() * 2; });
//     orv::Effect print([&] { std::cout << doubled.get() << '\n'; });   // prints 2
//
//     count.set(2);   // prints 4
//     count.set(2);   // nothing: no change

#ifndef ORV_EFFECT_H
#define ORV_EFFECT_H

#include <orv/Computed.h>
#include <orv/TypedNode.h>

#include <type_traits>
#include <typeinfo>
#include <utility>

namespace orv {

/// A function run at once and again after each wave in which a value it read changed.
///
/// The function is served in depth order among all observers, after every value it read, at
/// most once per wave, but for a wave that its own run changes again: it is served again,
/// until what it read settles. Runs that never settle stop the wave after 100,000 such runs
/// with std::logic_error("Effect: its runs keep changing what they read"), out of the set()
/// or unblock that started it. A function that throws lets the exception out of the
/// constructor, or of the set() or unblock that started the wave; it runs again after the
/// next change of what it read. Moved, never copied. Not thread-safe.
class Effect final : public DependentNode {
public:
    /// Runs `function`, a callable taking no arguments (move-only ones too), now and after
    /// each wave that changes what it read. Throws what the function throws.
    template <class Function, class = std::enable_if_t<std::conjunction_v<
                                  std::negation<std::is_base_of<TypedNode, std::decay_t<Function>>>,
                                  std::is_constructible<std::decay_t<Function>, Function>,
                                  std::is_invocable<std::decay_t<Function>&>>>>
    explicit Effect(Function&& function)
            : DependentNode(Kind::Effect, operations<std::decay_t<Function>>())
    {
        slot.template hold<std::decay_t<Function>>(std::forward<Function>(function));
        try {
            runNow();
        } catch (...) {
            leaveDependentGraph();
            dropFunction();
            throw;
        }
    }

    /// Takes the function and the place in the graph of `other`, which stops.
    Effect(Effect&& other) noexcept : DependentNode(std::move(other)) { takeFunctionOf(other); }

    /// Stops as the destructor does, then takes the place of `other`.
    Effect& operator=(Effect&& other)
    {
        if (this != &other) {
            leaveGraphForMove();
            dropFunction();
            takeDependentLinksOf(other);
            takeFunctionOf(other);
            serveAfterMove();
        }
        return *this;
    }

    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

    /// Stops: the function does not run again.
    ~Effect() noexcept(false)
    {
        try {
            leaveDependentGraph();
        } catch (...) {
            dropFunction();
            throw;
        }
        dropFunction();
    }

private:
    template <class Function>
    static bool run(DependentNode& node)
    {
        static_cast<Effect&>(node).slot.template get<Function>()();
        return false;
    }

    // The operations for a function of type `Function`, made at compile time.
    template <class Function>
    static const Operations& operations() noexcept
    {
        static constexpr Operations forFunction{
            &run<Function>, &detail::FunctionSlot::manage<Function>, &typeid(Effect)};
        return forFunction;
    }

    void takeFunctionOf(Effect& other) noexcept
    {
        if (ops)
            ops->manage(&slot, &other.slot);
        other.ops = nullptr;
    }

    void dropFunction() noexcept
    {
        if (ops)
            ops->manage(&slot, nullptr);
        ops = nullptr;
    }

    detail::FunctionSlot slot;
};

}  // namespace orv

#endif  // ORV_EFFECT_H
