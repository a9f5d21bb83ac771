// FunctionObserver.cpp - an observer that calls a function

#include <orv/FunctionObserver.h>

#include <stdexcept>
#include <utility>

namespace orv {

FunctionObserver::~FunctionObserver() noexcept(false) = default;

FunctionObserver::BatchFunction FunctionObserver::nonEmpty(BatchFunction function)
{
    if (!function)
        throw std::invalid_argument("FunctionObserver::FunctionObserver: empty function");
    return function;
}

void FunctionObserver::onObservableDestroyed(std::function<void(const Observable&)> handler)
{
    destroyedHandler = std::move(handler);
}

void FunctionObserver::update(EventIterator begin, EventIterator end)
{
    call(begin, end);
}

void FunctionObserver::observableDestroyed(const Observable& observable)
{
    if (destroyedHandler)
        destroyedHandler(observable);
}

}  // namespace orv
