// orv-md5sum - print or check MD5 digests, and digest many files at once
//
// Digest lines, check reports, messages on standard error and the exit status are those a
// user of the classic md5sum command expects in the C locale, byte for byte. Beyond that,
// --jobs=N digests up to N files at once; what is written, and in which order, stays the same.
//
// Output reaches standard output in whole lines: at once on a terminal, otherwise gathered in
// a buffer that is written out before every message on standard error, so that the two
// streams interleave as they would line by line.

#include "BlockReader.h"
#include "DigestQueue.h"
#include "ListFormat.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <getopt.h>
#include <memory>
#include <poll.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#ifndef ORV_MD5SUM_VERSION
#define ORV_MD5SUM_VERSION "unknown"
#endif

namespace {

using orv::md5sum::FileDigest;
using orv::md5sum::quoteName;

const char* programName = "orv-md5sum";

// ---- The standard descriptors ----------------------------------------------------------------

// Which of descriptors 0 to 2 were closed when the program started. Each is then held by
// /dev/null opened the other way round (standard input for writing, the outputs for
// reading), so that no file the program opens takes its number and every use of it still
// fails as on a closed descriptor.
struct ClosedAtStart {
    bool input = false;
    bool output = false;
    bool error = false;
};

ClosedAtStart closedAtStart;

void holdClosedDescriptors()
{
    bool* closed[] = {&closedAtStart.input, &closedAtStart.output, &closedAtStart.error};
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        *closed[fd] = true;
        // The lowest free descriptor is `fd` itself: the ones below it are open by now.
        const int held = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
}

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size != 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Standard output, in whole lines.
class Output {
public:
    void setLineBuffered(bool lineBuffered) { linewise = lineBuffered; }

    /// Takes one or more whole lines.
    void put(std::string_view lines)
    {
        buffered.append(lines);
        if (linewise || buffered.size() >= kFlushAt)
            flush();
    }

    /// Writes what is buffered; after a failure the rest is dropped and failed() tells.
    void flush()
    {
        if (buffered.empty())
            return;
        if (!writeAll(STDOUT_FILENO, buffered.data(), buffered.size()))
            writeFailed = true;
        buffered.clear();
    }

    bool failed() const { return writeFailed; }

private:
    static constexpr std::size_t kFlushAt = std::size_t{64} * 1024;

