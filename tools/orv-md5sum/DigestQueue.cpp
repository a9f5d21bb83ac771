// DigestQueue.cpp - files digested on several threads, their results taken in the order given

#include "DigestQueue.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__SANITIZE_THREAD__)
#define ORV_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ORV_THREAD_SANITIZER 1
#endif
#endif

namespace orv::md5sum {

namespace {

// Jobs that may wait per worker: enough that a slow file does not stall the others for long.
constexpr std::size_t kJobsPerWorker = 64;

constexpr std::size_t kNone = ~std::size_t{0};

// The stack of a worker thread.
constexpr std::size_t kWorkerStack = std::size_t{256} * 1024;

// The longest name a slot keeps for its next job, whose name then needs no allocation.
constexpr std::size_t kKeptName = 4096;

// The results the main thread lets finish before it wakes up to report them, and how long
// it waits for the last of them at most once the first is there.
constexpr std::size_t kReportRun = 32;
constexpr std::chrono::milliseconds kRunPatience{1};

}  // namespace

DigestQueue::DigestQueue(unsigned workers, const ReadOrder& readOrder)
        : ring(kJobsPerWorker * (workers == 0 ? 1 : workers)),
          done(new std::atomic<bool>[ring.size()]), order(readOrder), mainWaitsFor(kNone)
{
    for (std::size_t i = 0; i < ring.size(); ++i)
        done[i].store(false, std::memory_order_relaxed);
    // A worker needs little stack: a small one for each keeps many workers cheap in address
    // space. Under a limit on that (ulimit -v), the workers' stacks and buffers take an eighth
    // of it at most, so that the main thread keeps room for long names and lines.
    rlimit space{};
    if (::getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY) {
        const rlim_t perWorker = kWorkerStack + BlockReader::blockSize;
        const rlim_t most = space.rlim_cur / 8 / perWorker;
        if (most < workers)
            workers = static_cast<unsigned>(most);
    }
    threads.reserve(workers);
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0)
        return;
    ::pthread_attr_setstacksize(&attributes, kWorkerStack);
    for (unsigned i = 0; i < workers && i < maxWorkers; ++i) {
        pthread_t thread;
        const auto start = [](void* queue) -> void* {
            static_cast<DigestQueue*>(queue)->work();
            return nullptr;
        };
        if (::pthread_create(&thread, &attributes, start, this) != 0)
            break;
        threads.push_back(thread);
    }
    ::pthread_attr_destroy(&attributes);
}

void DigestQueue::waitUntilReady()
{
    std::unique_lock<std::mutex> lock(mutex);
    headDone.wait(lock, [this] { return readyWorkers == threads.size(); });
}

DigestQueue::~DigestQueue()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    workAvailable.notify_all();
    for (const pthread_t thread : threads)
        ::pthread_join(thread, nullptr);
}

void DigestQueue::submit()
{
    Job& job = ring[tail.load(std::memory_order_relaxed) % ring.size()];
    job.onMainThread = false;
    waitingBytes += job.name.capacity() + job.expected.capacity();
    // Either a worker going to sleep sees the new job, or this sees it going to sleep (both
    // sides store, then load, in one total order).
    tail.fetch_add(1);
    if (idleWorkers.load() != 0) {
        std::lock_guard<std::mutex> lock(mutex);
        workAvailable.notify_one();
    }
}

