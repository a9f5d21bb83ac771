// NotifyTestSupport.h - probes and small graph participants shared by the notify tests

#ifndef ORV_TESTS_NOTIFYTESTSUPPORT_H
#define ORV_TESTS_NOTIFYTESTSUPPORT_H

#include <orv/LazyObject.h>
#include <orv/Notifier.h>
#include <orv/Observable.h>
#include <orv/Observer.h>

#include "NotifierTestAccess.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace notifytest {

using Log = std::vector<std::string>;
using Access = orv::detail::NotifierTestAccess;

using orvtest::expectThrows;

// An event that carries a number, to tell postings apart.
struct TaggedEvent : orv::Event {
    TaggedEvent(const orv::Observable& source, int value) : orv::Event(source), tag(value) {}
    int tag;
};

// A plain observable whose posting and depth are open to the tests.
class Source : public orv::Observable {
public:
    using orv::Notifier::Node::depth;
    using orv::Notifier::Node::setDepth;
    using orv::Observable::hasObservers;
    const orv::Notifier::Node& node() const { return *this; }

    void post() const { notifyObservers(); }
    void post(std::shared_ptr<const orv::Event> event) const { notifyObservers(std::move(event)); }
    void postTag(int tag) const { notifyObservers(std::make_shared<TaggedEvent>(*this, tag)); }
};

// Records every batch it is served; `onUpdate` runs inside the update. It accepts the
// destruction of an observable when `acceptDestruction` is set, then runs `onDestroyed`.
class Recorder : public orv::Observer {
public:
    explicit Recorder(std::string recorderName = "", Log* sharedLog = nullptr)
            : name(std::move(recorderName)), log(sharedLog)
    {}

    using orv::Notifier::Node::depth;
    using orv::Notifier::Node::setDepth;

    std::size_t updates() const { return batches.size(); }
    const orv::Notifier::Node& node() const { return *this; }
    // Assigns the node part only: the depth of `other`, not passed on.
    void copyDepth(const orv::Notifier::Node& other) { orv::Notifier::Node::operator=(other); }

    std::string name;
    Log* log;
    // The events of each batch, by address (valid while their source keeps them, as the
    // default events), and the tags of each batch (0 for an untagged event).
    std::vector<std::vector<const orv::Event*>> batches;
    std::vector<std::vector<int>> tags;
    std::function<void()> onUpdate;
    bool acceptDestruction = false;
    std::vector<const orv::Observable*> destroyedSources;
    std::function<void()> onDestroyed;

protected:
    using orv::Observer::update;

    void update(EventIterator begin, EventIterator end) override
    {
        std::vector<const orv::Event*> batch;
        std::vector<int> batchTags;
        for (auto it = begin; it != end; ++it) {
            batch.push_back(&*it);
            const auto* tagged = dynamic_cast<const TaggedEvent*>(&*it);
            batchTags.push_back(tagged ? tagged->tag : 0);
        }
        batches.push_back(std::move(batch));
        tags.push_back(std::move(batchTags));
        if (log)
            log->push_back(name);
        if (onUpdate)
            onUpdate();
    }

    void observableDestroyed(const orv::Observable& observable) override
    {
        if (!acceptDestruction) {
            orv::Observer::observableDestroyed(observable);
            return;
        }
        destroyedSources.push_back(&observable);
        if (onDestroyed)
            onDestroyed();
    }
};

// A lazy object that counts its recomputations and logs its deliveries.
class Lazy : public orv::LazyObject {
public:
    explicit Lazy(std::string lazyName = "", Log* sharedLog = nullptr)
            : name(std::move(lazyName)), log(sharedLog)
    {}

    using orv::LazyObject::updateLater;
    using orv::Notifier::Node::depth;
    using orv::Notifier::Node::setDepth;
    using orv::Observable::addObserver;
    using orv::Observable::hasObservers;
    using orv::Observable::removeObserver;

    void watch(const orv::Observable& input) { input.addObserver(*this); }
    void unwatch(const orv::Observable& input) { input.removeObserver(*this); }
    // Assigns the node part only: the depth of `other`, not passed on.
    void copyDepth(const orv::Notifier::Node& other) { orv::Notifier::Node::operator=(other); }
    void refresh() const { updateNow(); }
    bool upToDateAfterRefresh() const
    {
        const int before = recomputations;
        updateNow();
        return recomputations == before;
    }

    const orv::Observable& asObservable() const { return *this; }
    const orv::Observer& asObserver() const { return *this; }
    orv::Observer& asObserver() { return *this; }
    const orv::Notifier::Node& node() const { return *this; }

    std::string name;
    Log* log;
    std::size_t deliveries = 0;
    std::vector<std::size_t> batchSizes;
    mutable int recomputations = 0;
    std::function<void()> onRecompute;
    bool acceptDestruction = false;

protected:
    using orv::LazyObject::update;

    void update(EventIterator begin, EventIterator end) override
    {
        ++deliveries;
        std::size_t size = 0;
        for (auto it = begin; it != end; ++it)
            ++size;
        batchSizes.push_back(size);
        if (log)
            log->push_back(name);
        orv::LazyObject::update(begin, end);
    }

    void delayedUpdate() const override
    {
        ++recomputations;
        if (onRecompute)
            onRecompute();
    }

    void observableDestroyed(const orv::Observable& observable) override
    {
        if (!acceptDestruction)
            orv::Observer::observableDestroyed(observable);
    }
};

// Every test leaves the process-wide scheduler as it found it: at rest.
class NotifyTest : public orvtest::SchedulerTest {};

}  // namespace notifytest

#endif  // ORV_TESTS_NOTIFYTESTSUPPORT_H