    std::string buffered;
    bool linewise = false;
    bool writeFailed = false;
};

Output out;
bool errorOutputFailed = false;

// "<program>: <message>" on standard error, after everything written to standard output.
void diagnose(std::string_view message)
{
    out.flush();
    std::string line;
    line.reserve(std::strlen(programName) + message.size() + 3);
    line.append(programName).append(": ").append(message).append("\n");
    if (!writeAll(STDERR_FILENO, line.data(), line.size()))
        errorOutputFailed = true;
}

void diagnoseFile(std::string_view name, int error)
{
    diagnose(quoteName(name) + ": " + std::strerror(error));
}

// Writes the rest of standard output and reports a failure to write it; false on failure.
bool finishOutput()
{
    out.flush();
    // As when closing it: a failure to write shows as "write error", with the reason when
    // the descriptor itself turns out bad. A descriptor closed from the start is bad.
    int closeError = 0;
    if (closedAtStart.output)
        closeError = EBADF;
    else if (::close(STDOUT_FILENO) != 0)
        closeError = errno;
    if (out.failed() || (closeError != 0 && closeError != EBADF)) {
        std::string message = "write error";
        if (closeError != 0)
            message.append(": ").append(std::strerror(closeError));
        diagnose(message);
        return false;
    }
    return !errorOutputFailed;
}

// ---- Options -----------------------------------------------------------------------------------

struct Options {
    bool binary = false;
    bool tag = false;
    bool check = false;
    bool quiet = false;
    bool status = false;
    bool strict = false;
    bool warn = false;
    bool ignoreMissing = false;
    char delimiter = '\n';
    unsigned jobs = 0;  // 0: one per usable processor
};

[[noreturn]] void usageError(const std::string& message)
{
    if (!message.empty())
        diagnose(message);
    std::string hint = std::string("Try '") + programName + " --help' for more information.\n";
    out.flush();
    if (!writeAll(STDERR_FILENO, hint.data(), hint.size()))
        errorOutputFailed = true;
    finishOutput();
    std::exit(EXIT_FAILURE);
}

void printHelp()
{
    std::string text;
    text.append("Usage: ").append(programName).append(" [OPTION]... [FILE]...\n");
    text.append("Print or check MD5 (128-bit) digests.\n"
                "\n"
                "Reads standard input when no FILE is given, or where FILE is -.\n"
                "  -b, --binary          mark each file as read in binary mode ('*')\n"
                "  -c, --check           read digest lists from the FILEs and verify them\n"
                "      --tag             write each digest as MD5 (FILE) = DIGEST\n"
                "  -t, --text            mark each file as read in text mode (the default)\n"
                "  -z, --zero            end each output line with a NUL byte, not a line feed,\n"
                "                          and write file names unescaped\n"
                "      --jobs=N          digest up to N files at once (default: one per processor\n"
                "                          this process may use; 1: one file after another)\n"
                "\n"
                "The following five options apply only when checking:\n"
                "      --ignore-missing  skip listed files that do not exist, without failing\n"
                "      --quiet           print nothing for a file whose digest matches\n"
                "      --status          print nothing at all; the exit status tells the result\n"
                "      --strict          fail when a line of a list is improperly formatted\n"
                "  -w, --warn            report each improperly formatted line\n"
                "\n"
                "      --help        show this help and exit\n"
                "      --version     show the version and the licence, and exit\n"
                "\n"
                "The digest is MD5 as RFC 1321 defines it. A list to check is what this program\n"
                "writes: for each file a line with the 32 hexadecimal digits of its digest, a\n"
                "space, the mode mark ('*' for binary, ' ' for text, where the two are the same),\n"
                "and the file name.\n"
                "\n"
                "Binary and text mode read every file the same way on this system.\n"
                "The exit status is 0 when every file was read (and, when checking, every\n"
                "digest matched), and 1 otherwise.\n");
    out.put(text);
}

void printVersion()
{
    out.put("orv-md5sum (orv_util) " ORV_MD5SUM_VERSION "\n"
            "Copyright (c) the orv_util authors\n"
            "License MIT: <https://opensource.org/license/mit>.\n"
            "You may use, change and pass on this program under that licence; it comes\n"
            "with no warranty.\n");
}

// ---- Reading files -------------------------------------------------------------------------

bool standardInputRead = false;

// What one serial step needs to digest a file: the reader and its buffers.
std::unique_ptr<orv::md5sum::BlockReader> serialReader;

FileDigest digestHere(const std::string& name, bool ignoreMissing)
{
    if (name == "-")
        standardInputRead = true;
    if (!serialReader)
        serialReader = std::make_unique<orv::md5sum::BlockReader>();
    return orv::md5sum::digestFile(name, *serialReader, ignoreMissing);
}

// Appends the 32 hexadecimal digits of `digest`.
void appendHex(std::string& text, const std::array<unsigned char, 16>& digest)
{
    static constexpr char digits[] = "0123456789abcdef";
    for (const unsigned char byte : digest) {
        text += digits[byte >> 4];
        text += digits[byte & 0xf];
    }
}

// One line of output, built in place: its storage serves every line in turn.
std::string& lineBuffer()
{
    static std::string line;
    line.clear();
    return line;
}

// ---- Printing digests ----------------------------------------------------------------------

// Writes the digest line of one file, or reports why there is none; false for the latter.
bool reportDigest(orv::md5sum::Job& job, const Options& options)
{
    if (job.onMainThread)
        job.result = digestHere(job.name, false);
    if (job.result.error != 0) {
        diagnoseFile(job.name, job.result.error);
        return false;
    }
    const bool escape = options.delimiter == '\n' && orv::md5sum::needsEscape(job.name);
    std::string& line = lineBuffer();
    if (escape)
        line += '\\';
    const auto appendName = [&] {
        if (escape)
            orv::md5sum::appendEscaped(line, job.name);
        else
            line += job.name;
    };
    if (options.tag) {
        line += "MD5 (";
        appendName();
        line += ") = ";
        appendHex(line, job.result.digest);
    } else {
        appendHex(line, job.result.digest);
        line += ' ';
        line += options.binary ? '*' : ' ';
        appendName();
    }
    line += options.delimiter;
    out.put(line);
    return true;
}

// ---- Checking lists ------------------------------------------------------------------------

// The lines of a list, read in large blocks.
class LineReader {
public:
    explicit LineReader(int fd) : descriptor(fd), block(std::size_t{64} * 1024) {}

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

void reportCheck(orv::md5sum::Job& job, const Options& options, const std::string& shownList,
                 CheckCounts& counts)
{
    if (job.malformed) {
        ++counts.malformed;
        if (options.warn)
            diagnose(quoteName(shownList) + ": " + std::to_string(job.lineNumber) +
                     ": improperly formatted MD5 checksum line");
        return;
    }
    counts.anyEntry = true;
    if (job.onMainThread)
        job.result = digestHere(job.name, options.ignoreMissing);

    // Only a name that would break the report into two lines is written escaped.
    std::string& line = lineBuffer();
    if (!options.status && job.name.find('\n') != std::string::npos) {
        line += '\\';
        orv::md5sum::appendEscaped(line, job.name);
    } else {
        line += job.name;
    }
    if (job.result.error != 0) {
        diagnoseFile(job.name, job.result.error);
        ++counts.unreadable;
        if (!options.status)
            out.put(line.append(": FAILED open or read\n"));
        return;
    }
    if (job.result.missing)
        return;
    const std::size_t nameEnd = line.size();
    appendHex(line, job.result.digest);
    const bool match = std::string_view(line).substr(nameEnd) == job.expected;
    line.resize(nameEnd);
    if (match)
        counts.anyMatch = true;
    else
        ++counts.mismatched;
    if (options.status)
        return;
    if (!match)
        out.put(line.append(": FAILED\n"));
    else if (!options.quiet)
        out.put(line.append(": OK\n"));
}

void warnCount(std::uintmax_t count, const char* one, const char* many)
{
    diagnose("WARNING: " + std::to_string(count) + " " + (count == 1 ? one : many));
}

bool checkList(const std::string& listName, const Options& options, orv::md5sum::ListParser& parser,
               orv::md5sum::DigestQueue* queue)
{
    const bool fromStandardInput = listName == "-";
    const std::string shownList = fromStandardInput ? "standard input" : listName;
    if (queue)
        queue->waitUntilReady();
    int fd = STDIN_FILENO;
    if (fromStandardInput) {
        standardInputRead = true;
    } else {
        fd = ::open(listName.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            diagnoseFile(listName, errno);
            return false;
        }
    }

    CheckCounts counts;
    const auto report = [&](orv::md5sum::Job& job) {
        reportCheck(job, options, shownList, counts);
    };
    LineReader lines(fd);
    if (queue) {
        // Before waiting for more of the list (a pipe may be slow to fill), report what is
        // done, and keep doing so while results are outstanding and the list is silent.
        lines.setBeforeRead([&](int listFd) {
            queue->reportDone(report);
            while (queue->pending()) {
                pollfd ready{listFd, POLLIN, 0};
                if (::poll(&ready, 1, 1) != 0)
                    break;  // readable, or an error that the read will tell
                queue->reportDone(report);
            }
        });
    }
    std::string line;
    orv::md5sum::ListEntry entry;
    std::uintmax_t lineNumber = 0;
    orv::md5sum::Job serialJob;
    while (lines.next(line)) {
        ++lineNumber;
        orv::md5sum::LineKind kind = parser.parse(line, entry);
        if (kind == orv::md5sum::LineKind::Ignorable)
            continue;
        // A list read from standard input cannot name standard input as a file.
        if (kind == orv::md5sum::LineKind::Entry && fromStandardInput && entry.name == "-")
            kind = orv::md5sum::LineKind::Malformed;
        orv::md5sum::Job& job = queue ? queue->next(report) : serialJob;
        job.malformed = kind != orv::md5sum::LineKind::Entry;
        job.lineNumber = lineNumber;
        if (!job.malformed) {
            job.name.swap(entry.name);
            job.expected.swap(entry.hex);
            job.onMainThread = !queue || job.name == "-";
            job.ignoreMissing = options.ignoreMissing;
        }
        if (queue)
            queue->submit();
        else
            report(job);
    }
    if (queue)
        queue->drain(report);
    const int readError = lines.error();
    if (!fromStandardInput)
        ::close(fd);
    if (readError != 0) {
        diagnose(quoteName(shownList) + ": read error");
        return false;
    }

    if (!counts.anyEntry) {
        diagnose(quoteName(shownList) + ": no properly formatted checksum lines found");
        return false;
    }
    if (!options.status) {
        if (counts.malformed != 0)
            warnCount(counts.malformed, "line is improperly formatted",
                      "lines are improperly formatted");
        if (counts.unreadable != 0)
            warnCount(counts.unreadable, "listed file could not be read",
                      "listed files could not be read");
        if (counts.mismatched != 0)
            warnCount(counts.mismatched, "computed checksum did NOT match",
                      "computed checksums did NOT match");
        if (options.ignoreMissing && !counts.anyMatch)
            diagnose(quoteName(shownList) + ": no file was verified");
    }
    return counts.anyMatch && counts.mismatched == 0 && counts.unreadable == 0 &&
           !(options.strict && counts.malformed != 0);
}

// ---- Command line --------------------------------------------------------------------------

bool parseJobs(const char* text, unsigned& jobs)
{
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || *text == '-' || value < 1 ||
        value > orv::md5sum::DigestQueue::maxWorkers)
        return false;
    jobs = static_cast<unsigned>(value);
    return true;
}

Options parseOptions(int argc, char** argv)
{
    enum { IgnoreMissing = 256, Quiet, Status, Strict, Tag, Jobs, Help, Version };
    // In alphabetical order, as the list of an ambiguous abbreviation shows them.
    static const option longOptions[] = {
        {"binary", no_argument, nullptr, 'b'},
        {"check", no_argument, nullptr, 'c'},
        {"ignore-missing", no_argument, nullptr, IgnoreMissing},
        {"jobs", required_argument, nullptr, Jobs},
        {"quiet", no_argument, nullptr, Quiet},
        {"status", no_argument, nullptr, Status},
        {"strict", no_argument, nullptr, Strict},
        {"tag", no_argument, nullptr, Tag},
        {"text", no_argument, nullptr, 't'},
        {"warn", no_argument, nullptr, 'w'},
        {"zero", no_argument, nullptr, 'z'},
        {"help", no_argument, nullptr, Help},
        {"version", no_argument, nullptr, Version},
        {nullptr, 0, nullptr, 0},
    };

    Options options;
    int mode = -1;  // -1: neither -b nor -t; 0: text; 1: binary (--tag implies it)
    int c;
    while ((c = ::getopt_long(argc, argv, "bctwz", longOptions, nullptr)) != -1) {
        switch (c) {
        case 'b':
            mode = 1;
            break;
        case 't':
            mode = 0;
            break;
        case 'c':
            options.check = true;
            break;
        case 'w':
            options.warn = true;
            options.quiet = options.status = false;
            break;
        case 'z':
            options.delimiter = '\0';
            break;
        case IgnoreMissing:
            options.ignoreMissing = true;
            break;
        case Quiet:
            options.quiet = true;
            options.status = options.warn = false;
            break;
        case Status:
            options.status = true;
            options.quiet = options.warn = false;
            break;
        case Strict:
            options.strict = true;
            break;
        case Tag:
            options.tag = true;
            mode = 1;
            break;
        case Jobs:
            if (!parseJobs(optarg, options.jobs))
                usageError("invalid number of jobs: " + quoteName(optarg) + " (1 to " +
                           std::to_string(orv::md5sum::DigestQueue::maxWorkers) + ")");
            break;
        case Help:
            printHelp();
            std::exit(finishOutput() ? EXIT_SUCCESS : EXIT_FAILURE);
        case Version:
            printVersion();
            std::exit(finishOutput() ? EXIT_SUCCESS : EXIT_FAILURE);
        default:
            usageError("");
        }
    }

    if (options.tag && mode == 0)
        usageError("--tag does not support --text mode");
    if (options.check) {
        if (options.delimiter != '\n')
            usageError("the --zero option is not supported when verifying checksums");
        if (options.tag)
            usageError("the --tag option is meaningless when verifying checksums");
        if (mode >= 0)
            usageError("the --binary and --text options are meaningless when verifying "
                       "checksums");
    } else {
        const char* checkOnly = options.ignoreMissing ? "--ignore-missing"
                                : options.status      ? "--status"
                                : options.warn        ? "--warn"
                                : options.quiet       ? "--quiet"
                                : options.strict      ? "--strict"
                                                      : nullptr;
        if (checkOnly)
            usageError(std::string("the ") + checkOnly +
                       " option is meaningful only when verifying checksums");
    }
    options.binary = mode == 1;
    return options;
}

}  // namespace

