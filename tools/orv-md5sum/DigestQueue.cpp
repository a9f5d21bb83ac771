// DigestQueue.cpp - files digested on several threads, their results taken in the order given

#include "DigestQueue.h"

#include <orv/MD5.h>

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace orv::md5sum {

namespace {

// Jobs that may wait per worker: enough that a slow file does not stall the others for long.
constexpr std::size_t kJobsPerWorker = 64;

}  // namespace

FileDigest digestFile(const std::string& name, BlockReader& reader, bool ignoreMissing)
{
    FileDigest result;
    const bool standardInput = name == "-";
    int fd = STDIN_FILENO;
    if (!standardInput) {
        fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            if (ignoreMissing && errno == ENOENT)
                result.missing = true;
            else
                result.error = errno;
            return result;
        }
    }
    MD5 md5;
    const int failure = reader.readAll(
        fd, [&md5](const unsigned char* data, std::size_t length) { md5.update(data, length); });
    if (!standardInput)
        ::close(fd);
    if (failure != 0)
        result.error = failure;
    else
        result.digest = md5.finalize().digest();
    return result;
}

DigestQueue::DigestQueue(unsigned workers)
        : _ring(kJobsPerWorker * (workers == 0 ? 1 : workers)), _done(_ring.size(), 0)
{
    _threads.reserve(workers);
    for (unsigned i = 0; i < workers && i < maxWorkers; ++i) {
        try {
            _threads.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            break;
        }
    }
    if (_threads.empty())
        _ownReader = std::make_unique<BlockReader>();
}

DigestQueue::~DigestQueue()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopping = true;
    }
    _workAvailable.notify_all();
    for (std::thread& thread : _threads)
        thread.join();
}

void DigestQueue::submit()
{
    std::lock_guard<std::mutex> lock(_mutex);
    ++_tail;
    if (_idleWorkers != 0)
        _workAvailable.notify_one();
}

Job& DigestQueue::waitForHead()
{
    const std::size_t slot = _head % _ring.size();
    std::unique_lock<std::mutex> lock(_mutex);
    if (_threads.empty() && !_done[slot]) {
        Job& job = _ring[slot];
        if (!job.malformed && !job.onMainThread)
            job.result = digestFile(job.name, *_ownReader, job.ignoreMissing);
        _done[slot] = 1;
    }
    while (!_done[slot]) {
        _mainWaiting = true;
        _headDone.wait(lock);
        _mainWaiting = false;
    }
    return _ring[slot];
}

void DigestQueue::popHead()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _done[_head % _ring.size()] = 0;
    ++_head;
}

void DigestQueue::work()
{
    // Each worker reads its files alone: the other workers keep the processors busy.
    BlockReader reader(false);
    std::unique_lock<std::mutex> lock(_mutex);
    for (;;) {
        while (_claimed == _tail && !_stopping) {
            ++_idleWorkers;
            _workAvailable.wait(lock);
            --_idleWorkers;
        }
        if (_claimed == _tail)
            return;
        const std::size_t index = _claimed++;
        Job& job = _ring[index % _ring.size()];
        lock.unlock();
        if (!job.malformed && !job.onMainThread)
            job.result = digestFile(job.name, reader, job.ignoreMissing);
        lock.lock();
        _done[index % _ring.size()] = 1;
        if (_mainWaiting && index == _head)
            _headDone.notify_one();
    }
}

}  // namespace orv::md5sum
