// DepthPropagation.cpp - internal: depths kept right as the graph changes, and cycle checks

#include "DepthPropagation.h"

#include <orv/Notifier.h>
#include <orv/Observable.h>
#include <orv/Observer.h>

#include "GraphAccess.h"
#include "Queue.h"
#include "SchedulerQueue.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

namespace orv::detail {

namespace {

const char* const kCycleMessage = "Observable::addObserver: the attachment would close a cycle";
const char* const kAttachOverflow = "Observable::addObserver: a depth would pass the largest value";
const char* const kSetDepthOverflow =
    "Notifier::Node::setDepth: a depth would pass the largest value";
constexpr std::uint32_t kLargest = std::numeric_limits<std::uint32_t>::max();

}  // namespace

DepthPropagation::Counts DepthPropagation::counts;

// --- Reading depths ------------------------------------------------------------------------

void DepthPropagation::bringUpToDate(const Observer& start) noexcept
{
    if (!nodeOf(start).depthStale)
        return;
    // Up the graph through the stale observers only: the others are right, and so is every
    // input of theirs. The stack threads through the observers; each resumes its inputs where
    // it left them.
    auto* top = const_cast<Observer*>(&start);
    top->walkLink = nullptr;
    top->walkNext = 0;
    while (top) {
        Observer& observer = *top;
        const std::vector<Observer::Attachment>& inputs = observer.observables;
        Observer* staleInput = nullptr;
        std::size_t i = observer.liveAttachmentFrom(observer.walkNext);
        for (; i < inputs.size(); i = observer.liveAttachmentFrom(i + 1)) {
            const Notifier::Node& inputNode = nodeOf(*inputs[i].observable);
            if (inputNode.depthStale) {
                staleInput = inputNode.observerPart;  // only observers are ever stale
                break;
            }
        }
        if (staleInput) {
            observer.walkNext = i + 1;
            staleInput->walkLink = top;
            staleInput->walkNext = 0;
            top = staleInput;
            continue;
        }
        // Guarded where a depth is raised: no path from a depth that fits can pass 2^32 - 1.
        Notifier::Node& node = nodeOf(observer);
        node.depth_ = static_cast<std::uint32_t>(inputsGive(observer));
        node.depthStale = false;
        top = observer.walkLink;
    }
}

std::uint64_t DepthPropagation::inputsGive(const Observer& observer) noexcept
{
    std::uint64_t depth = 0;
    for (std::size_t i = observer.liveAttachmentFrom(0); i < observer.observables.size();
         i = observer.liveAttachmentFrom(i + 1))
        depth =
            std::max(depth, std::uint64_t{nodeOf(*observer.observables[i].observable).depth_} + 1);
    return depth;
}

// --- Deferred changes ----------------------------------------------------------------------

bool DepthPropagation::deferrable() noexcept
{
    if (counts.inexact != 0 || counts.fallenNotices != 0)
        return false;
    const Notifier* scheduler = Notifier::ifCreated();
    return !scheduler || (scheduler->queue().empty() && !scheduler->slotRunActive());
}

template <class Enter, class Leave>
void DepthPropagation::walk(Observer* rootObserver, const Observable* rootObservable, Enter enter,
                            Leave leave)
{
    // The stack threads through the observers whose own observers are being walked: each
    // links to the one below it and keeps the slot its walk goes on from. It allocates
    // nothing. An observer is on it at most once, the graph having no cycle; a visitor that
    // may meet one asks whether it is onWalk.
    Observer* top = nullptr;
    std::size_t rootNext = 0;
    const auto push = [&](Observer& observer, Step step) {
        if (step == Step::Skip)
            return;
        const Observable* below = nodeOf(observer).observablePart;
        if (below && below->liveObservers != 0) {
            observer.walkLink = top;
            observer.walkNext = 0;
            observer.onWalk = step == Step::DescendThenLeave ? Observer::OnWalk::ThenLeave
                                                             : Observer::OnWalk::Yes;
            top = &observer;
        } else if (step == Step::DescendThenLeave) {
            leave(observer);  // nothing below it to wait for
        }
    };
    try {
        if (rootObserver)
            push(*rootObserver, enter(*rootObserver));
        while (top || rootObservable) {
            const Observable& observable = top ? *nodeOf(*top).observablePart : *rootObservable;
            std::size_t& next = top ? top->walkNext : rootNext;
            const std::size_t slot = observable.liveSlotFrom(next);
            if (slot == observable.observers.size()) {
                if (!top)
                    return;
                Observer& done = *top;
                top = done.walkLink;
                const bool leaving = done.onWalk == Observer::OnWalk::ThenLeave;
                done.onWalk = Observer::OnWalk::No;
                if (leaving)
                    leave(done);
                continue;
            }
            next = slot + 1;
            Observer& observer = *observable.observers[slot];
            push(observer, enter(observer));
        }
    } catch (...) {
        for (Observer* observer = top; observer; observer = observer->walkLink) {
            observer->onWalk = Observer::OnWalk::No;
        }
        throw;
    }
}

void DepthPropagation::markBelow(const Observable& root) noexcept
{
    // Stopping at observers already stale: everything below a stale observer is stale too.
    walk(
        nullptr, &root,
        [](Observer& observer) {
            Notifier::Node& node = nodeOf(observer);
            if (node.depthStale)
                return Step::Skip;
            node.depthStale = true;
            node.depth_ = kStaleDepth;
            return Step::Descend;
        },
        noLeave);
}

void DepthPropagation::bringUpToDateBelow(const Observable& root)
{
    // Every stale observer below `root` is recomputed before a change that could take a
    // depth near the largest value: the change then reaches each of them, and checks it.
    // Bringing one up to date walks up through stale observers only, and none of those is on
    // this walk's stack: each was brought up to date before it was put there.
    DepthPropagation local;
    DepthPropagation& room = scratch(local);
    const Visiting visiting(room);
    walk(
        nullptr, &root,
        [&](Observer& observer) {
            if (observer.walkSeen)
                return Step::Skip;
            room.visited.push_back(&observer);
            observer.walkSeen = true;
            bringUpToDate(observer);
            return Step::Descend;
        },
        noLeave);
}

// --- Entry points --------------------------------------------------------------------------

void DepthPropagation::fileSlotRun()
{
    if (Notifier* scheduler = Notifier::ifCreated())
        scheduler->fileSlotRun();
}

DepthPropagation::Mode DepthPropagation::beforeAttach(const Observable& observable,
                                                      Observer& observer)
{
    fileSlotRun();  // a new slot must not join a posting made before
    const Notifier::Node& target = nodeOf(observable);
    if (&nodeOf(observer) == &target)
        throw std::logic_error(kCycleMessage);
    bringUpToDate(observer);
    const std::uint32_t depth = depthOf(target);
    if (depth == kLargest)
        throw std::overflow_error(kAttachOverflow);
    rejectCycle(observable, observer);
    // No path is longer than the number of observers: below that, nothing can pass the
    // largest depth, and the change may be deferred.
    if (std::uint64_t{depth} + 1 + counts.observers > kLargest) {
        if (const Observable* below = nodeOf(observer).observablePart)
            bringUpToDateBelow(*below);
        return Mode::AtOnce;
    }
    return deferrable() ? Mode::Deferred : Mode::AtOnce;
}

void DepthPropagation::afterAttach(const Observable& observable, Observer& observer, Mode mode)
{
    if (mode == Mode::AtOnce) {
        fromObserver(observer);
        return;
    }
    Notifier::Node& node = nodeOf(observer);
    const std::uint32_t depth = nodeOf(observable).depth_ + 1;
    if (depth > node.depth_) {
        node.depth_ = depth;
        if (const Observable* below = node.observablePart)
            markBelow(*below);
    }
}

DepthPropagation::Mode DepthPropagation::beforeDetach(const Observable& observable,
                                                      std::uint32_t& observableDepth,
                                                      IfFilingFails ifFails)
{
    try {
        fileSlotRun();
    } catch (...) {
        // Its observers wait in the slots as they did; the run files them, or serves them
        // in slot order, when their depths no longer match.
        if (ifFails == IfFilingFails::Throw)
            throw;
    }
    observableDepth = nodeOf(observable).depth_;  // right whenever the observer's is
    return deferrable() ? Mode::Deferred : Mode::AtOnce;
}

void DepthPropagation::afterDetach(std::uint32_t observableDepth, Observer& observer, Mode mode,
                                   bool fell) noexcept
{
    if (mode == Mode::AtOnce) {
        lowerAtOnce(observer);
        return;
    }
    if (nodeOf(observer).depthStale)
        return;
    // The observer's depth may have come from this input (or from the depth it had before it
    // fell): it is recomputed when next needed, and so is everything below it.
    Notifier::Node& node = nodeOf(observer);
    if (fell || observableDepth + 1 == node.depth_) {
        nodeOf(observer).depthStale = true;
        node.depth_ = kStaleDepth;
        if (const Observable* below = node.observablePart)
            markBelow(*below);
    }
}

void DepthPropagation::setByHand(Notifier::Node& node, std::uint32_t depth)
{
    fileSlotRun();  // an observer keeps the place it has in the queue now
    const Observable* below = node.observablePart;
    const bool risky = below && std::uint64_t{depth} + counts.observers > kLargest;
    if (!node.observerPart && !risky && deferrable()) {
        node.depth_ = depth;
        if (below)
            markBelow(*below);
        return;
    }
    if (risky)
        bringUpToDateBelow(*below);
    const std::uint32_t old = node.depth_;
    const Inexact was = inexactOf(node);
    node.depth_ = depth;
    // Until it is next recomputed an observer's depth may lie below what its inputs give.
    if (node.observerPart)
        setInexact(node, Inexact::SetByHand | (was & Inexact::Copied));
    try {
        if (below) {
            DepthPropagation local;
            scratch(local).drive(nullptr, below, kSetDepthOverflow);
        }
    } catch (...) {
        node.depth_ = old;
        setInexact(node, was);
        throw;
    }
    // An observable's observers have just recomputed their depths from this one.
    if (!node.observerPart && (was & Inexact::Copied) != Inexact::None)
        setInexact(node, Inexact::None);
}

void DepthPropagation::copied(Notifier::Node& node, std::uint32_t depth) noexcept
{
    // An observer keeps the place it has in the queue now. Filing a slot run fails only
    // when memory runs out; its observers then wait unfiled and are served by their new
    // depths, which is all that can go differently.
    try {
        fileSlotRun();
    } catch (...) {
    }
    // The observers of this node keep the depths they have now, whatever happens to it.
    if (const Observable* below = node.observablePart)
        for (std::size_t slot = below->firstLiveSlot(); slot < below->observers.size();
             slot = below->liveSlotFrom(slot + 1))
            bringUpToDate(*below->observers[slot]);
    node.depth_ = depth;
    const bool observersDisagree = node.observablePart && node.observablePart->liveObservers != 0;
    const bool inputsDisagree = node.observerPart && inputsGive(*node.observerPart) != depth;
    if (observersDisagree || inputsDisagree)
        setInexact(node, inexactOf(node) | Inexact::Copied);
}

void DepthPropagation::observerMade(Observer& observer) noexcept
{
    Notifier::Node& node = nodeOf(observer);
    node.observerPart = &observer;
    ++counts.observers;
    // A depth copied from another node, not what no inputs give.
    if (node.depth_ != 0)
        setInexact(node, inexactOf(node) | Inexact::Copied);
}

void DepthPropagation::observerLeaving(Observer& observer) noexcept
{
    Notifier::Node& node = nodeOf(observer);
    const Observable* below = node.observablePart;
    if (!below || below->liveObservers == 0)
        return;
    // Its observers keep the depths they have, which no longer follow from its own: they are
    // made right now, and the observable part, destroyed next, detaches them knowing it.
    for (std::size_t slot = below->firstLiveSlot(); slot < below->observers.size();
         slot = below->liveSlotFrom(slot + 1))
        bringUpToDate(*below->observers[slot]);
    node.observerPartFell = true;
}

void DepthPropagation::observerLeft(Observer& observer) noexcept
{
    Notifier::Node& node = nodeOf(observer);
    node.depth_ = 0;
    nodeOf(observer).depthStale = false;
    // A copied depth still matters to the observable part's observers.
    setInexact(node, node.observablePart ? inexactOf(node) & Inexact::Copied : Inexact::None);
    --counts.observers;
    node.observerPart = nullptr;
}

void DepthPropagation::nodeGone(Notifier::Node& node) noexcept
{
    setInexact(node, Inexact::None);
}

DepthPropagation::Inexact DepthPropagation::inexactOf(const Notifier::Node& node) noexcept
{
    return (node.depthSetByHand ? Inexact::SetByHand : Inexact::None) |
           (node.depthCopied ? Inexact::Copied : Inexact::None);
}

void DepthPropagation::setInexact(Notifier::Node& node, Inexact why) noexcept
{
    const bool before = node.depthSetByHand || node.depthCopied;
    node.depthSetByHand = (why & Inexact::SetByHand) != Inexact::None;
    node.depthCopied = (why & Inexact::Copied) != Inexact::None;
    const bool after = why != Inexact::None;
    if (after && !before)
        ++counts.inexact;
    else if (before && !after)
        --counts.inexact;
}

// --- Changes passed on at once -------------------------------------------------------------

DepthPropagation& DepthPropagation::scratch(DepthPropagation& local)
{
    // The scheduler's own room keeps its capacity from one change to the next.
    Notifier* scheduler = Notifier::getOrCreate();
    return scheduler ? *scheduler->propagation : local;
}

void DepthPropagation::fromObserver(Observer& observer)
{
    // A stale observer is recomputed when it is read, and so is everything below it.
    if (nodeOf(observer).depthStale)
        return;
    // Nothing travels when the depth stays: the common attach and detach stop here.
    const Notifier::Node& node = nodeOf(observer);
    if (!node.depthSetByHand && !node.depthCopied && inputsGive(observer) == node.depth_)
        return;
    DepthPropagation local;
    scratch(local).drive(&observer, nullptr, kAttachOverflow);
}

void DepthPropagation::lowerAtOnce(Observer& root) noexcept
{
    // A link has gone: no cycle can appear and, while the depths follow the links, none
    // rises, so this walk cannot fail. It moves queued observers as it goes, in the order of
    // drive(): an observer whose depth changes leaves the queue when the walk reaches it and
    // is filed again once everything below it has its depth. An observer whose copied depth
    // is recomputed unchanged still has its observers recompute theirs, which were never
    // passed its copy.
    Notifier* const scheduler = Notifier::ifCreated();
    const auto enter = [&](Observer& observer) {
        Notifier::Node& node = nodeOf(observer);
        if (node.depthStale)
            return Step::Skip;
        const auto depth =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(inputsGive(observer), kLargest));
        const bool wasCopied = node.depthCopied;
        if (depth == node.depth_) {
            if (!node.depthSetByHand && !wasCopied)
                return Step::Skip;
            setInexact(node, Inexact::None);
            return wasCopied ? Step::Descend : Step::Skip;  // its observers only
        }
        if (observer.queued && scheduler)
            scheduler->queue().remove(&observer);
        setInexact(node, Inexact::None);
        node.depth_ = depth;
        return Step::DescendThenLeave;
    };
    const auto leave = [&](Observer& observer) {
        if (observer.pendingEvents.empty() || observer.queued || !scheduler)
            return;
        const std::uint32_t depth = nodeOf(observer).depth_;
        try {
            scheduler->queue().makeRoom(depth);  // only a depth set by hand below its inputs rises
            scheduler->queue().file(&observer, depth);
        } catch (...) {
            // No room for a deeper list: filed in the deepest there is, served last.
            scheduler->queue().fileLast(&observer);
        }
    };
    walk(&root, nullptr, enter, leave);
}

