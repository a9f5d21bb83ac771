// DigestQueue.h - files digested on several threads, their results taken in the order given
//
// The main thread hands in jobs one after another and takes their results back in the same
// order, while a fixed set of worker threads digests the files in between. A file that must be
// read at its turn (see ReadOrder) is left to the main thread, which digests it when its result
// is due, and a job that needs no file (a malformed line of a list) passes through in its
// place. At most a fixed number of jobs, holding at most a fixed number of bytes of names,
// wait at once, so memory stays bounded whatever the number of files and the length of names.

#ifndef ORV_TOOLS_DIGESTQUEUE_H
#define ORV_TOOLS_DIGESTQUEUE_H

#include "FileDigest.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <vector>

namespace orv::md5sum {

/// One file to digest, or one line of a list that needs none.
struct Job {
    std::string name;               ///< the file
    std::string expected;           ///< when checking: the listed digest
    std::uintmax_t lineNumber = 0;  ///< when checking: the line of the list
    bool malformed = false;         ///< a malformed line of a list: nothing to digest
    bool ignoreMissing = false;     ///< as for digestFile()
    bool onMainThread = false;      ///< set by a worker: the main thread is to digest the file
    FileDigest result;              ///< filled once the job is done (not if onMainThread)
};

/// A pool of worker threads and a bounded queue of jobs whose results come back in order.
///
/// All members are called from one thread, the main thread; it reports each result through
/// the callable given to next() and drain(), outside any lock.
class DigestQueue {  // NOLINT(clang-analyzer-optin.performance.Padding)
public:
    /// The most worker threads a queue starts.
    static constexpr unsigned maxWorkers = 256;

    /// The bytes of names and digests that waiting jobs hold at most; one job always fits.
    static constexpr std::size_t maxWaitingBytes = std::size_t{4} << 20;

    /// Starts `workers` threads (fewer if the system refuses, or if their stacks and buffers
    /// would take more than an eighth of a limited address space; with none, every job is
    /// left to the main thread). Files that `readOrder` does not let be read ahead are left
    /// to the main thread; `readOrder` must outlive the queue. Throws std::bad_alloc when the
    /// queue itself cannot be allocated.
    DigestQueue(unsigned workers, const ReadOrder& readOrder);
    ~DigestQueue();
    DigestQueue(const DigestQueue&) = delete;
    DigestQueue& operator=(const DigestQueue&) = delete;

    /// The job to fill next, with a name and a digest of `bytes` bytes in all. When the queue
    /// is full, or the waiting jobs hold too many bytes to take these, the oldest results are
    /// reported to `report` first, until there is room.
    template <class Report>
    Job& next(Report&& report, std::size_t bytes)
    {
        while (tail - head == ring.size() ||
               (head != tail && waitingBytes + bytes > maxWaitingBytes)) {
            report(waitForHead());
            popHead();
        }
        return ring[tail % ring.size()];
    }

    /// Hands the job returned by next(), filled, to the workers.
    void submit();

    /// Returns once every worker has a descriptor table of its own, so that no descriptor
    /// the caller opens afterwards stays open in a worker's copy. Call before opening files.
    void waitUntilReady();

    /// Tells the workers whether the main thread holds a descriptor that theirs lack (a list
    /// being read); call only while no job is outstanding. A worker then leaves to the main
    /// thread a file that the main thread would have had no descriptor for.
    void setMainHoldsList(bool holds) { mainHoldsList.store(holds, std::memory_order_relaxed); }

    /// Reports to `report`, in order, the results that are done, up to the first that is not.
    template <class Report>
    void reportDone(Report&& report)
    {
        while (head != tail && done[head % ring.size()].load(std::memory_order_acquire)) {
            report(ring[head % ring.size()]);
            popHead();
        }
    }

    /// Whether results are still to be reported.
    bool pending() const { return head != tail; }

    /// Reports every remaining result to `report`, in order.
    template <class Report>
    void drain(Report&& report)
    {
        while (head != tail) {
            report(waitForHead());
            popHead();
        }
    }

private:
    Job& waitForHead();
    void popHead();
    void work();
    void digest(Job& job, BlockReader& reader, long long size);

    // The main thread fills a slot, then publishes it by advancing tail; a worker claims it
    // by advancing claimed, digests, and marks it done. Only going to sleep and waking up
    // take the mutex: the hand-over itself is lock-free.
    std::vector<Job> ring;
    std::unique_ptr<std::atomic<bool>[]> done;  // per slot: its job is done
    const ReadOrder& order;
    std::vector<pthread_t> threads;
    // Apart on cache lines (the padding is the point): the main thread writes the first
    // group, the workers the third, and the second and fourth are where the two meet.
    std::atomic<bool> mainHoldsList{false};
    std::size_t head = 0;                               // the oldest job not reported yet
    std::size_t waitingBytes = 0;                       // the bytes the waiting jobs hold
    alignas(64) std::atomic<std::size_t> tail{0};       // the jobs submitted
    alignas(64) std::atomic<std::size_t> claimed{0};    // the jobs taken by a worker
    alignas(64) std::atomic<std::size_t> mainWaitsFor;  // the job the main thread sleeps on
    std::atomic<unsigned> idleWorkers{0};
    unsigned readyWorkers = 0;  // under mutex: workers that have their own descriptors
    bool stopping = false;      // under mutex
    std::mutex mutex;
    std::condition_variable workAvailable;
    std::condition_variable headDone;
};

}  // namespace orv::md5sum

#endif  // ORV_TOOLS_DIGESTQUEUE_H
