// FileDigest.cpp - the digest of one file, which files may be read ahead, and the processors

#include "FileDigest.h"

#include <orv/MD5.h>

#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::md5sum {

int openFile(const std::string& name, bool ignoreMissing, FileDigest& result)
{
    if (name == "-")
        return STDIN_FILENO;
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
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
    if (fd != STDIN_FILENO)
        ::close(fd);
    if (failure != 0)
        result.error = failure;
    else
        result.digest = md5.finalize().digest();
}

FileDigest digestFile(const std::string& name, BlockReader& reader, bool ignoreMissing)
{
    FileDigest result;
    const int fd = openFile(name, ignoreMissing, result);
    if (fd >= 0)
        digestOpenFile(fd, reader, result);
    return result;
}

bool isTransientOpenError(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOMEM;
}

ReadOrder::ReadOrder()
{
    struct stat output {};
    if (::fstat(STDOUT_FILENO, &output) == 0 && S_ISREG(output.st_mode)) {
        outputIsFile = true;
        outputDevice = output.st_dev;
        outputInode = output.st_ino;
    }
}

bool ReadOrder::mayReadAhead(const std::string& name, long long& size) const
{
    size = -1;
    if (name == "-")
        return false;
    struct stat file {};
    if (::stat(name.c_str(), &file) != 0)
        return true;
    if (!S_ISREG(file.st_mode) || file.st_size == 0)
        return false;
    size = file.st_size;
    return !(outputIsFile && file.st_dev == outputDevice && file.st_ino == outputInode);
}

FileDigest FileDigester::digest(const std::string& name, bool ignoreMissing)
{
    if (name == "-")
        readStandardInput = true;
    if (!reader)
        reader = std::make_unique<BlockReader>();
    return digestFile(name, *reader, ignoreMissing);
}

unsigned usableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    const int count = CPU_COUNT(&set);
    return count > 0 ? static_cast<unsigned>(count) : 1;
}

}  // namespace orv::md5sum
