// Queue.h - internal: the observers waiting to be served, filed by depth

#ifndef ORV_SRC_NOTIFY_QUEUE_H
#define ORV_SRC_NOTIFY_QUEUE_H

#include <orv/Observer.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orv::detail {

/// The observers that have pending events, by depth: the shallowest first, first come first
/// served within one depth. Not part of the library's interface.
///
/// Each depth has a list linked through the observers themselves. The lists of the shallow
/// depths, where nearly every graph lives, sit in an array indexed by depth, which grows on
/// demand up to kShallowLists lists. A deeper depth (one set by hand, a very long chain) has
/// a list only while something is filed there, kept in a short array sorted deepest first,
/// so the room the queue holds follows what is queued, not the largest depth ever seen, and
/// every depth up to 2^32 - 1 can be served.
///
/// Filing is done in two steps, so that a caller can make room for everything it files
/// before it changes anything: makeRoom(depth) may throw std::bad_alloc, and file() at a
/// depth made room for cannot fail. The deep lists always have room for one list per
/// observer filed in them, so an observer taken out and filed again at another depth (a
/// depth change passed on) needs no new room.
class ObserverQueue {
public:
    /// A fresh queue's array of lists.
    static constexpr std::uint32_t kInitialLists = 20;
    /// The array grows to at most this many lists (16 bytes each); deeper depths go to the
    /// deep lists.
    static constexpr std::uint32_t kShallowLists = 4096;

    ObserverQueue() : shallow(kInitialLists), firstShallow(kInitialLists) {}

    /// No observer is filed.
    bool empty() const noexcept { return count == 0; }
    /// The number of observers filed.
    std::size_t size() const noexcept { return count; }

    /// Makes sure that one more observer can be filed at `depth` without failing. Throws
    /// std::bad_alloc with nothing changed.
    void makeRoom(std::uint32_t depth)
    {
        if (depth >= shallow.size())
            makeRoomPast(depth);
    }
    /// True when room is made for `depth` without any work: it has a shallow list.
    bool hasList(std::uint32_t depth) const noexcept { return depth < shallow.size(); }

    /// Files `observer` at the back of the list of `depth`, which room has been made for (or
    /// which it left for another depth during the same change).
    void file(Observer* observer, std::uint32_t depth) noexcept
    {
        // `depth` is that of the list filed in, which differs only after a failure.
        List& list = depth < shallow.size() ? shallow[depth] : deepList(depth);
        Observer* const back = list.back;
        observer->queuePrev = back;
        observer->queueNext = nullptr;
        observer->queueDepth = depth;
        observer->queued = true;
        if (back)
            back->queueNext = observer;
        else
            list.front = observer;
        list.back = observer;
        ++count;
        if (depth < firstShallow)
            firstShallow = depth;
    }

    /// Files `observer` at the back of the deepest list there is, to be served last: for
    /// when no room can be made for the list of its depth.
    void fileLast(Observer* observer) noexcept
    {
        if (!deep.empty())
            file(observer, deep.front().depth);
        else
            file(observer, static_cast<std::uint32_t>(shallow.size() - 1));
    }

    /// Takes `observer`, which is filed, out of its list (the one it was filed in, whatever
    /// its depth has become since).
    void remove(Observer* observer) noexcept
    {
        const std::uint32_t depth = observer->queueDepth;
        const bool inDeep = depth >= shallow.size();
        const auto deepAt = inDeep ? findDeep(depth) : deep.end();
        List& list = inDeep ? deepAt->list : shallow[depth];
        if (observer->queuePrev)
            observer->queuePrev->queueNext = observer->queueNext;
        else
            list.front = observer->queueNext;
        if (observer->queueNext)
            observer->queueNext->queuePrev = observer->queuePrev;
        else
            list.back = observer->queuePrev;
        observer->queuePrev = nullptr;
        observer->queueNext = nullptr;
        observer->queued = false;
        if (inDeep) {
            --deepFiled;
            if (!list.front)
                deep.erase(deepAt);
        }
        if (--count == 0)
            firstShallow = static_cast<std::uint32_t>(shallow.size());
    }

    /// Takes the observer to be served next. Only while one is filed.
    Observer* takeFront() noexcept
    {
        List* list = frontShallowList();
        const bool fromDeep = !list;
        if (fromDeep)
            list = &deep.back().list;  // the shallowest of the deep lists
        // The front of its list: nothing before it to unlink. Its own links are read only
        // while it is queued, and filing sets them again.
        Observer* const observer = list->front;
        Observer* const next = observer->queueNext;
        list->front = next;
        if (next)
            next->queuePrev = nullptr;
        else
            list->back = nullptr;
        observer->queued = false;
        if (fromDeep) {
            --deepFiled;
            if (!next)
                deep.pop_back();
        }
        if (--count == 0)
            firstShallow = static_cast<std::uint32_t>(shallow.size());
        return observer;
    }

