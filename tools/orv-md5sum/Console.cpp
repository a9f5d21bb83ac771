// Console.cpp - orv-md5sum's standard descriptors: result lines out, messages on standard error

#include "Console.h"

#include "ListFormat.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace orv::md5sum {

namespace {

// The most pieces one write takes.
constexpr std::size_t kMaxPieces = 16;

// Writes all of `count` pieces at `pieces` to `fd`, in one call unless the system takes only a
// part (then the rest follows); false on failure.
bool writeAll(int fd, iovec* pieces, std::size_t count)
{
    while (count != 0 && pieces->iov_len == 0) {
        ++pieces;
        --count;
    }
    while (count != 0) {
        const ssize_t n = ::writev(fd, pieces, static_cast<int>(count));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        auto written = static_cast<std::size_t>(n);
        while (count != 0 && written >= pieces->iov_len) {
            written -= pieces->iov_len;
            ++pieces;
            --count;
        }
        if (count != 0) {
            pieces->iov_base = static_cast<char*>(pieces->iov_base) + written;
            pieces->iov_len -= written;
        }
    }
    return true;
}

// Pieces gathered for one write to `fd`. Should more pieces come than one call takes, those
// gathered so far go first.
class Gather {
public:
    explicit Gather(int descriptor) : fd(descriptor) {}

    void add(std::string_view piece)
    {
        if (count == kMaxPieces)
            flush();
        pieces[count].iov_base = const_cast<char*>(piece.data());
        pieces[count].iov_len = piece.size();
        ++count;
    }

    void add(std::initializer_list<std::string_view> list)
    {
        for (const std::string_view piece : list)
            add(piece);
    }

    /// Writes what is gathered; false once a write has failed.
    bool flush()
    {
        ok = ok && writeAll(fd, pieces, count);
        count = 0;
        return ok;
    }

private:
    int fd;
    iovec pieces[kMaxPieces];
    std::size_t count = 0;
    bool ok = true;
};

// Puts a stand-in on each descriptor of 0 to 2 that `closed` marks, and returns the identity
// of the stand-ins' file when it is one of their own.
FileIdentity holdClosedDescriptors(const bool (&closed)[3])
{
    // A file of no name, made for this (moved above 2, so that the closed numbers stay free),
    // then opened again through its descriptor's name in the mode each stand-in needs. Where
    // that cannot be done (no /proc, where no name leads to a descriptor anyway), /dev/null.
    int own = -1;
    const int made = ::memfd_create("orv-md5sum closed descriptor", MFD_CLOEXEC);
    if (made >= 0) {
        own = ::fcntl(made, F_DUPFD_CLOEXEC, 3);
        ::close(made);
    }
    struct stat ownFile {};
    char path[32] = "";
    if (own >= 0 && ::fstat(own, &ownFile) == 0)
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", own);
    bool anyOwn = false;
    for (int fd = 0; fd <= 2; ++fd) {
        if (!closed[fd])
            continue;
        // The lowest free descriptor is `fd` itself: the ones below it are open by now.
        const int mode = fd == 0 ? O_WRONLY : O_RDONLY;
        int held = path[0] != '\0' ? ::open(path, mode) : -1;
        if (held >= 0)
            anyOwn = true;
        else
            held = ::open("/dev/null", mode);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
    if (own >= 0)
        ::close(own);
    FileIdentity identity;
    if (anyOwn)
        identity = {ownFile.st_dev, ownFile.st_ino, true};
    return identity;
}

}  // namespace

Console::Console()
{
    bool anyClosed = false;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        closedAtStart[fd] = true;
        anyClosed = true;
    }
    if (anyClosed)
        standIn = holdClosedDescriptors(closedAtStart);
    // The buffer comes with the first line, of the size the output's file system reads and
    // writes best.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
}

void Console::put(std::initializer_list<std::string_view> pieces)
{
    if (outputClosed)
        return;
    for (const std::string_view piece : pieces) {
        if (!piece.empty())
            std::fwrite(piece.data(), 1, piece.size(), stdout);
    }
}

void Console::flushOutput()
{
    if (!outputClosed)
        std::fflush(stdout);
}

void Console::diagnose(std::initializer_list<std::string_view> pieces)
{
    flushOutput();
    Gather message(STDERR_FILENO);
    message.add({invokedAs, ": "});
    message.add(pieces);
    message.add("\n");
    if (!message.flush())
        errorOutputFailed = true;
}

void Console::diagnoseFile(std::string_view name, int error)
{
    const std::string quoted = quoteName(name);
    diagnose({quoted, ": ", std::strerror(error)});
}

void Console::putError(std::string_view text)
{
    flushOutput();
    Gather message(STDERR_FILENO);
    message.add(text);
    if (!message.flush())
        errorOutputFailed = true;
}

bool Console::finish()
{
    if (outputClosed)
        return !errorOutputFailed;
    // A write that failed before leaves "write error"; the write at the close, of what the
    // buffer still holds, gives its reason. A descriptor closed from the start is bad, which
    // is no error while nothing was to be written to it.
    const bool failedBefore = std::ferror(stdout) != 0;
    const bool pending = ::__fpending(stdout) != 0;
    int closeError = 0;
    if (std::fclose(stdout) != 0)
        closeError = errno;
    outputClosed = true;
    if (closeError == 0 && closedAtStart[1])
        closeError = EBADF;
    if (failedBefore || (closeError != 0 && (pending || closeError != EBADF))) {
        if (closeError != 0)
            diagnose({"write error: ", std::strerror(closeError)});
        else
            diagnose({"write error"});
        return false;
    }
    return !errorOutputFailed;
}

}  // namespace orv::md5sum
