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
// The observer is detached when it is destroyed. An observable destroyed while it is still
// attached simply detaches it, unless a handler given to onObservableDestroyed() says
// otherwise.

#ifndef ORV_FUNCTIONOBSERVER_H
#define ORV_FUNCTIONOBSERVER_H

#include <orv/Export.h>
#include <orv/Observable.h>
#include <orv/Observer.h>

#include <functional>
#include <initializer_list>
#include <type_traits>
#include <utility>

namespace orv {

/// An observer that hands each batch of its pending events to a callable.
///
/// The callable takes the batch as two event iterators, or nothing at all; it is called once
/// per batch, where the update of an observer of the same depth would be, and an exception
/// it throws is treated as one from an update (the batch is dropped and the exception
/// reaches the code that started the delivery run). It may detach this observer, or attach
/// it elsewhere, while it runs; it may also destroy it (a one-shot reaction), as the last
/// thing it does, since that destroys the function's own captures too.
///
/// A FunctionObserver is neither copied nor moved: its links and its place in the queue
/// belong to this object; keep it where it lives, or hold it through a smart pointer.
/// Destruction detaches it from every observable, dropping its pending events. Not
/// thread-safe.
class ORV_EXPORT FunctionObserver : public Observer {
public:
    /// The form of the callable that looks at the events.
    using BatchFunction = std::function<void(EventIterator begin, EventIterator end)>;

    /// Attached to nothing; calls `function` for every batch.
    ///
    /// `function` is called as `function(begin, end)` when it can be, otherwise as
    /// `function()`. Throws std::invalid_argument("FunctionObserver::FunctionObserver: empty
    /// function") for a null function pointer or an empty std::function.
    template <class Function, class = std::enable_if_t<!std::is_base_of_v<
                                  FunctionObserver, std::remove_reference_t<Function>>>>
    explicit FunctionObserver(Function&& function)
            : call(nonEmpty(wrap(std::forward<Function>(function))))
    {}

    /// Attached to each of `sources` in turn, front to back; calls `function` for every
    /// batch, as above.
    ///
    /// Throws as above, and what attaching throws (std::bad_alloc), with no link left behind.
    template <class Function>
    FunctionObserver(std::initializer_list<std::reference_wrapper<const Observable>> sources,
                     Function&& function)
            : FunctionObserver(std::forward<Function>(function))
    {
        for (const Observable& source : sources)
            source.addObserver(*this);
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
    /// Observer::observableDestroyed() does.
    void onObservableDestroyed(std::function<void(const Observable&)> handler);

protected:
    using Observer::update;

    /// Calls the function with the batch.
    void update(EventIterator begin, EventIterator end) override;

    /// Calls the handler, if there is one.
    void observableDestroyed(const Observable& observable) override;

private:
    template <class Function>
    static BatchFunction wrap(Function&& function)
    {
        if constexpr (std::is_invocable_v<Function&, EventIterator, EventIterator>) {
            return BatchFunction(std::forward<Function>(function));
        } else {
            static_assert(std::is_invocable_v<Function&>,
                          "FunctionObserver needs a callable taking (begin, end) or nothing");
            // Held as a std::function first, so that an empty one is found at construction.
            std::function<void()> plain(std::forward<Function>(function));
            if (!plain)
                return BatchFunction();
            return [plain = std::move(plain)](EventIterator, EventIterator) { plain(); };
        }
    }

    static BatchFunction nonEmpty(BatchFunction function);

    BatchFunction call;
    std::function<void(const Observable&)> destroyedHandler;
};

}  // namespace orv

#endif  // ORV_FUNCTIONOBSERVER_H
