// FileDigest.cpp - the digest of one file, which files may be read ahead, and the processors

#include "FileDigest.h"

#include <orv/MD5.h>

#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::md5sum {

int openFile(const std::string& name, bool ignoreMissing, const ReadOrder& order,
             FileDigest& result)
{
    if (name == "-")
        return STDIN_FILENO;
    const int fd = order.open(name);
    if (fd < 0) {
        if (ignoreMissing && errno == ENOENT)
            result.missing = true;
        else
            result.error = errno;
    }
    return fd;
}

void digestOpenFile(int fd, BlockReader& reader, FileDigest& result, long long size)
{
    MD5 md5;
    const int failure = reader.readAll(
        fd, [&md5](const unsigned char* data, std::size_t length) { md5.update(data, length); },
        size);
    // Telling standard input by its number works because Console fills a closed descriptor 0
    // before files are opened, so an opened file does not get that number.
    if (fd != STDIN_FILENO)
        ::close(fd);
    // After a failed read the bytes hashed so far are dropped, and the digest keeps its initial
    // value.
    if (failure != 0)
        result.error = failure;
    else
        result.digest = md5.finalize().digest();
}

FileDigest digestFile(const std::string& name, BlockReader& reader, bool ignoreMissing,
                      const ReadOrder& order)
{
    FileDigest result;
    const int fd = openFile(name, ignoreMissing, order, result);
    if (fd >= 0)
        digestOpenFile(fd, reader, result);
    return result;
}

bool isTransientOpenError(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOMEM;
}

ReadOrder::ReadOrder(const Console& console) : standIn(console.standInIdentity())
{
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat output {};
        // Standard output goes to index 0 and standard error to index 1. An entry skipped here
        // stays unknown, so isOutput() matches nothing against it.
        if (!console.closedWhenStarted(fd) && ::fstat(fd, &output) == 0 && S_ISREG(output.st_mode))
            outputs[fd - STDOUT_FILENO] = {output.st_dev, output.st_ino, true};
    }
}

bool ReadOrder::isOutput(const struct stat& file) const
{
    for (const FileIdentity& output : outputs) {
        if (output.known && file.st_dev == output.device && file.st_ino == output.inode)
            return true;
    }
    return false;
}

bool ReadOrder::writtenByThisProgram(int fd) const
{
    struct stat file {};
    return ::fstat(fd, &file) == 0 && S_ISREG(file.st_mode) && isOutput(file);
}

int ReadOrder::open(const std::string& name) const
{
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !standIn.known)
        return fd;
    struct stat file {};
    if (::fstat(fd, &file) == 0 && file.st_dev == standIn.device && file.st_ino == standIn.inode) {
        ::close(fd);
        // Set after close(), which may change errno itself; openFile() reads the value next.
        errno = ENOENT;
        return -1;
    }
    return fd;
}

bool ReadOrder::mayReadAhead(const std::string& name, long long& size) const
{
    size = -1;
    if (name == "-")
        return false;
    struct stat file {};
    // The size stays -1, and the open that follows records the reason in the job's result.
    if (::stat(name.c_str(), &file) != 0)
        return true;
    if (!S_ISREG(file.st_mode) || file.st_size == 0)
        return false;
    size = file.st_size;
    return !isOutput(file);
}

FileDigest FileDigester::digest(const std::string& name, bool ignoreMissing)
{
    // Noted before anything can fail, so it holds even if allocating the reader throws.
    if (name == "-")
        readStandardInput = true;
    if (!reader)
        reader = std::make_unique<BlockReader>();
    return digestFile(name, *reader, ignoreMissing, order);
}

unsigned usableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // The call fails, for one, when the kernel's mask is larger than cpu_set_t; the count then
    // falls back to one processor.
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    const int count = CPU_COUNT(&set);
    return count > 0 ? static_cast<unsigned>(count) : 1;
}

}  // namespace orv::md5sum
