// Checking.cpp - orv-md5sum -c: digest lists read, their files digested again and reported

#include "Checking.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orv::md5sum {

namespace {

// A line longer than this does not keep its storage for the lines after it.
constexpr std::size_t kKeptLine = std::size_t{64} * 1024;

// The block in which a list is read, unless it is one the program writes to.
constexpr std::size_t kListBlock = std::size_t{64} * 1024;

// The block in which the file system of `fd` is best read (what a stream of the C library
// reads in); BUFSIZ when it does not say.
std::size_t preferredBlock(int fd)
{
    struct stat file {};
    if (::fstat(fd, &file) == 0 && file.st_blksize > 0)
        return static_cast<std::size_t>(file.st_blksize);
    return BUFSIZ;
}

// The lines of a list, read in blocks of a given size.
class LineReader {
public:
    LineReader(int fd, std::size_t blockSize) : descriptor(fd), block(blockSize) {}

    /// Called with the descriptor before each read, which may block.
    void setBeforeRead(std::function<void(int)> beforeRead)
    {
        beforeReadHook = std::move(beforeRead);
    }

    /// The next line without its line feed; false at the end or on a read error (error()).
    bool next(std::string& line)
    {
        line.clear();
        for (;;) {
            if (start == end) {
                if (ended)
                    return !line.empty();
                if (beforeReadHook)
                    beforeReadHook(descriptor);
                const ssize_t n = ::read(descriptor, block.data(), block.size());
                if (n < 0) {
                    if (errno == EINTR)
                        continue;
                    readError = errno;
                    ended = true;
                    return false;
                }
                if (n == 0) {
                    ended = true;
                    continue;
                }
                start = 0;
                end = static_cast<std::size_t>(n);
            }
            const char* begin = block.data() + start;
            const void* feed = std::memchr(begin, '\n', end - start);
            if (feed) {
                const std::size_t length =
                    static_cast<std::size_t>(static_cast<const char*>(feed) - begin);
                line.append(begin, length);
                start += length + 1;
                return true;
            }
            line.append(begin, end - start);
            start = end;
        }
    }

    int error() const { return readError; }

private:
    int descriptor;
    std::function<void(int)> beforeReadHook;
    std::vector<char> block;
    std::size_t start = 0;
    std::size_t end = 0;
    bool ended = false;
    int readError = 0;
};

struct CheckCounts {
    bool anyEntry = false;
    bool anyMatch = false;
    std::uintmax_t malformed = 0;
    std::uintmax_t unreadable = 0;
    std::uintmax_t mismatched = 0;
};

void warnCount(Console& console, std::uintmax_t count, const char* one, const char* many)
{
    const std::string number = std::to_string(count);
    console.diagnose({"WARNING: ", number, " ", count == 1 ? one : many});
}

}  // namespace

ListChecker::ListChecker(const Options& runOptions, Console& runConsole, JobRunner& jobRunner,
                         FileDigester& mainDigester, const ReadOrder& readOrder)
        : options(runOptions), console(runConsole), runner(jobRunner), digester(mainDigester),
          order(readOrder)
{}

bool ListChecker::check(const std::string& listName)
{
    const bool fromStandardInput = listName == "-";
    const std::string shownList = quoteName(fromStandardInput ? "standard input" : listName);
    runner.waitUntilReady();
    int fd = STDIN_FILENO;
    if (fromStandardInput) {
        digester.noteStandardInput();
    } else {
        fd = order.open(listName);
        if (fd < 0) {
            console.diagnoseFile(listName, errno);
            return false;
        }
        runner.setListOpen(true);
    }

    CheckCounts counts;
    std::string reported;  // a name written escaped in a report
    const Report report = [&](Job& job) {
        if (job.malformed) {
            ++counts.malformed;
            if (options.warn) {
                const std::string number = std::to_string(job.lineNumber);
                console.diagnose(
                    {shownList, ": ", number, ": improperly formatted MD5 checksum line"});
            }
            return;
        }
        counts.anyEntry = true;
        // Only a name that would break the report into two lines is written escaped.
        std::string_view name = job.name;
        if (!options.status && name.find('\n') != std::string_view::npos) {
            reported.clear();
            appendReportedName(reported, name);
            name = reported;
        }
        if (job.result.error != 0) {
            console.diagnoseFile(job.name, job.result.error);
            ++counts.unreadable;
            if (!options.status)
                console.put({name, ": FAILED open or read\n"});
            return;
        }
        if (job.result.missing)
            return;
        const std::array<char, 32> hex = hexDigits(job.result.digest);
        const bool match = std::string_view(hex.data(), hex.size()) == job.expected;
        if (match)
            counts.anyMatch = true;
        else
            ++counts.mismatched;
        if (options.status)
            return;
        if (!match)
            console.put({name, ": FAILED\n"});
        else if (!options.quiet)
            console.put({name, ": OK\n"});
    };

    // A list that this run writes to is read as one file after another would read it: in
    // the blocks that a stream of the C library reads, each read once every line before it
    // has been reported. Any other list is read in large blocks, and before waiting for more
    // of it (a pipe may be slow to fill) what is done is reported.
    const bool writtenHere = order.writtenByThisProgram(fd);
    LineReader lines(fd, writtenHere ? preferredBlock(fd) : kListBlock);
    if (writtenHere)
        lines.setBeforeRead([&](int /*listFd*/) { runner.drain(report); });
    else
        lines.setBeforeRead([&](int listFd) { runner.beforeRead(listFd, report); });
    std::string line;
    ListEntry entry;
    std::uintmax_t lineNumber = 0;
    while (lines.next(line)) {
        ++lineNumber;
        LineKind kind = parser.parse(line, entry);
        if (line.capacity() > kKeptLine)
            std::string().swap(line);
        if (kind == LineKind::Ignorable)
            continue;
        // A list read from standard input cannot name standard input as a file.
        if (kind == LineKind::Entry && fromStandardInput && entry.name == "-")
            kind = LineKind::Malformed;
        const bool malformed = kind != LineKind::Entry;
        Job& job = runner.next(report, malformed ? 0 : entry.name.size() + entry.hex.size());
        job.malformed = malformed;
        job.lineNumber = lineNumber;
        if (!malformed) {
            job.name.swap(entry.name);
            job.expected.swap(entry.hex);
            job.ignoreMissing = options.ignoreMissing;
        }
        runner.submit(report);
        if (entry.name.capacity() > kKeptLine)
            std::string().swap(entry.name);
    }
    runner.drain(report);
    const int readError = lines.error();
    if (!fromStandardInput) {
        ::close(fd);
        runner.setListOpen(false);
    }
    if (readError != 0) {
        console.diagnose({shownList, ": read error"});
        return false;
    }

    if (!counts.anyEntry) {
        console.diagnose({shownList, ": no properly formatted checksum lines found"});
        return false;
    }
    if (!options.status) {
        if (counts.malformed != 0)
            warnCount(console, counts.malformed, "line is improperly formatted",
                      "lines are improperly formatted");
        if (counts.unreadable != 0)
            warnCount(console, counts.unreadable, "listed file could not be read",
                      "listed files could not be read");
        if (counts.mismatched != 0)
            warnCount(console, counts.mismatched, "computed checksum did NOT match",
                      "computed checksums did NOT match");
        if (options.ignoreMissing && !counts.anyMatch)
            console.diagnose({shownList, ": no file was verified"});
    }
    return counts.anyMatch && counts.mismatched == 0 && counts.unreadable == 0 &&
           !(options.strict && counts.malformed != 0);
}

}  // namespace orv::md5sum