Job& DigestQueue::waitForHead()
{
    const std::size_t slot = head % ring.size();
    Job& job = ring[slot];
    if (done[slot].load(std::memory_order_acquire))
        return job;
    if (threads.empty()) {
        job.onMainThread = true;
        done[slot].store(true, std::memory_order_relaxed);
        return job;
    }
    // Sleep until a job a little further on is done too, so that one wake-up reports a run
    // of results (they finish about in order) rather than one each.
    const std::size_t last = tail.load(std::memory_order_relaxed) - 1;
    std::size_t wakeAt = head + kReportRun < last ? head + kReportRun : last;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        mainWaitsFor.store(wakeAt);
        if (done[wakeAt % ring.size()].load()) {
            if (done[slot].load())
                break;
            wakeAt = head;  // the run is done but not its first job: wait for that one
            continue;
        }
        if (wakeAt == head) {
            headDone.wait(lock);
            continue;
        }
        // A job further on may take long (a large file, a pipe that stays silent): the
        // results before it wait for it no longer than a moment.
        if (headDone.wait_for(lock, kRunPatience) == std::cv_status::timeout)
            wakeAt = head;
    }
    mainWaitsFor.store(kNone, std::memory_order_relaxed);
    return job;
}

void DigestQueue::popHead()
{
    const std::size_t slot = head % ring.size();
    Job& job = ring[slot];
    waitingBytes -= job.name.capacity() + job.expected.capacity();
    // A long name is not kept in its slot until the slot comes round again.
    if (job.name.capacity() > kKeptName)
        std::string().swap(job.name);
    done[slot].store(false, std::memory_order_relaxed);
    ++head;
}

void DigestQueue::digest(Job& job, BlockReader& reader, long long size)
{
    job.result = FileDigest{};
    const int fd = openFile(job.name, job.ignoreMissing, order, job.result);
    // Whatever may come out otherwise with one file after another is left to the main thread,
    // whose descriptors are those of one file after another: a shortage of descriptors here,
    // and a file opened with the last descriptor, which the main thread would not have had
    // while it holds a list open. (Descriptors are per worker: see work().)
    if (fd < 0) {
        if (isTransientOpenError(job.result.error))
            job.onMainThread = true;
        return;
    }
    if (mainHoldsList.load(std::memory_order_relaxed)) {
        const int spare = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (spare < 0) {
            ::close(fd);
            job.onMainThread = true;
            return;
        }
        ::close(spare);
    }
    digestOpenFile(fd, reader, job.result, size);
}

void DigestQueue::work()
{
    // Each worker reads its files alone: the other workers keep the processors busy. When
    // its buffer cannot be had, the worker leaves its files to the main thread.
    std::unique_ptr<BlockReader> reader;
    try {
        reader = std::make_unique<BlockReader>(false);
    } catch (const std::bad_alloc&) {
    }
    // A table of descriptors of its own spares the workers one lock that every open and
    // close would take in turn. Without it, they share the process's table, as usual.
    // ThreadSanitizer follows descriptors per process and would take the same number in two
    // tables for one shared descriptor, so its builds share.
#if !defined(ORV_THREAD_SANITIZER)
    ::unshare(CLONE_FILES);
#endif
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++readyWorkers;
    }
    headDone.notify_all();
    for (;;) {
        std::size_t index = claimed.load();
        if (index == tail.load() || !claimed.compare_exchange_weak(index, index + 1)) {
            if (index != tail.load())
                continue;  // another worker took it; try the next
            std::unique_lock<std::mutex> lock(mutex);
            idleWorkers.fetch_add(1);
            while (claimed.load() == tail.load() && !stopping)
                workAvailable.wait(lock);
            idleWorkers.fetch_sub(1);
            if (claimed.load() == tail.load())
                return;  // stopping, and nothing left
            continue;
        }
        const std::size_t slot = index % ring.size();
        Job& job = ring[slot];
        if (!job.malformed) {
            long long size = -1;
            if (!reader || !order.mayReadAhead(job.name, size)) {
                job.onMainThread = true;
            } else {
                try {
                    digest(job, *reader, size);
                } catch (const std::bad_alloc&) {
                    job.onMainThread = true;
                }
            }
        }
        // As in submit(): either the main thread sees the job done, or this sees it waiting.
        done[slot].store(true);
        if (mainWaitsFor.load() == index) {
            std::lock_guard<std::mutex> lock(mutex);
            headDone.notify_one();
        }
    }
}

}  // namespace orv::md5sum
