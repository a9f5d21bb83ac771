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
/// The function is served in depth order among all observers, after every value it read, once
/// per wave. A run that itself changes what the function read queues the effect again in the
/// same wave, until what it read settles; an effect whose runs keep changing what they read
/// is stopped after 100,000 runs in one wave with std::logic_error("Effect: its runs keep
/// changing what they read"), thrown out of what started the wave (a set(), or the end of a
/// Batch). An exception from the function passes out of the constructor, or out of what
/// started the wave; the function runs again after the next change of what it read. Destroying the
/// effect stops it. Moved, never copied. Not thread-safe.
class Effect final : public DependentNode {
public:
    /// Runs `function`, a callable taking no arguments (move-only ones too), now and after
    /// each wave that changes what it read. Throws what the function throws.
    template <class Function, class = RequireFunctionOf<Function, void>>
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
