// FileDigest.h - the digest of one file, which files may be read ahead, and the processors
//
// digestFile() opens a file by name ("-": standard input), reads it to its end and returns its
// digest or the reason it has none. Most files may be read on any thread at any time before
// their turn comes: a regular file holds the same bytes then as at its turn. Standard input,
// pipes and FIFOs, devices, the files of /proc (which claim to be empty and change as they
// are read) and the files that standard output and standard error write to are read at their
// turn only, by the main thread, so that they give what one file after another would give.
// A name that leads to a standard descriptor closed at the start (/dev/stdin, /dev/fd/1)
// names no file, as it would with the descriptor closed.

#ifndef ORV_TOOLS_FILEDIGEST_H
#define ORV_TOOLS_FILEDIGEST_H

#include "BlockReader.h"
#include "Console.h"
#include "ListFormat.h"

#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace orv::md5sum {

/// What came of digesting one file.
struct FileDigest {
    int error = 0;         ///< the errno value of the failed open or read; 0 on success
    bool missing = false;  ///< the file does not exist and the caller allowed that
    Digest digest{};
};

class ReadOrder;

/// Digests the file `name` ("-": standard input, which stays open) with `reader`'s buffers.
/// With `ignoreMissing`, a file that does not exist is reported as missing, not as an error.
/// `order` tells which names lead to no file.
FileDigest digestFile(const std::string& name, BlockReader& reader, bool ignoreMissing,
                      const ReadOrder& order);

/// The first half of digestFile(): opens `name` and returns its descriptor, or -1 with the
/// reason in `result` (an error, or missing).
int openFile(const std::string& name, bool ignoreMissing, const ReadOrder& order,
             FileDigest& result);

/// The second half of digestFile(): reads `fd` to its end into `result`, then closes it
/// unless it is standard input. `size`: as for BlockReader::readAll().
void digestOpenFile(int fd, BlockReader& reader, FileDigest& result, long long size = -1);

/// Whether an open() that failed with `error` may succeed later with the same file: the
/// process, or the system, ran out of descriptors or memory for a moment.
bool isTransientOpenError(int error);

/// Which files may be read before their turn, on another thread, and which files the program
/// itself writes or holds.
///
/// Made on the main thread; its const members may then run on any thread.
class ReadOrder {
public:
    /// Records which files standard output and standard error write to, where they write to
    /// regular files, and the stand-in that `console` holds on closed descriptors.
    explicit ReadOrder(const Console& console);

    /// True for a regular file that is not empty and is not a file standard output or
    /// standard error writes to, with its size in `size`; false for "-" and anything else,
    /// which is read at its turn. A name that cannot be looked up counts as a regular file of
    /// unknown size (-1): opening it fails with the reason, at any time.
    bool mayReadAhead(const std::string& name, long long& size) const;

    /// Whether `fd` reads a file that standard output or standard error writes to.
    bool writtenByThisProgram(int fd) const;

    /// open(`name`, O_RDONLY | O_CLOEXEC), except that the stand-in of a descriptor closed at
    /// the start is not opened: -1 with errno ENOENT, as the name gives with the descriptor
    /// closed.
    int open(const std::string& name) const;

private:
    bool isOutput(const struct stat& file) const;

    FileIdentity outputs[2];  // standard output's file and standard error's
    FileIdentity standIn;
};

/// The main thread's digests: one reader, made when first needed, and a note of whether
/// standard input was read.
class FileDigester {
public:
    /// `order` must outlive the digester.
    explicit FileDigester(const ReadOrder& readOrder) : order(readOrder) {}

    /// As digestFile(). Throws std::bad_alloc when the reader cannot be allocated.
    FileDigest digest(const std::string& name, bool ignoreMissing);

    /// Notes that standard input was read other than through digest() (as a list).
    void noteStandardInput() { readStandardInput = true; }
    bool standardInputRead() const { return readStandardInput; }

private:
    const ReadOrder& order;
    std::unique_ptr<BlockReader> reader;
    bool readStandardInput = false;
};

/// The number of processors this process may run on (its affinity mask), at least 1.
unsigned usableProcessors();

}  // namespace orv::md5sum

#endif  // ORV_TOOLS_FILEDIGEST_H
