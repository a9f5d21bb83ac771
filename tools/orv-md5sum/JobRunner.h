// JobRunner.h - the files of one run digested in turn or on worker threads, reported in order
//
// Printing digests and checking lists hand their files to a JobRunner one job at a time and
// get every result back through a report callable, in the order the jobs were given, with the
// file digested by then. The serial runner digests each job as it is handed in; the threaded
// one digests up to N files at once on worker threads (DigestQueue) and digests on the main
// thread, at their turn, the files that must be read then. Which of the two a run gets is
// decided once, by makeJobRunner().

#ifndef ORV_TOOLS_JOBRUNNER_H
#define ORV_TOOLS_JOBRUNNER_H

#include "DigestQueue.h"
#include "FileDigest.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace orv::md5sum {

/// Takes a job whose result is done (its file digested), in the order of the jobs.
using Report = std::function<void(Job&)>;

/// Jobs handed in one after another and their results reported in the same order.
///
/// For the main thread only. A report may throw; the runner is then only to be destroyed.
class JobRunner {
public:
    virtual ~JobRunner() = default;

    /// The job to fill next, for a name and a digest of `bytes` bytes in all. Results due
    /// first may be reported to `report` before it returns.
    virtual Job& next(const Report& report, std::size_t bytes) = 0;

    /// Hands in the job that next() returned, filled; it may be reported to `report` at once.
    virtual void submit(const Report& report) = 0;

    /// Before a read of `fd` that may block (a list arriving through a pipe): reports what is
    /// done, and goes on doing so while results are outstanding and `fd` has nothing to read.
    virtual void beforeRead(int fd, const Report& report) = 0;

    /// Reports every result still outstanding.
    virtual void drain(const Report& report) = 0;

    /// Returns once descriptors opened from now on stay out of every worker. Call before
    /// opening a list.
    virtual void waitUntilReady() = 0;

    /// Tells whether a list is open (on a descriptor other than standard input); call with
    /// no result outstanding.
    virtual void setListOpen(bool open) = 0;
};

/// A runner for `jobs` files at once (0: one per usable processor). The threaded form only
/// where more than one file may be at hand (`manyFiles`) and more than one job is allowed;
/// the serial form otherwise, and when no worker can be set up. The main thread's files are
/// digested with `digester`, and `order` tells which those are; both must outlive the runner.
std::unique_ptr<JobRunner> makeJobRunner(unsigned jobs, bool manyFiles, FileDigester& digester,
                                         const ReadOrder& order);

}  // namespace orv::md5sum

#endif  // ORV_TOOLS_JOBRUNNER_H
