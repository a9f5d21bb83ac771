// JobRunner.cpp - the files of one run digested in turn or on worker threads, reported in order

#include "JobRunner.h"

#include <new>
#include <poll.h>
#include <string>

namespace orv::md5sum {

namespace {

// The longest name the serial runner keeps for its next job, whose name then needs no
// allocation.
constexpr std::size_t kKeptName = 4096;

// Each job digested when it is handed in, on the main thread.
class SerialRunner final : public JobRunner {
public:
    explicit SerialRunner(FileDigester& mainDigester) : digester(mainDigester) {}

    Job& next(const Report& /*report*/, std::size_t /*bytes*/) override { return job; }

    void submit(const Report& report) override
    {
        if (!job.malformed)
            job.result = digester.digest(job.name, job.ignoreMissing);
        report(job);
        // A long name is not kept for the next job.
        if (job.name.capacity() > kKeptName)
            std::string().swap(job.name);
    }

    void beforeRead(int /*fd*/, const Report& /*report*/) override {}
    void drain(const Report& /*report*/) override {}
    void waitUntilReady() override {}
    void setListOpen(bool /*open*/) override {}

private:
    FileDigester& digester;
    Job job;
};

// Jobs digested on worker threads; those left to the main thread are digested when due.
class ThreadedRunner final : public JobRunner {
    // `report`, after the main thread has digested a job left to it.
    auto completed(const Report& report)
    {
        return [this, &report](Job& job) {
            if (job.onMainThread && !job.malformed)
                job.result = digester.digest(job.name, job.ignoreMissing);
            report(job);
        };
    }

public:
    ThreadedRunner(unsigned workers, FileDigester& mainDigester, const ReadOrder& order)
            : digester(mainDigester), queue(workers, order)
    {}

    Job& next(const Report& report, std::size_t bytes) override
    {
        return queue.next(completed(report), bytes);
    }

    void submit(const Report& /*report*/) override { queue.submit(); }

    void beforeRead(int fd, const Report& report) override
    {
        const auto done = completed(report);
        queue.reportDone(done);
        while (queue.pending()) {
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, 1) != 0)
                break;  // readable, or an error that the read will tell
            queue.reportDone(done);
        }
    }

    void drain(const Report& report) override { queue.drain(completed(report)); }
    void waitUntilReady() override { queue.waitUntilReady(); }
    void setListOpen(bool open) override { queue.setMainHoldsList(open); }

private:
    FileDigester& digester;
    DigestQueue queue;
};

}  // namespace

std::unique_ptr<JobRunner> makeJobRunner(unsigned jobs, bool manyFiles, FileDigester& digester,
                                         const ReadOrder& order)
{
    // Several files at once only where there may be more than one file and more than one
    // processor; a single file is read ahead on a second thread instead (BlockReader).
    const unsigned workers = jobs != 0 ? jobs : usableProcessors();
    if (workers > 1 && manyFiles) {
        try {
            return std::make_unique<ThreadedRunner>(workers, digester, order);
        } catch (const std::bad_alloc&) {
            // No room for the queue: one file after another needs none.
        }
    }
    return std::make_unique<SerialRunner>(digester);
}

}  // namespace orv::md5sum
