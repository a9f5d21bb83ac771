// Console.cpp - orv-md5sum's standard descriptors: result lines out, messages on standard error

#include "Console.h"

#include "ListFormat.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

}  // namespace

Console::Console()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        closedAtStart[fd] = true;
        // The lowest free descriptor is `fd` itself: the ones below it are open by now.
        const int held = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
}

void Console::put(std::initializer_list<std::string_view> pieces)
{
    if (outputFailed)
        return;
    Gather line(STDOUT_FILENO);
    line.add(pieces);
    if (!line.flush())
        outputFailed = true;
}

void Console::diagnose(std::initializer_list<std::string_view> pieces)
{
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
    Gather message(STDERR_FILENO);
    message.add(text);
    if (!message.flush())
        errorOutputFailed = true;
}

bool Console::finish()
{
    // As when closing it: a failure to write shows as "write error", with the reason when
    // the descriptor itself turns out bad. A descriptor closed from the start is bad.
    int closeError = 0;
    if (closedAtStart[1])
        closeError = EBADF;
    else if (::close(STDOUT_FILENO) != 0)
        closeError = errno;
    if (outputFailed || (closeError != 0 && closeError != EBADF)) {
        if (closeError != 0)
            diagnose({"write error: ", std::strerror(closeError)});
        else
            diagnose({"write error"});
        return false;
    }
    return !errorOutputFailed;
}

}  // namespace orv::md5sum
