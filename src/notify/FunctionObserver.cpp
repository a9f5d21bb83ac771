// FunctionObserver.cpp - an observer that calls a function

#include <orv/FunctionObserver.h>
#include <orv/LazyObject.h>
#include <orv/TypedNode.h>

#include <stdexcept>
#include <utility>

namespace orv {

// Passes each range of events to a stored callable and the destruction of an observable to an
// optional handler, with helpers that find the observable behind a lazy object or typed node.
FunctionObserver::~FunctionObserver() noexcept(false) = default;

void FunctionObserver::rejectEmpty()
{
    throw std::invalid_argument("FunctionObserver::FunctionObserver: empty function");
}

const Observable& FunctionObserver::observableOf(const LazyObject& lazy) noexcept
{
    return lazy;
}

const Observable& FunctionObserver::observableOf(const TypedNode& node)
{
    return node.observableForObservers();
}

void FunctionObserver::broughtUpToDate(const void* node) noexcept
{
    // The cast is unchecked, so `node` must have been made from a `TypedNode` pointer.
    static_cast<const TypedNode*>(node)->broughtUpToDate();
}

void FunctionObserver::onObservableDestroyed(std::function<void(const Observable&)> handler)
{
    // Replaces any earlier handler; an empty one turns the reports off.
    destroyedHandler = std::move(handler);
}

void FunctionObserver::update(EventIterator begin, EventIterator end)
{
    (*call)(begin, end);
}

void FunctionObserver::observableDestroyed(const Observable& observable)
{
    // Calling an empty std::function would throw std::bad_function_call.
    if (destroyedHandler)
        destroyedHandler(observable);
}

}  // namespace orv
