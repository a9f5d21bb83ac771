// BlockReader.cpp - a file read in blocks, the next ones read ahead while one is consumed

#include "BlockReader.h"

#include "FileDigest.h"

#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace orv::md5sum {

namespace {

// Four buffers: the one being consumed and three read ahead, 1 MiB in all, which stays in
// the processor's caches between the reading and the consuming thread.
constexpr std::size_t kBuffers = 4;

// The bytes read on the calling thread before a reader thread is worth its start.
constexpr std::size_t kReadAheadAfter = kBuffers * BlockReader::blockSize;

// One read() of at most `size` bytes, retried when a signal interrupts it.
ssize_t readBlock(int fd, unsigned char* data, std::size_t size)
{
    for (;;) {
        const ssize_t n = ::read(fd, data, size);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

}  // namespace

BlockReader::BlockReader(bool readAhead)
{
    const std::size_t count = readAhead && usableProcessors() > 1 ? kBuffers : 1;
    for (std::size_t i = 0; i < count; ++i)
        buffers.emplace_back(new unsigned char[blockSize]);
}

int BlockReader::readAll(int fd, const Consumer& consume, long long size)
{
    std::size_t total = 0;
    while (total < kReadAheadAfter) {
        const ssize_t n = readBlock(fd, buffers[0].get(), blockSize);
        if (n < 0)
            return errno;
        if (n == 0)
            return 0;
#if defined(POSIX_FADV_SEQUENTIAL)
        // A file that fills a whole block is likely long: ask for a larger read-ahead. A
        // small file is spared the call.
        if (total == 0 && static_cast<std::size_t>(n) == blockSize)
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
        consume(buffers[0].get(), static_cast<std::size_t>(n));
        total += static_cast<std::size_t>(n);
        // A short read of a file that ends where its size said: the read that would return
        // nothing is spared, which for a small file is one system call in four.
        if (static_cast<std::size_t>(n) < blockSize && size >= 0 &&
            total == static_cast<unsigned long long>(size))
            return 0;
    }
    // On a single processor the two threads would only take turns.
    if (buffers.size() < kBuffers)
        return readHere(fd, consume);
    return readAhead(fd, consume);
}

int BlockReader::readHere(int fd, const Consumer& consume)
{
    for (;;) {
        const ssize_t n = readBlock(fd, buffers[0].get(), blockSize);
        if (n <= 0)
            return n < 0 ? errno : 0;
        consume(buffers[0].get(), static_cast<std::size_t>(n));
    }
}

int BlockReader::readAhead(int fd, const Consumer& consume)
{
    // The buffers form a ring: `count` filled ones from `first` on wait to be consumed (the
    // one being consumed among them), and the reader fills the one after them. A buffer
    // changes hands only under the mutex, so its bytes and length need no lock of their own.
    std::mutex mutex;
    std::condition_variable filled;   // a buffer was filled, or the reader stopped
    std::condition_variable emptied;  // a buffer was consumed
    std::size_t lengths[kBuffers] = {};
    std::size_t first = 0;
    std::size_t count = 0;
    bool stopped = false;  // the reader met the end or an error
    int error = 0;

    const auto fill = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            emptied.wait(lock, [&] { return count < kBuffers; });
            const std::size_t next = (first + count) % kBuffers;
            lock.unlock();
            const ssize_t n = readBlock(fd, buffers[next].get(), blockSize);
            const int readError = n < 0 ? errno : 0;
            lock.lock();
            if (n <= 0) {
                error = readError;
                stopped = true;
                filled.notify_one();
                return;
            }
            lengths[next] = static_cast<std::size_t>(n);
            ++count;
            filled.notify_one();
        }
    };
    std::thread reader;
    try {
        reader = std::thread(fill);
    } catch (const std::system_error&) {
        return readHere(fd, consume);
    } catch (const std::bad_alloc&) {
        return readHere(fd, consume);
    }

    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        filled.wait(lock, [&] { return count != 0 || stopped; });
        if (count == 0)
            break;
        const std::size_t current = first;
        lock.unlock();
        consume(buffers[current].get(), lengths[current]);
        lock.lock();
        first = (first + 1) % kBuffers;
        --count;
        emptied.notify_one();
    }
    lock.unlock();
    reader.join();
    return error;
}

}  // namespace orv::md5sum
