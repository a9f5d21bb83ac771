// orv-md5sum - print or check MD5 digests, as GNU md5sum does in its common uses
//
// Output, messages on standard error and exit status follow GNU md5sum in the C locale:
// file names with a backslash, a line feed or a carriage return are escaped in digest
// lines, and names in messages are quoted the way a shell would need them.

#include <orv/MD5.h>

#include "BlockReader.h"
#include "ChecksumLine.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <getopt.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

const char* programName = "orv-md5sum";

// ---- Names on standard error: quoted as a shell would need them ----------------------

bool isPrintable(unsigned char c)
{
    return c >= 0x20 && c < 0x7f;
}

// Characters that make a name need quotes; '#' and '~' only at its start.
bool needsQuotes(unsigned char c, bool first)
{
    if (!isPrintable(c))
        return true;
    switch (c) {
    case ' ':
    case '!':
    case '"':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '?':
    case '[':
    case '\\':
    case '^':
    case '`':
    case '|':
        return true;
    case '#':
    case '~':
        return first;
    default:
        return false;
    }
}

void appendEscape(std::string& out, unsigned char c)
{
    switch (c) {
    case '\a':
        out += "\\a";
        return;
    case '\b':
        out += "\\b";
        return;
    case '\t':
        out += "\\t";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\v':
        out += "\\v";
        return;
    case '\f':
        out += "\\f";
        return;
    case '\r':
        out += "\\r";
        return;
    default: {
        const char octal[] = {'\\', static_cast<char>('0' + ((c >> 6) & 7)),
                              static_cast<char>('0' + ((c >> 3) & 7)),
                              static_cast<char>('0' + (c & 7))};
        out.append(octal, sizeof octal);
    }
    }
}

std::string quoted(std::string_view name)
{
    if (name.empty())
        return "''";
    bool quote = false;
    bool unprintable = false;
    bool apostrophe = false;
    bool doubleQuoteHazard = false;  // characters a double-quoted string would still expand
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        quote = quote || needsQuotes(c, i == 0);
        unprintable = unprintable || !isPrintable(c);
        apostrophe = apostrophe || c == '\'';
        doubleQuoteHazard =
            doubleQuoteHazard || c == '"' || c == '$' || c == '`' || c == '\\' || c == '!';
    }
    if (!quote)
        return std::string(name);
    if (apostrophe && !unprintable && !doubleQuoteHazard)
        return "\"" + std::string(name) + "\"";

    // Single quotes; an apostrophe as '\'' and unprintable runs as $'...'.
    std::string out = "'";
    bool open = true;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (isPrintable(c)) {
            if (!open) {
                out += '\'';
                open = true;
            }
            if (c == '\'')
                out += "'\\''";
            else
                out += static_cast<char>(c);
            continue;
        }
        if (open) {
            out += '\'';
            open = false;
        }
        out += "$'";
        for (; i < name.size() && !isPrintable(static_cast<unsigned char>(name[i])); ++i)
            appendEscape(out, static_cast<unsigned char>(name[i]));
        --i;
        out += '\'';
    }
    if (open)
        out += '\'';
    return out;
}

void error(std::string_view name, const char* what)
{
    std::fprintf(stderr, "%s: %s: %s\n", programName, quoted(name).c_str(), what);
}

[[noreturn]] void usageError(const char* message)
{
    if (message)
        std::fprintf(stderr, "%s: %s\n", programName, message);
    std::fprintf(stderr, "Try '%s --help' for more information.\n", programName);
    std::exit(EXIT_FAILURE);
}

// ---- Names on standard output: escaped -------------------------------------------------

bool hasAny(std::string_view name, std::string_view characters)
{
    return name.find_first_of(characters) != std::string_view::npos;
}