int main(int argc, char** argv)
{
    holdClosedDescriptors();
    if (argc > 0 && argv[0] && *argv[0])
        programName = argv[0];
    out.setLineBuffered(::isatty(STDOUT_FILENO) == 1);

    const Options options = parseOptions(argc, argv);
    std::vector<std::string> names(argv + optind, argv + argc);
    if (names.empty())
        names.emplace_back("-");

    // Several files at once only where there is more than one file and more than one
    // processor; a single file is read ahead on a second thread instead.
    const unsigned workers = options.jobs != 0 ? options.jobs : orv::md5sum::usableProcessors();
    std::unique_ptr<orv::md5sum::DigestQueue> queue;
    if (workers > 1 && (options.check || names.size() > 1))
        queue = std::make_unique<orv::md5sum::DigestQueue>(workers);

    bool ok = true;
    if (options.check) {
        orv::md5sum::ListParser parser;
        for (const std::string& name : names)
            ok = checkList(name, options, parser, queue.get()) && ok;
    } else {
        const auto report = [&](orv::md5sum::Job& job) { ok = reportDigest(job, options) && ok; };
        orv::md5sum::Job serialJob;
        for (std::string& name : names) {
            orv::md5sum::Job& job = queue ? queue->next(report) : serialJob;
            job.malformed = false;
            job.name.swap(name);
            job.onMainThread = !queue || job.name == "-";
            job.ignoreMissing = false;
            if (queue)
                queue->submit();
            else
                report(job);
        }
        if (queue)
            queue->drain(report);
    }
    queue.reset();

    if (standardInputRead && closedAtStart.input) {
        diagnose(std::string("standard input: ") + std::strerror(EBADF));
        ok = false;
    }
    if (!finishOutput())
        ok = false;
    return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}
