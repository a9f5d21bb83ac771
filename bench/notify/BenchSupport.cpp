// BenchSupport.cpp - the counting allocator and the helpers of BenchSupport.h

#include "BenchSupport.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <malloc.h>  // malloc_usable_size, mallinfo2
#include <mutex>
#include <new>
#include <thread>
#include <vector>
#if __has_include(<sys/single_threaded.h>)
#include <sys/single_threaded.h>  // __libc_single_threaded
#define ORV_BENCH_HAVE_SINGLE_THREADED 1
#endif

namespace {

// Replaces global new and delete with malloc-based versions that tally calls and bytes while this
// flag is set. HeapProbe zeroes the tallies and raises the flag; finish() lowers it and reads
// them. The tallies are global, so two open probes would disturb each other. The remaining helpers
// turn totals into benchmark counters, remember failed checks for the exit status, count lattice
// paths and keep a second thread alive.
std::atomic<bool> counting{false};
std::atomic<std::uint64_t> allocationCount{0};
// Signed, because freeing a block that was allocated before the probe opened subtracts bytes that
// were never added.
std::atomic<std::int64_t> liveBytes{0};
std::atomic<bool> checkFailed{false};

void* allocate(std::size_t size)
{
    // malloc(0) may return null, which would look like exhaustion here, so an empty request takes
    // one byte.
    void* block = std::malloc(size != 0 ? size : 1);
    if (!block)
        throw std::bad_alloc();
    if (counting.load(std::memory_order_relaxed)) {
        allocationCount.fetch_add(1, std::memory_order_relaxed);
        // Counts the usable size, not the requested one, because release() has only the pointer
        // and must subtract the same figure.
        liveBytes.fetch_add(static_cast<std::int64_t>(malloc_usable_size(block)),
                            std::memory_order_relaxed);
    }
    return block;
}

// Turns the exception into the null result that the nothrow forms promise; letting it escape a
// noexcept function would end the process.
void* allocateNoThrow(std::size_t size) noexcept
{
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}

void release(void* block) noexcept
{
    if (!block)
        return;
    // The size has to be read before the block is freed.
    if (counting.load(std::memory_order_relaxed))
        liveBytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(block)),
                            std::memory_order_relaxed);
    std::free(block);
}

std::int64_t arenaInUse() noexcept
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    const struct mallinfo2 info = mallinfo2();
    // Large blocks that malloc maps directly are counted in hblkhd, not in uordblks, so both are
    // needed.
    return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
#else
    // With no reading available, both ends of a probe are 0 and arenaBytes comes out as 0.
    return 0;
#endif
}

}  // namespace

// The replaceable global allocation functions; the aligned forms keep their own.
void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateNoThrow(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateNoThrow(size);
}
void operator delete(void* block) noexcept
{
    release(block);
}
void operator delete[](void* block) noexcept
{
    release(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    release(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
    release(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept
{
    release(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    release(block);
}

namespace orvbench {

HeapProbe::HeapProbe() noexcept : arenaAtStart(arenaInUse())
{
    // The tallies are cleared before counting starts, so nothing from an earlier probe carries
    // over.
    allocationCount.store(0, std::memory_order_relaxed);
    liveBytes.store(0, std::memory_order_relaxed);
    counting.store(true, std::memory_order_relaxed);
}

HeapProbe::~HeapProbe()
{
    // Keeps counting from staying on when the owner leaves without calling finish().
    if (open)
        finish();
}

HeapUse HeapProbe::finish() noexcept
{
    counting.store(false, std::memory_order_relaxed);
    open = false;
    HeapUse use;
    use.allocations = allocationCount.load(std::memory_order_relaxed);
    use.bytes = liveBytes.load(std::memory_order_relaxed);
    use.arenaBytes = arenaInUse() - arenaAtStart;
    return use;
}

void reportTimePer(benchmark::State& state, const char* name, double itemsPerIteration)
{
    // The rate is items per second, and kInvert makes it seconds per item: 1000 items in each of
    // 500 iterations over 0.01 s give 20 ns. Call it after the loop, when the iteration count is
    // final.
    state.counters[name] =
        benchmark::Counter(itemsPerIteration * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void reportPerIteration(benchmark::State& state, const char* name, double totalOverAllIterations)
{
    // The total should cover the timed iterations alone, since the library divides by their
    // number: 3000 calls over 100 iterations show as 30.
    state.counters[name] =
        benchmark::Counter(totalOverAllIterations, benchmark::Counter::kAvgIterations);
}

void reportLinkHeap(benchmark::State& state, const HeapUse& use, std::size_t links)
{
    // `links` must not be zero, as it divides all three figures.
    const double count = static_cast<double>(links);
    state.counters["heap_B_per_link"] = static_cast<double>(use.bytes) / count;
    state.counters["arena_B_per_link"] = static_cast<double>(use.arenaBytes) / count;
    state.counters["allocs_per_link"] = static_cast<double>(use.allocations) / count;
}

bool check(benchmark::State& state, bool ok, const char* what)
{
    if (!ok) {
        // Nothing clears this flag, so one failure decides the exit status even if later
        // benchmarks pass.
        checkFailed.store(true);
        state.SkipWithError(what);
    }
    return ok;
}

bool anyCheckFailed() noexcept
{
    return checkFailed.load();
}

// Each cell's count is the sum of those above and to its left, plus one if the source feeds it
// directly. Row order guarantees that both are ready. For side 2 the cells are 1, 2, 2 and 4, so
// the total is 9.
std::uint64_t latticePathCalls(std::int64_t side)
{
    const auto n = static_cast<std::size_t>(side);
    std::vector<std::uint64_t> calls(n * n);
    std::uint64_t total = 0;
    for (std::size_t row = 0; row < n; ++row) {
        for (std::size_t column = 0; column < n; ++column) {
            std::uint64_t c = (row == 0 || column == 0) ? 1 : 0;  // from the source
            if (row > 0)
                c += calls[(row - 1) * n + column];
            if (column > 0)
                c += calls[row * n + column - 1];
            calls[row * n + column] = c;
            total += c;
        }
    }
    return total;
}

namespace {

// A thread that sleeps until the process ends; joined by the destructor at exit.
class ParkedThread {
public:
    ParkedThread()
            : thread([this] {
                  std::unique_lock<std::mutex> lock(mutex);
                  // The predicate covers spurious wake-ups and a stop set before the wait began.
                  wake.wait(lock, [this] { return stop; });
              })
    {}

    ~ParkedThread()
    {
        {
            // Setting the flag under the mutex prevents a lost wake-up between the thread's test
            // and its sleep.
            const std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        wake.notify_one();
        // Destroying a std::thread that is still joinable would call std::terminate.
        thread.join();
    }

    ParkedThread(const ParkedThread&) = delete;
    ParkedThread& operator=(const ParkedThread&) = delete;

private:
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    std::thread thread;  // last: starts once the others exist
};

}  // namespace

void startSecondThread()
{
    // Constructed on the first call only; later calls find it already running.
    static ParkedThread parked;
}

int singleThreaded() noexcept
{
#ifdef ORV_BENCH_HAVE_SINGLE_THREADED
    return __libc_single_threaded ? 1 : 0;
#else
    return -1;
#endif
}

}  // namespace orvbench