void DepthPropagation::postingFailed(const Observable& root) noexcept
{
    // Twice down the graph: once marking every observer below (and every lazy object among
    // them out of date), once taking the marks off.
    for (const bool marking : {true, false}) {
        walk(
            nullptr, &root,
            [marking](Observer& observer) {
                if (observer.walkSeen == marking)
                    return Step::Skip;  // seen already on this pass
                observer.walkSeen = marking;
                const Notifier::Node& node = nodeOf(observer);
                if (marking && node.lazyPart)
                    GraphAccess::markOutOfDate(*node.lazyPart);
                return Step::Descend;
            },
            noLeave);
    }
}

void DepthPropagation::drive(Observer* root, const Observable* rootObservable, const char* overflow)
{
    overflowMessage = overflow;
    Notifier* scheduler = Notifier::ifCreated();
    try {
        walk(
            root, rootObservable, [this](Observer& observer) { return enterChange(observer); },
            [this](Observer& observer) {
                if (!observer.pendingEvents.empty())
                    queueLog.push_back({&observer, nodeOf(observer).depth_, true});
            });
        // Make room first, so that filing the observers again cannot fail half-way.
        if (scheduler)
            for (const QueueMove& move : queueLog)
                if (move.file)
                    scheduler->queue().makeRoom(move.depth);
    } catch (...) {
        rollBack();
        throw;
    }
    applyQueueMoves(scheduler);
    depthLog.clear();
    queueLog.clear();
}

