// BlockReader.h - a file read in blocks, the next ones read ahead while one is consumed
//
// Digesting a block takes about ten times as long as copying it out of the page cache, and
// the digest is one long chain of dependent steps that leaves the rest of the processor
// idle. Once a file has proved long, a BlockReader therefore lets a second thread read the
// following blocks into spare buffers while the calling thread consumes the current one, so
// the copying no longer adds to the time. Short files, and every file when the process may
// run on one processor only, when read-ahead is off or when no thread can be started, are
// read on the calling thread alone. Either way each block is consumed on the calling thread,
// in the order of the file.

#ifndef ORV_TOOLS_BLOCKREADER_H
#define ORV_TOOLS_BLOCKREADER_H

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace orv::md5sum {

/// Reads file descriptors to their end in blocks; its buffers serve one file after another.
///
/// One object reads one file at a time (it is not for concurrent use).
class BlockReader {
public:
    /// The most one read() asks for, and the size of each buffer.
    static constexpr std::size_t blockSize = std::size_t{256} * 1024;

    /// Takes one block of the file: `length` bytes (1 to blockSize) at `data`, valid for the
    /// call. It must not throw.
    using Consumer = std::function<void(const unsigned char* data, std::size_t length)>;

    /// Allocates the buffers: one, or four when `readAhead` lets long files be read ahead on
    /// a second thread (when the process may use more than one processor). Throws
    /// std::bad_alloc when they cannot be allocated.
    explicit BlockReader(bool readAhead = true);

    /// Reads `fd` from its current offset to its end and hands every block to `consume`.
    ///
    /// Returns 0 once the end is reached, or the errno value of the read that failed; the
    /// blocks before the failure have been consumed. `fd` stays open. A `size` of 0 or more
    /// is what the file held when it was looked up: once that much has come, in a read
    /// shorter than asked for, the end is taken as reached without one more read to see it.
    int readAll(int fd, const Consumer& consume, long long size = -1);

private:
    /// Reads the rest of `fd` with a second thread reading ahead; as readAll().
    int readAhead(int fd, const Consumer& consume);
    /// Reads the rest of `fd` on the calling thread alone; as readAll().
    int readHere(int fd, const Consumer& consume);

    // Left uninitialised: a page is touched only when a read first reaches it.
    std::vector<std::unique_ptr<unsigned char[]>> buffers;
};

}  // namespace orv::md5sum

#endif  // ORV_TOOLS_BLOCKREADER_H
