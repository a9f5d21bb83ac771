// Options.cpp - orv-md5sum's command line: its options, --help and --version

#include "Options.h"

#include "DigestQueue.h"
#include "ListFormat.h"

#include <cerrno>
#include <cstdlib>
#include <getopt.h>

#ifndef ORV_MD5SUM_VERSION
#define ORV_MD5SUM_VERSION "unknown"
#endif

namespace orv::md5sum {

namespace {

// Reports a wrong command line, with a pointer to --help; the exit status that follows.
int usageError(Console& console, const std::string& message)
{
    // The message is empty when getopt_long() has turned an option down: by default it prints its
    // own complaint, so only the pointer to --help is added.
    if (!message.empty())
        console.diagnose({message});
    console.putError(std::string("Try '") + console.programName() +
                     " --help' for more information.\n");
    // The result of finish() is not needed here, since the status is a failure either way.
    console.finish();
    return EXIT_FAILURE;
}

// Leaves finish() to the caller, whose exit status depends on it, so that help that could not be
// written does not count as success.
void printHelp(Console& console)
{
    std::string text;
    text.append("Usage: ").append(console.programName()).append(" [OPTION]... [FILE]...\n");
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
    console.put(text);
}

void printVersion(Console& console)
{
    // The version is joined to its neighbours as adjacent string literals, so a build that defines
    // ORV_MD5SUM_VERSION must give it as a quoted literal.
    console.put("orv-md5sum (orv_util) " ORV_MD5SUM_VERSION "\n"
                "Copyright (c) the orv_util authors\n"
                "License MIT: <https://opensource.org/license/mit>.\n"
                "You may use, change and pass on this program under that licence; it comes\n"
                "with no warranty.\n");
}

// Accepts a whole decimal number from 1 to DigestQueue::maxWorkers and leaves `jobs` alone
// otherwise. 0 is refused, although makeJobRunner() would read it as one job per usable processor.
bool parseJobs(const char* text, unsigned& jobs)
{
    char* end = nullptr;
    // strtoul() tells an overflow by setting errno and never clears it, so a value left by an
    // earlier call would make a good number look bad.
    errno = 0;
    const unsigned long value = std::strtoul(text, &end, 10);
    // `end == text` catches a text without digits, such as "" or "abc", and `*end` catches a tail,
    // as in "4x". The minus sign needs its own test because strtoul() accepts it and negates in
    // unsigned arithmetic: with a 64-bit long, "-18446744073709551615" would come out as 1.
    if (errno != 0 || end == text || *end != '\0' || *text == '-' || value < 1 ||
        value > DigestQueue::maxWorkers)
        return false;
    jobs = static_cast<unsigned>(value);
    return true;
}

}  // namespace

// Returns the exit status when the run ends here, and nullopt when it should go on with `options`.
// The loop only collects; combinations are judged after it, when the last of -b, -t and --tag is
// known. On an early return `options` may be partly filled. getopt_long() keeps its position in
// globals, so this is meant for one call per process.
std::optional<int> parseOptions(int argc, char** argv, Console& console, Options& options)
{
    // Long options without a short form start at 256, above every character code, so they cannot
    // collide with a case such as 'c'.
    enum { IgnoreMissing = 256, Quiet, Status, Strict, Tag, Jobs, Help, Version };
    // The list of an ambiguous abbreviation shows the options in this order: the checking
    // options first, as md5sum's list shows them, and --jobs, which md5sum lacks, last.
    static const option longOptions[] = {
        {"check", no_argument, nullptr, 'c'},
        {"ignore-missing", no_argument, nullptr, IgnoreMissing},
        {"quiet", no_argument, nullptr, Quiet},
        {"status", no_argument, nullptr, Status},
        {"warn", no_argument, nullptr, 'w'},
        {"strict", no_argument, nullptr, Strict},
        {"tag", no_argument, nullptr, Tag},
        {"zero", no_argument, nullptr, 'z'},
        {"binary", no_argument, nullptr, 'b'},
        {"text", no_argument, nullptr, 't'},
        {"help", no_argument, nullptr, Help},
        {"version", no_argument, nullptr, Version},
        {"jobs", required_argument, nullptr, Jobs},
        {nullptr, 0, nullptr, 0},
    };

    // Kept apart from options.binary because the checks below must tell an explicit -t from no
    // mode at all.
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
            // --warn, --quiet and --status clear one another, so the last one given wins: "--quiet
            // -w" leaves only warn set.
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
            // Overrides an earlier -t, so "-t --tag" is accepted, while "--tag -t" ends with mode
            // 0 and is refused after the loop.
            mode = 1;
            break;
        case Jobs:
            if (!parseJobs(optarg, options.jobs))
                return usageError(console, "invalid number of jobs: " + quoteName(optarg) +
                                               " (1 to " + std::to_string(DigestQueue::maxWorkers) +
                                               ")");
            break;
        case Help:
            printHelp(console);
            // Ends the run at once: later arguments are not looked at and the combination checks
            // are skipped.
            return console.finish() ? EXIT_SUCCESS : EXIT_FAILURE;
        case Version:
            printVersion(console);
            return console.finish() ? EXIT_SUCCESS : EXIT_FAILURE;
        default:
            return usageError(console, "");
        }
    }

    if (options.tag && mode == 0)
        return usageError(console, "--tag does not support --text mode");
    if (options.check) {
        if (options.delimiter != '\n')
            return usageError(console,
                              "the --zero option is not supported when verifying checksums");
        // Must come before the test of `mode`: --tag sets it to 1, and the user would otherwise be
        // told about a --binary never typed.
        if (options.tag)
            return usageError(console, "the --tag option is meaningless when verifying checksums");
        if (mode >= 0)
            return usageError(console,
                              "the --binary and --text options are meaningless when verifying "
                              "checksums");
    } else {
        // Names just one offending option, the first in this order: "--strict --warn" is answered
        // with --warn.
        const char* checkOnly = options.ignoreMissing ? "--ignore-missing"
                                : options.status      ? "--status"
                                : options.warn        ? "--warn"
                                : options.quiet       ? "--quiet"
                                : options.strict      ? "--strict"
                                                      : nullptr;
        if (checkOnly)
            return usageError(console, std::string("the ") + checkOnly +
                                           " option is meaningful only when verifying checksums");
    }
    // Both 0 and -1 give text mode.
    options.binary = mode == 1;
    // After the loop `optind` is the index of the first operand; unless POSIXLY_CORRECT is set,
    // GNU getopt_long() has moved operands found among the options to the end of argv.
    options.files.assign(argv + optind, argv + argc);
    if (options.files.empty())
        options.files.emplace_back("-");
    return std::nullopt;
}

}  // namespace orv::md5sum