void DepthPropagation::applyQueueMoves(Notifier* scheduler) noexcept
{
    if (!scheduler)
        return;
    for (const QueueMove& move : queueLog) {
        if (!move.file) {
            if (move.observer->queued)
                scheduler->queue().remove(move.observer);
        } else if (!move.observer->queued) {
            scheduler->queue().file(move.observer, move.depth);
        }
    }
}

std::uint32_t DepthPropagation::inputDepth(const Observer& observer) const
{
    std::uint32_t depth = 0;
    for (std::size_t i = observer.liveAttachmentFrom(0); i < observer.observables.size();
         i = observer.liveAttachmentFrom(i + 1)) {
        const std::uint32_t input = nodeOf(*observer.observables[i].observable).depth_;
        if (input == kLargest)
            throw std::overflow_error(overflowMessage);
        depth = std::max(depth, input + 1);
    }
    return depth;
}

DepthPropagation::Step DepthPropagation::enterChange(Observer& observer)
{
    // The change has come back to an observer it is still passing through: the graph would
    // have a cycle. (Attachments are checked before they link; this is the last guard.)
    if (observer.onWalk != Observer::OnWalk::No)
        throw std::logic_error(kCycleMessage);
    Notifier::Node& node = nodeOf(observer);
    if (node.depthStale)
        return Step::Skip;
    const std::uint32_t depth = inputDepth(observer);
    const Inexact was = inexactOf(node);
    if (depth == node.depth_) {
        if (was == Inexact::None)
            return Step::Skip;
        depthLog.push_back({&node, node.depth_, was});
        setInexact(node, Inexact::None);
        // A copied depth was never passed on: its observers recompute theirs now.
        return (was & Inexact::Copied) != Inexact::None ? Step::Descend : Step::Skip;
    }
    if (!observer.pendingEvents.empty())
        queueLog.push_back({&observer, node.depth_, false});
    depthLog.push_back({&node, node.depth_, was});
    setInexact(node, Inexact::None);
    node.depth_ = depth;
    return Step::DescendThenLeave;
}

