// LazyParticipants.h - the orv model and lazy object that the benchmarks' chains and lattices
// are built of
//
// orv_notify_bench times them against the peers; orv_typed_bench times the same shapes beside
// computed values, so that both binaries measure one and the same hand-written graph.

#ifndef ORV_BENCH_NOTIFY_LAZYPARTICIPANTS_H
#define ORV_BENCH_NOTIFY_LAZYPARTICIPANTS_H

#include <orv/LazyObject.h>
#include <orv/Observable.h>

#include <cstdint>

namespace orvbench {

// A model that posts its own StateChangedEvent on every change.
class Model : public orv::Observable {
public:
    void change() const { notifyObservers(); }
    bool observed() const noexcept { return hasObservers(); }
};

// A lazy object that counts its deliveries; it posts onward as every lazy object does.
class CountingLazy : public orv::LazyObject {
public:
    using orv::Observable::addObserver;

    template <class Input>
    void watch(const Input& input)
    {
        input.addObserver(*this);
    }

    std::uint64_t calls = 0;

protected:
    using orv::LazyObject::update;
    void update(EventIterator begin, EventIterator end) override
    {
        ++calls;
        orv::LazyObject::update(begin, end);
    }
};

}  // namespace orvbench

#endif  // ORV_BENCH_NOTIFY_LAZYPARTICIPANTS_H
