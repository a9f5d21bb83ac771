// Eight threads make the process's first calls of keyName at the same moment. The lookup map
// must be created and filled exactly once, and no thread may see it half filled: every code
// must get its own name in every thread. Built as a program of its own, so that nothing calls
// keyName before the threads do; .ci/checks/events-tsan.sh also runs it under ThreadSanitizer.

#include <orv/Key.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kThreads = 8;
constexpr std::int32_t kCodes = 312;

std::string nameOf(std::int32_t code)
{
    return orv::keyName(static_cast<orv::Key>(code));
}

}  // namespace

int main()
{
    std::vector<std::vector<std::string>> seen(kThreads, std::vector<std::string>(kCodes));
    std::vector<std::string> outside(kThreads);
    std::atomic<int> waiting{0};
    std::atomic<bool> start{false};

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            waiting.fetch_add(1);
            while (!start.load(std::memory_order_acquire))
                std::this_thread::yield();
            // Each thread begins at another code, so the first lookups hit different entries.
            for (std::int32_t i = 0; i < kCodes; ++i) {
                const std::int32_t code = (t * 41 + i) % kCodes;
                seen[static_cast<std::size_t>(t)][static_cast<std::size_t>(code)] = nameOf(code);
            }
            outside[static_cast<std::size_t>(t)] = nameOf(kCodes);
        });
    }
    while (waiting.load() < kThreads)
        std::this_thread::yield();
    start.store(true, std::memory_order_release);
    for (std::thread& thread : threads)
        thread.join();

    int failures = 0;
    const auto fail = [&failures](int t, std::int32_t code, const std::string& got) {
        if (++failures <= 10)
            std::fprintf(stderr, "thread %d, code %d: got \"%s\"\n", t, code, got.c_str());
    };
    for (int t = 0; t < kThreads; ++t) {
        const std::vector<std::string>& names = seen[static_cast<std::size_t>(t)];
        for (std::int32_t code = 0; code < kCodes; ++code) {
            const std::string& name = names[static_cast<std::size_t>(code)];
            if (name.empty() || name == "<unknown>" || name != nameOf(code))
                fail(t, code, name);
        }
        if (names[0] != "None" || names[107] != "A" || names[311] != "Yes")
            fail(t, -1, "a wrong name for 0, 107 or 311");
        if (outside[static_cast<std::size_t>(t)] != "<unknown>")
            fail(t, kCodes, outside[static_cast<std::size_t>(t)]);
    }
    if (failures != 0) {
        std::fprintf(stderr, "keyName first used from %d threads: %d wrong answers\n", kThreads,
                     failures);
        return EXIT_FAILURE;
    }
    std::printf("keyName first used from %d threads at once: all %d names right in each\n",
                kThreads, kCodes);
    return EXIT_SUCCESS;
}
