// orv-md5sum - print or check MD5 digests, and digest many files at once
//
// Digest lines, check reports, messages on standard error and the exit status are those a
// user of the classic md5sum command expects, byte for byte, in the C locale and in a UTF-8
// one. Beyond that, --jobs=N digests up to N files at once; what is written, and in which
// order, stays the same.
//
// The work is split as follows: Console (the standard descriptors, line-buffered output),
// Options (the command line, --help, --version), Printing and Checking (the two kinds of run),
// JobRunner (files digested in turn or on worker threads), FileDigest (one file's digest and
// which files may be read ahead), ListFormat (the text forms of lines and names).

#include "Checking.h"
#include "Console.h"
#include "FileDigest.h"
#include "JobRunner.h"
#include "Options.h"
#include "Printing.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

int run(int argc, char** argv, orv::md5sum::Console& console)
{
    orv::md5sum::Options options;
    if (const auto status = orv::md5sum::parseOptions(argc, argv, console, options))
        return *status;

    const orv::md5sum::ReadOrder order(console);
    orv::md5sum::FileDigester digester(order);
    bool ok = true;
    {
        const auto runner = orv::md5sum::makeJobRunner(
            options.jobs, options.check || options.files.size() > 1, digester, order);
        if (options.check) {
            orv::md5sum::ListChecker checker(options, console, *runner, digester, order);
            for (const std::string& list : options.files)
                ok = checker.check(list) && ok;
        } else {
            ok = orv::md5sum::printDigests(options, console, *runner);
        }
    }
    if (digester.standardInputRead() && console.inputClosedAtStart()) {
        console.diagnose({"standard input: ", std::strerror(EBADF)});
        ok = false;
    }
    return console.finish() && ok ? EXIT_SUCCESS : EXIT_FAILURE;
}

}  // namespace

int main(int argc, char** argv)
{
    orv::md5sum::Console console;
    std::setlocale(LC_ALL, "");
    if (argc > 0 && argv[0] && *argv[0])
        console.setProgramName(argv[0]);
    try {
        return run(argc, argv, console);
    } catch (const std::bad_alloc&) {
        // What was written stays written; the rest of the run is given up.
        console.diagnose({"memory exhausted"});
        return EXIT_FAILURE;
    }
}
