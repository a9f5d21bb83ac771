// DepthPropagation.cpp - internal: depth changes travelling down the graph, and cycle checks

#include "DepthPropagation.h"

#include <orv/Notifier.h>
#include <orv/Observable.h>
#include <orv/Observer.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace orv {

namespace {

const char* const kCycleMessage = "Observable::addObserver: the attachment would close a cycle";

}  // namespace

DepthPropagation* DepthPropagation::active = nullptr;
std::size_t DepthPropagation::handSetObservers = 0;
bool DepthPropagation::depthsCopied = false;

Notifier::Node& DepthPropagation::nodeOf(Observer& observer) noexcept
{
    return observer;
}

std::uint32_t DepthPropagation::inputDepth(const Observer& observer) noexcept
{
    std::uint32_t depth = 0;
    for (const Observer::Attachment& attachment : observer.observables)
        depth = std::max(depth, depthOf(*attachment.observable) + 1);
    return depth;
}

void DepthPropagation::depthSetByHand(Notifier::Node& node) noexcept
{
    if (node.observerPart && !node.depthSetByHand) {
        node.depthSetByHand = true;
        ++handSetObservers;
    }
}

void DepthPropagation::recomputed(Notifier::Node& node) noexcept
{
    if (node.depthSetByHand) {
        node.depthSetByHand = false;
        --handSetObservers;
    }
}

DepthPropagation& DepthPropagation::state(DepthPropagation& local)
{
    // The scheduler's own state keeps its capacity from one change to the next.
    Notifier* scheduler = Notifier::getOrCreate();
    return scheduler ? *scheduler->propagation : local;
}

void DepthPropagation::fromObserver(Observer& observer)
{
    if (active) {
        active->begin(observer);
        return;
    }
    // Nothing travels when the depth stays: the common attach and detach stop here.
    Notifier::Node& node = observer;
    if (inputDepth(observer) == node.depth_) {
        recomputed(node);
        return;
    }
    Notifier::settleIfCreated();  // the queue shows every entry before any of them moves
    DepthPropagation local;
    state(local).drive(&observer, nullptr);
}

void DepthPropagation::belowObservable(Observable& observable)
{
    if (active) {
        active->frames.push_back({nullptr, &observable, 0});
        return;
    }
    Notifier::settleIfCreated();
    DepthPropagation local;
    state(local).drive(nullptr, &observable);
}

void DepthPropagation::drive(Observer* root, const Observable* rootObservable)
{
    active = this;
    Notifier* scheduler = Notifier::ifCreated();
    try {
        if (root)
            begin(*root);
        else
            frames.push_back({nullptr, rootObservable, 0});
        run();
        // Make room first, so that filing the observers again cannot fail half-way.
        if (scheduler)
            for (const QueueMove& move : queueLog)
                if (move.file)
                    scheduler->growFor(move.depth);
    } catch (...) {
        rollBack();
        active = nullptr;
        throw;
    }
    applyQueueMoves(scheduler);
    depthLog.clear();
    queueLog.clear();
    active = nullptr;
}

void DepthPropagation::applyQueueMoves(Notifier* scheduler) noexcept
{
    if (!scheduler)
        return;
    for (const QueueMove& move : queueLog) {
        if (!move.file) {
            if (move.observer->queued)
                scheduler->dequeue(move.observer);
        } else if (!move.observer->queued) {
            scheduler->fileAt(move.observer, move.depth);
        }
    }
}

void DepthPropagation::begin(Observer& observer)
{
    // The change has come back to an observer it is still passing through: the graph would
    // have a cycle.
    if (observer.propagating)
        throw std::logic_error(kCycleMessage);
    Notifier::Node& node = observer;
    const std::uint32_t depth = inputDepth(observer);
    const bool wasSetByHand = node.depthSetByHand;
    if (depth == node.depth_) {
        if (wasSetByHand) {
            depthLog.push_back({&node, node.depth_, true});
            recomputed(node);
        }
        return;
    }
    if (!observer.pendingEvents.empty())
        queueLog.push_back({&observer, node.depth_, false});
    frames.push_back({&observer, nullptr, 0});
    observer.propagating = true;
    depthLog.push_back({&node, node.depth_, wasSetByHand});
    recomputed(node);
    node.depth_ = depth;
    node.updateObserverDepths();  // an observable's pushes its own frame
}

void DepthPropagation::run()
{
    while (!frames.empty()) {
        Frame& frame = frames.back();
        if (frame.observable) {
            if (Observer* observer = nextObserver(frame))
                begin(*observer);  // may push: `frame` is not used after
            else
                frames.pop_back();
        } else {
            Observer* observer = frame.observer;
            frames.pop_back();
            observer->propagating = false;
            if (!observer->pendingEvents.empty())
                queueLog.push_back({observer, depthOf(*observer), true});
        }
    }
}

Observer* DepthPropagation::nextObserver(Frame& frame) noexcept
{
    const std::vector<Observer*>& observers = frame.observable->observers;
    std::size_t slot = frame.next;
    while (slot < observers.size() && !observers[slot])
        ++slot;
    if (slot >= observers.size())
        return nullptr;
    frame.next = slot + 1;
    return observers[slot];
}

void DepthPropagation::rollBack() noexcept
{
    for (const Frame& frame : frames)
        if (frame.observer)
            frame.observer->propagating = false;
    frames.clear();
    for (auto it = depthLog.rbegin(); it != depthLog.rend(); ++it) {
        it->node->depth_ = it->oldDepth;
        if (it->wasSetByHand)
            depthSetByHand(*it->node);
    }
    depthLog.clear();
    queueLog.clear();
}

void DepthPropagation::rejectCycle(const Observable& observable, Observer& observer)
{
    if (depthsOrdered())
        return;
    DepthPropagation walker;
    walker.walkBelow(observer, observable);
}

void DepthPropagation::walkBelow(Observer& start, const Notifier::Node& target)
{
    // Every observer reachable from `start` is visited once, marked as a depth change marks
    // it; the observable parts are reached through their depth hook, which pushes a frame.
    std::vector<Observer*> visited;
    auto visit = [&](Observer& observer) {
        if (&nodeOf(observer) == &target)
            throw std::logic_error(kCycleMessage);
        if (observer.propagating)
            return;
        observer.propagating = true;
        visited.push_back(&observer);
        nodeOf(observer).updateObserverDepths();
    };
    // However the walk ends, the marks and the frames go and no walk is active any more.
    struct Cleanup {
        DepthPropagation& walk;
        std::vector<Observer*>& visited;
        ~Cleanup()
        {
            for (Observer* observer : visited)
                observer->propagating = false;
            walk.frames.clear();
            active = nullptr;
        }
    } cleanup{*this, visited};
    active = this;
    visit(start);
    while (!frames.empty()) {
        if (Observer* observer = nextObserver(frames.back()))
            visit(*observer);  // may push
        else
            frames.pop_back();
    }
}

}  // namespace orv