    /// The depth of the observer to be served next. Only while one is filed.
    std::uint32_t frontDepth() noexcept
    {
        return frontShallowList() ? firstShallow : deep.back().depth;
    }

    /// Forgets room made for filings that did not take place, and gives back the room of
    /// the deep lists once none is left. Only where no room made for a filing is still to be
    /// used: at the end of a run.
    void trimDeepRoom() noexcept
    {
        promised = 0;
        if (deep.empty() && deep.capacity() > kKeptDeepRoom)
            std::vector<DeepList>().swap(deep);
    }

    /// The lists as they are, shallow first: `visit(depth, front, back)` for every shallow
    /// list and every deep one.
    template <class Visit>
    void forEachList(Visit visit) const
    {
        for (std::size_t d = 0; d < shallow.size(); ++d)
            visit(static_cast<std::uint32_t>(d), shallow[d].front, shallow[d].back);
        for (auto it = deep.rbegin(); it != deep.rend(); ++it)
            visit(it->depth, it->list.front, it->list.back);
    }

    /// The number of shallow lists.
    std::size_t shallowLists() const noexcept { return shallow.size(); }
    /// The room held for deep lists, in lists.
    std::size_t deepRoom() const noexcept { return deep.capacity(); }

    /// The first shallow list that may hold an observer: none below it does.
    std::uint32_t firstShallowIndex() const noexcept { return firstShallow; }

    /// The books agree with the lists: the count is the number of observers filed, no
    /// shallow list below the index holds one, the deep lists are sorted, each holds an
    /// observer, and there is room for one per observer filed in them.
    bool consistent() const noexcept
    {
        std::size_t filed = 0;
        bool belowIndex = false;
        forEachList([&](std::uint32_t depth, const Observer* front, const Observer*) {
            for (const Observer* o = front; o; o = o->queueNext)
                ++filed;
            if (front && depth < firstShallow)
                belowIndex = true;
        });
        bool deepRight = deepFiled <= deep.capacity();
        for (std::size_t i = 0; i < deep.size(); ++i)
            deepRight = deepRight && deep[i].list.front && deep[i].depth >= kShallowLists &&
                        (i == 0 || deep[i - 1].depth > deep[i].depth);
        return filed == count && !belowIndex && deepRight &&
               (count != 0 || firstShallow == shallow.size());
    }

private:
    struct List {
        Observer* front = nullptr;
        Observer* back = nullptr;
    };
    struct DeepList {
        std::uint32_t depth;
        List list;
    };

    // The room for deep lists kept once they are all empty.
    static constexpr std::size_t kKeptDeepRoom = 16;

    /// The first shallow list that holds an observer, moving the index to it; null when
    /// none does.
    List* frontShallowList() noexcept
    {
        while (firstShallow < shallow.size()) {
            if (shallow[firstShallow].front)
                return &shallow[firstShallow];
            ++firstShallow;
        }
        return nullptr;
    }

    /// The first deep list not deeper than `depth`, or the end.
    std::vector<DeepList>::iterator findDeep(std::uint32_t depth) noexcept
    {
        std::size_t low = 0;
        std::size_t high = deep.size();
        while (low < high) {
            const std::size_t mid = low + (high - low) / 2;
            if (deep[mid].depth > depth)
                low = mid + 1;
            else
                high = mid;
        }
        return deep.begin() + static_cast<std::ptrdiff_t>(low);
    }

    /// The deep list of `depth`, made if there is none: there is room for it, since there
    /// is room for one list per observer filed deep, and this one is about to be. After a
    /// filing that found no room, `depth` may come back as that of the deepest list.
    List& deepList(std::uint32_t& depth) noexcept;
    void makeRoomPast(std::uint32_t depth);

    // The lists of depths below kShallowLists, indexed by depth.
    std::vector<List> shallow;
    // The deep lists that hold an observer, deepest first; their room is one list per
    // observer filed deep, and one per filing that room has been made for since.
    std::vector<DeepList> deep;
    std::size_t deepFiled = 0;
    std::size_t promised = 0;
    // No shallow list below it holds an observer; the number of shallow lists when nothing
    // is filed. Moved forward when the next observer is looked for.
    std::uint32_t firstShallow;
    std::size_t count = 0;
};

}  // namespace orv::detail

#endif  // ORV_SRC_NOTIFY_QUEUE_H
