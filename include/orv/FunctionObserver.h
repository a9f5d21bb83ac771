// orv/FunctionObserver.h - an observer that calls a function instead of being a class
//
// Each reaction to a change need not be a class of its own: a FunctionObserver holds a
// callable and calls it where an Observer's update would run, in the same order and with the
// same batches as any other observer (orv/Observer.h):
//
//     orv::FunctionObserver redraw({width, height}, [&] { window.redraw(); });
//
//     orv::FunctionObserver audit({account}, [&](orv::Observer::EventIterator begin,
//                                                 orv::Observer::EventIterator end) {
//         for (auto it = begin; it != end; ++it)
//             log.record(it->source());
//     });
//
// Its sources are observables, lazy objects, values (orv/Value.h) and computed values
// (orv/Computed.h); the callable may be move-only. The observer is detached when it is
// destroyed. An observable destroyed while it is still attached simply detaches it, unless a
// handler given to onObservableDestroyed() says otherwise.

#ifndef ORV_FUNCTIONOBSERVER_H
#define ORV_FUNCTIONOBSERVER_H

#include <orv/Export.h>
#include <orv/Observable.h>
#include <orv/Observer.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <utility>

namespace orv {

class LazyObject;
class TypedNode;

/// An observer that hands each batch of its pending events to a callable.
///
/// The callable takes the batch as two event iterators, or nothing at all; it is called once
/// per batch, where the update of an observer of the same depth would be, and an exception
/// it throws is treated as one from an update (the batch is dropped and the exception
/// reaches the code that started the delivery run). It may detach this observer, or attach
/// it elsewhere, while it runs; it may also destroy it (a one-shot reaction), as the last
/// thing it does, since that destroys the function's own captures too. The callable is
/// moved into the observer: a move-only one (a lambda owning a std::unique_ptr) is taken.
///
/// A FunctionObserver is neither copied nor moved: its links and its place in the queue
/// belong to this object; keep it where it lives, or hold it through a smart pointer.
/// Destruction detaches it from every observable, dropping its pending events. Not
/// thread-safe.
class ORV_EXPORT FunctionObserver : public Observer {
    template <class Function>
    static constexpr bool takesBatch =
        std::is_invocable_v<std::decay_t<Function>&, EventIterator, EventIterator>;

    // A callable, not this class itself (tested first, so that nothing asks more of this
    // class while it is incomplete).
    template <class Function>
    static constexpr bool isCallable = std::conjunction_v<
        std::negation<std::is_base_of<FunctionObserver, std::decay_t<Function>>>,
        std::disjunction<std::is_invocable<std::decay_t<Function>&, EventIterator, EventIterator>,
                         std::is_invocable<std::decay_t<Function>&>>,
        std::is_constructible<std::decay_t<Function>, Function>>;

public:
    /// A std::function of the form that looks at the events; taken like any other callable.
    using BatchFunction = std::function<void(EventIterator begin, EventIterator end)>;

    /// One observable to watch, as a FunctionObserver's sources name it: an observable (a
    /// class of the application's), a lazy object, whose observable side is otherwise
    /// protected, or a typed value (a Value or a Computed).
    class Source {
    public:
        /// The observable `observable`.
        // NOLINTNEXTLINE(google-explicit-constructor): a source is given as the object itself
        Source(const Observable& observable) noexcept : part(&observable) {}

        /// The observable side of the lazy object `lazy`.
        // NOLINTNEXTLINE(google-explicit-constructor): a source is given as the object itself
        Source(const LazyObject& lazy) noexcept : part(&observableOf(lazy)) {}

        /// The value, computed value or effect `node` (orv/Value.h, orv/Computed.h): the
        /// observer is served after each wave that changes it. Throws std::bad_alloc.
        // NOLINTNEXTLINE(google-explicit-constructor): a source is given as the object itself
        Source(const TypedNode& node)
                : part(&observableOf(node)), watched(&node), attached(&broughtUpToDate)
        {}

        /// The observable that `observable` refers to.
        // NOLINTNEXTLINE(google-explicit-constructor): a source is given as the object itself
        Source(std::reference_wrapper<const Observable> observable) noexcept
                : part(&observable.get())
        {}

