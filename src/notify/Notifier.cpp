// Notifier.cpp - the delivery queue, the runs, and depth changes travelling down the graph

#include <orv/Notifier.h>
#include <orv/Observable.h>
#include <orv/Observer.h>

#include <stdexcept>
#include <vector>

namespace orv {

// A depth change walks the graph with an explicit stack instead of one level of recursion per
// link, so a chain of any length is safe. The order of effects is the recursive one: an
// observer takes its new depth, its own observers follow front to back (depth first), and only
// then is it filed again in the queue.
//
// Every depth change is logged and the queue moves are held back until the whole change has
// gone through. A change that comes back to an observer it is still passing through has found
// a cycle; it (or any exception) is then undone from the log, and the queue was never touched.
struct Notifier::Propagation {
    // Either an observer that has taken its new depth and waits for its observers (observer
    // set), or an observable whose observers are being walked (observable set, next slot).
    struct Frame {
        Observer* observer;
        const Observable* observable;
        std::size_t next;
    };
    struct DepthChange {
        Node* node;
        std::uint32_t oldDepth;
    };
    struct QueueMove {
        Observer* observer;
        std::uint32_t depth;
        bool file;  // false: take it out of the queue
    };

    std::vector<Frame> frames;
    std::vector<DepthChange> depthLog;
    std::vector<QueueMove> queueLog;
};

Notifier* Notifier::current = nullptr;
bool Notifier::gone = false;
Notifier::Propagation* Notifier::activePropagation = nullptr;

Notifier::Node::~Node() noexcept(false) = default;

void Notifier::Node::setDepth(std::uint32_t d)
{
    if (d == depth_)
        return;
    const std::uint32_t old = depth_;
    depth_ = d;
    try {
        updateObserverDepths();
    } catch (...) {
        depth_ = old;
        throw;
    }
}

bool Notifier::Node::isIndirectObserverOf(const Node&) const
{
    return false;
}

void Notifier::Node::updateObserverDepths() {}

Notifier::Notifier()
        : queue(kInitialLists), firstNonEmpty(kInitialLists), blockCount(0),
          propagation(std::make_unique<Propagation>())
{
    batch.reserve(16);
    current = this;
}

Notifier::~Notifier()
{
    // Observers that outlive the scheduler (static storage duration) see `gone` and leave
    // the queue alone; nothing here is told.
    current = nullptr;
    gone = true;
}

Notifier& Notifier::instance()
{
    static Notifier scheduler;  // thread-safe first-use creation; destroyed at exit
    return scheduler;
}

Notifier* Notifier::existing() noexcept
{
    return current;
}

void Notifier::blockNotifications()
{
    if (Notifier* scheduler = live())
        scheduler->doBlockNotifications();
}

void Notifier::unblockNotifications()
{
    if (Notifier* scheduler = live())
        scheduler->doUnblockNotifications();
}

void Notifier::doBlockNotifications() noexcept
{
    ++blockCount;
}

void Notifier::doUnblockNotifications()
{
    // A run's own block is not the caller's: releasing it would start a nested run, and a
    // count below zero would stop delivery for good.
    if (blockCount == 0 || (running && blockCount == 1))
        throw std::logic_error("Notifier::unblockNotifications: no block in force");
    if (--blockCount == 0)
        notify();
}

bool Notifier::queueEmpty() const noexcept
{
    return firstNonEmpty == queue.size();
}

bool Notifier::isQueued(const Observer* observer) const noexcept
{
    return observer->queued && observer->queueDepth == static_cast<const Node&>(*observer).depth_;
}

bool Notifier::queueConsistent() const noexcept
{
    std::size_t first = 0;
    while (first < queue.size() && !queue[first].front)
        ++first;
    return first == firstNonEmpty;
}

// --- Depth propagation ---------------------------------------------------------------------

void Notifier::propagateFrom(Observer& observer)
{
    if (activePropagation) {
        beginObserver(*activePropagation, observer);
        return;
    }
    // Nothing travels when the depth stays: the common attach and detach stop here.
    if (observer.computeDepth() == static_cast<const Node&>(observer).depth_)
        return;
    Propagation local;
    Notifier* scheduler = live();
    drive(scheduler ? *scheduler->propagation : local, &observer, nullptr);
}

void Notifier::propagateBelow(Observable& observable)
{
    if (activePropagation) {
        activePropagation->frames.push_back({nullptr, &observable, 0});
        return;
    }
    Propagation local;
    Notifier* scheduler = live();
    drive(scheduler ? *scheduler->propagation : local, nullptr, &observable);
}

void Notifier::drive(Propagation& state, Observer* root, Observable* rootObservable)
{
    activePropagation = &state;
    Notifier* scheduler = existing();
    try {
        if (root)
            beginObserver(state, *root);
        else
            state.frames.push_back({nullptr, rootObservable, 0});
        runPropagation(state);
        // Make room first, so that filing the observers again cannot fail half-way.
        if (scheduler)
            for (const Propagation::QueueMove& move : state.queueLog)
                if (move.file)
                    scheduler->growFor(move.depth);
    } catch (...) {
        rollBack(state);
        activePropagation = nullptr;
        throw;
    }
    if (scheduler) {
        for (const Propagation::QueueMove& move : state.queueLog) {
            if (!move.file) {
                if (move.observer->queued)
                    scheduler->dequeue(move.observer);
            } else if (!move.observer->queued) {
                scheduler->fileAt(move.observer, move.depth);
            }
        }
    }
    state.depthLog.clear();
    state.queueLog.clear();
    activePropagation = nullptr;
}

void Notifier::beginObserver(Propagation& state, Observer& observer)
{
    // The change has come back to an observer it is still passing through: the graph would
    // have a cycle.
    if (observer.propagating)
        throw std::logic_error("Observable::addObserver: the attachment would close a cycle");
    Node& node = observer;
    const std::uint32_t depth = observer.computeDepth();
    if (depth == node.depth_)
        return;
    if (!observer.pendingEvents.empty())
        state.queueLog.push_back({&observer, node.depth_, false});
    state.frames.push_back({&observer, nullptr, 0});
    observer.propagating = true;
    state.depthLog.push_back({&node, node.depth_});
    node.depth_ = depth;
    node.updateObserverDepths();  // an observable's pushes its own frame
}

void Notifier::runPropagation(Propagation& state)
{
    while (!state.frames.empty()) {
        Propagation::Frame& frame = state.frames.back();
        if (frame.observable) {
            const std::vector<Observer*>& observers = frame.observable->observers;
            std::size_t slot = frame.next;
            while (slot < observers.size() && !observers[slot])
                ++slot;
            if (slot >= observers.size()) {
                state.frames.pop_back();
                continue;
            }
            frame.next = slot + 1;
            beginObserver(state, *observers[slot]);  // may push: `frame` is not used after
        } else {
            Observer* observer = frame.observer;
            state.frames.pop_back();
            observer->propagating = false;
            if (!observer->pendingEvents.empty())
                state.queueLog.push_back(
                    {observer, static_cast<const Node&>(*observer).depth_, true});
        }
    }
}

void Notifier::rollBack(Propagation& state) noexcept
{
    for (const Propagation::Frame& frame : state.frames)
        if (frame.observer)
            frame.observer->propagating = false;
    state.frames.clear();
    for (auto it = state.depthLog.rbegin(); it != state.depthLog.rend(); ++it)
        it->node->depth_ = it->oldDepth;
    state.depthLog.clear();
    state.queueLog.clear();
}

}  // namespace orv