std::string escaped(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

void write(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// ---- Reading files ---------------------------------------------------------------------

// The digest of the file `name` ("-" is standard input); on failure, errno is set and the
// result empty.
std::string digestOfFile(const std::string& name, orv::md5sum::BlockReader& reader)
{
    const bool standardInput = name == "-";
    const int fd = standardInput ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY);
    if (fd < 0)
        return std::string();
#if defined(POSIX_FADV_SEQUENTIAL)
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    orv::MD5 md5;
    const int failure = reader.readAll(fd, [&md5](const unsigned char* data, std::size_t length) {
        md5.update(data, static_cast<std::uint32_t>(length));
    });
    if (!standardInput)
        ::close(fd);
    if (failure != 0) {
        errno = failure;
        return std::string();
    }
    return md5.finalize().hexdigest();
}

// ---- The two modes ---------------------------------------------------------------------

struct Options {
    bool binary = false;
    bool tag = false;
    bool check = false;
    bool quiet = false;
    bool status = false;
    bool strict = false;
    bool warn = false;
    bool ignoreMissing = false;
};

bool printDigest(const std::string& name, const Options& options, orv::md5sum::BlockReader& reader)
{
    const std::string hex = digestOfFile(name, reader);
    if (hex.empty()) {
        error(name, std::strerror(errno));
        return false;
    }
    const bool escape = hasAny(name, "\\\n\r");
    const std::string shown = escape ? escaped(name) : name;
    std::string line = escape ? "\\" : "";
    if (options.tag)
        line += "MD5 (" + shown + ") = " + hex + "\n";
    else
        line += hex + (options.binary ? " *" : "  ") + shown + "\n";
    write(line);
    return true;
}

// Reads one line of `file` into `line` (without its line feed); false at the end.
bool readLine(std::FILE* file, std::string& line)
{
    line.clear();
    int c;
    while ((c = std::getc(file)) != EOF) {
        if (c == '\n')
            return true;
        line += static_cast<char>(c);
    }
    return !line.empty();
}

void reportCount(std::size_t count, const char* one, const char* many)
{
    std::fprintf(stderr, "%s: WARNING: %zu %s\n", programName, count, count == 1 ? one : many);
}

bool checkList(const std::string& listName, const Options& options,
               orv::md5sum::BlockReader& reader)
{
    const bool standardInput = listName == "-";
    const std::string shownList = standardInput ? "standard input" : listName;
    std::FILE* list = standardInput ? stdin : std::fopen(listName.c_str(), "r");
    if (!list) {
        error(listName, std::strerror(errno));
        return false;
    }

    std::size_t malformed = 0, unreadable = 0, mismatched = 0, entries = 0, matched = 0;
    std::size_t lineNumber = 0;
    std::string line;
    orv::md5sum::ChecksumEntry entry;
    while (readLine(list, line)) {
        ++lineNumber;
        const orv::md5sum::LineKind kind = orv::md5sum::parseChecksumLine(line, entry);
        if (kind == orv::md5sum::LineKind::Ignorable)
            continue;
        if (kind == orv::md5sum::LineKind::Malformed) {
            ++malformed;
            if (options.warn)
                std::fprintf(stderr, "%s: %s: %zu: improperly formatted MD5 checksum line\n",
                             programName, quoted(shownList).c_str(), lineNumber);
            continue;
        }
        ++entries;
        // The system takes a name up to its first NUL, and so does md5sum: report the file
        // that is actually opened, not the bytes that followed.
        entry.name.resize(std::strlen(entry.name.c_str()));
        const std::string shown =
            hasAny(entry.name, "\n") ? "\\" + escaped(entry.name) : entry.name;
        const std::string hex = digestOfFile(entry.name, reader);
        if (hex.empty()) {
            if (errno == ENOENT && options.ignoreMissing)
                continue;
            error(entry.name, std::strerror(errno));
            ++unreadable;
            if (!options.status)
                write(shown + ": FAILED open or read\n");
            continue;
        }
        if (hex != entry.hex) {
            ++mismatched;
            if (!options.status)
                write(shown + ": FAILED\n");
            continue;
        }
        ++matched;
        if (!options.quiet && !options.status)
            write(shown + ": OK\n");
    }
    const bool readFailed = std::ferror(list) != 0;
    if (!standardInput)
        std::fclose(list);
    if (readFailed) {
        error(shownList, "read error");
        return false;
    }

    if (entries == 0) {
        error(shownList, "no properly formatted checksum lines found");
        return false;
    }
    if (!options.status) {
        if (malformed)
            reportCount(malformed, "line is improperly formatted",
                        "lines are improperly formatted");
        if (unreadable)
            reportCount(unreadable, "listed file could not be read",
                        "listed files could not be read");
        if (mismatched)
            reportCount(mismatched, "computed checksum did NOT match",
                        "computed checksums did NOT match");
        // Only a file that matched counts as verified, as in md5sum: a list whose files are
        // all missing, unreadable or wrong fails with this note, unless --status is given.
        if (options.ignoreMissing && matched == 0)
            error(shownList, "no file was verified");
    }
    return matched != 0 && mismatched == 0 && unreadable == 0 &&
           !(options.strict && malformed != 0);
}

void printHelp()
{
    std::printf("Usage: %s [OPTION]... [FILE]...\n"
                "Print or check MD5 (128-bit) digests.\n"
                "With no FILE, or when FILE is -, read standard input.\n"
                "\n"
                "  -b, --binary          mark the files as read in binary mode (*)\n"
                "  -c, --check           read digests from the FILEs and check them\n"
                "      --tag             print digest lines as MD5 (FILE) = DIGEST\n"
                "  -t, --text            mark the files as read in text mode (the default)\n"
                "\n"
                "Only when checking:\n"
                "      --ignore-missing  pass over files that do not exist\n"
                "      --quiet           print nothing for a file that checks OK\n"
                "      --status          print nothing; the exit status tells\n"
                "      --strict          fail on improperly formatted lines\n"
                "  -w, --warn            report each improperly formatted line\n"
                "\n"
                "      --help            show this help and exit\n"
                "      --version         show the version and exit\n"
                "\n"
                "The exit status is 0 when every file was read (and, when checking, every\n"
                "digest matched), 1 otherwise.\n",
                programName);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 0 && argv[0] && *argv[0])
        programName = argv[0];

    enum { IgnoreMissing = 256, Quiet, Status, Strict, Tag, Help, Version };
    // In alphabetical order, as the abbreviation messages list them.
    static const option longOptions[] = {
        {"binary", no_argument, nullptr, 'b'},
        {"check", no_argument, nullptr, 'c'},
        {"ignore-missing", no_argument, nullptr, IgnoreMissing},
        {"quiet", no_argument, nullptr, Quiet},
        {"status", no_argument, nullptr, Status},
        {"strict", no_argument, nullptr, Strict},
        {"tag", no_argument, nullptr, Tag},
        {"text", no_argument, nullptr, 't'},
        {"warn", no_argument, nullptr, 'w'},
        {"help", no_argument, nullptr, Help},
        {"version", no_argument, nullptr, Version},
        {nullptr, 0, nullptr, 0},
    };

    Options options;
    bool modeGiven = false;
    bool textGiven = false;
    int c;
    while ((c = ::getopt_long(argc, argv, "bctw", longOptions, nullptr)) != -1) {
        switch (c) {
        case 'b':
            options.binary = true;
            modeGiven = true;
            textGiven = false;
            break;
        case 't':
            options.binary = false;
            modeGiven = true;
            textGiven = true;
            break;
        case 'c':
            options.check = true;
            break;
        case 'w':
            options.warn = true;
            options.quiet = options.status = false;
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
            break;
        case Help:
            printHelp();
            return EXIT_SUCCESS;
        case Version:
            std::printf("orv-md5sum (orv_util) 1.0.0\n");
            return EXIT_SUCCESS;
        default:
            usageError(nullptr);
        }
    }

    if (options.check) {
        if (options.tag)
            usageError("the --tag option is meaningless when verifying checksums");
        if (modeGiven)
            usageError("the --binary and --text options are meaningless when verifying "
                       "checksums");
    } else {
        if (options.tag && textGiven)
            usageError("--tag does not support --text mode");
        const char* checkOnly = options.ignoreMissing ? "--ignore-missing"
                                : options.status      ? "--status"
                                : options.warn        ? "--warn"
                                : options.quiet       ? "--quiet"
                                : options.strict      ? "--strict"
                                                      : nullptr;
        if (checkOnly) {
            const std::string message = std::string("the ") + checkOnly +
                                        " option is meaningful only when verifying checksums";
            usageError(message.c_str());
        }
    }

    std::vector<std::string> names(argv + optind, argv + argc);
    if (names.empty())
        names.emplace_back("-");

    static char outputBuffer[64 * 1024];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
    orv::md5sum::BlockReader reader;
    bool ok = true;
    for (const std::string& name : names)
        ok = (options.check ? checkList(name, options, reader)
                            : printDigest(name, options, reader)) &&
             ok;

    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: write error: %s\n", programName, std::strerror(errno));
        return EXIT_FAILURE;
    }
    return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}