        /// The observable named.
        const Observable& observable() const noexcept { return *part; }

    private:
        friend class FunctionObserver;

        const Observable* part;
        const void* watched = nullptr;                     // a typed node, or null
        void (*attached)(const void*) noexcept = nullptr;  // tells it of its new observer
    };

    /// Attached to nothing; calls `function` for every batch.
    ///
    /// `function` is called as `function(begin, end)` when it can be, otherwise as
    /// `function()`; anything else is not a function for this constructor, which then takes
    /// no part in overload resolution. Throws std::invalid_argument("FunctionObserver::
    /// FunctionObserver: empty function") for a null function pointer or an empty
    /// std::function.
    template <class Function, class = std::enable_if_t<isCallable<Function>>>
    explicit FunctionObserver(Function&& function) : call(wrap(std::forward<Function>(function)))
    {}

    /// Attached to each of `sources` in turn, front to back; calls `function` for every
    /// batch, as above.
    ///
    /// Throws as above, and what attaching throws (std::bad_alloc), with no link left behind.
    template <class Function, class = std::enable_if_t<isCallable<Function>>>
    FunctionObserver(std::initializer_list<Source> sources, Function&& function)
            : FunctionObserver(std::forward<Function>(function))
    {
        for (const Source& source : sources) {
            source.observable().addObserver(*this);
            if (source.attached)
                source.attached(source.watched);
        }
    }

    FunctionObserver(const FunctionObserver&) = delete;
    FunctionObserver& operator=(const FunctionObserver&) = delete;

    /// Detaches from every observable.
    ~FunctionObserver() noexcept(false) override;

    /// Sets what happens when an observable is destroyed while this observer is attached:
    /// `handler` is called with it, and the observer is detached right after.
    ///
    /// Without a handler (the default, or an empty one) the destruction is accepted. A
    /// handler that throws makes the observable's destruction fail, as the default
    /// Observer::observableDestroyed() does. The handler may destroy this observer, as the
    /// last thing it does (that destroys the handler too): the observable's destructor then
    /// goes on with its other observers and touches nothing of this one.
    void onObservableDestroyed(std::function<void(const Observable&)> handler);

protected:
    using Observer::update;

    /// Calls the function with the batch.
    void update(EventIterator begin, EventIterator end) override;

    /// Calls the handler, if there is one.
    void observableDestroyed(const Observable& observable) override;

private:
    // The callable, behind a call of a fixed form.
    class Callable {
    public:
        Callable() = default;
        Callable(const Callable&) = delete;
        Callable& operator=(const Callable&) = delete;
        virtual ~Callable() = default;
        virtual void operator()(EventIterator begin, EventIterator end) = 0;
    };

    template <class Function>
    class CallableOf final : public Callable {
    public:
        template <class Argument>
        CallableOf(std::in_place_t, Argument&& argument)
                : function(std::forward<Argument>(argument))
        {}
        void operator()(EventIterator begin, EventIterator end) override
        {
            if constexpr (takesBatch<Function>)
                function(begin, end);
            else
                function();
        }

    private:
        Function function;
    };

    template <class Function>
    struct IsStdFunction : std::false_type {};
    template <class Signature>
    struct IsStdFunction<std::function<Signature>> : std::true_type {};

    template <class Function>
    static std::unique_ptr<Callable> wrap(Function&& function)
    {
        using Held = std::decay_t<Function>;
        if constexpr (std::is_pointer_v<Held> || std::is_member_pointer_v<Held> ||
                      IsStdFunction<Held>::value) {
            if (!function)
                rejectEmpty();
        }
        return std::make_unique<CallableOf<Held>>(std::in_place, std::forward<Function>(function));
    }

    [[noreturn]] static void rejectEmpty();
    static const Observable& observableOf(const LazyObject& lazy) noexcept;
    static const Observable& observableOf(const TypedNode& node);
    // A computed value just given this observer is brought up to date, if it is not.
    static void broughtUpToDate(const void* node) noexcept;

    std::unique_ptr<Callable> call;
    std::function<void(const Observable&)> destroyedHandler;
};

}  // namespace orv

#endif  // ORV_FUNCTIONOBSERVER_H