void DepthPropagation::rollBack() noexcept
{
    for (auto it = depthLog.rbegin(); it != depthLog.rend(); ++it) {
        it->node->depth_ = it->oldDepth;
        setInexact(*it->node, it->was);
    }
    depthLog.clear();
    queueLog.clear();
}

// --- Cycle checks --------------------------------------------------------------------------

void DepthPropagation::rejectCycle(const Observable& observable, Observer& observer)
{
    const Notifier::Node& target = nodeOf(observable);
    DepthPropagation local;
    if (!depthsExact()) {
        // A depth set by hand or copied may put an observer at or below its inputs: only
        // the links tell.
        scratch(local).walkBelow(observer, target, CycleSearch::EverythingBelow, 0);
        return;
    }
    // An observer upstream of the observable is shallower than it, and so is every observer
    // on the way.
    const std::uint32_t targetDepth = depthOf(target);
    if (depthOf(observer) >= targetDepth)
        return;
    scratch(local).walkBelow(observer, target, CycleSearch::ShallowerThanTarget, targetDepth);
}

DepthPropagation::Visiting::~Visiting()
{
    for (Observer* observer : room.visited)
        observer->walkSeen = false;
    room.visited.clear();
}

void DepthPropagation::walkBelow(Observer& start, const Notifier::Node& target, CycleSearch search,
                                 std::uint32_t targetDepth)
{
    // Every observer reachable from `start` (and, by depth, shallower than the target) is
    // visited once. Bringing a depth up to date walks up through stale observers only, and
    // none is on this walk's stack: each was brought up to date before it was put there.
    const Visiting visiting(*this);
    walk(
        &start, nullptr,
        [&](Observer& observer) {
            if (&nodeOf(observer) == &target)
                throw std::logic_error(kCycleMessage);
            if (observer.walkSeen ||
                (search == CycleSearch::ShallowerThanTarget && depthOf(observer) >= targetDepth))
                return Step::Skip;
            visited.push_back(&observer);
            observer.walkSeen = true;
            return Step::Descend;
        },
        noLeave);
}

}  // namespace orv::detail
