// Options.h - orv-md5sum's command line: its options, --help and --version
//
// The options and their conflicts are md5sum's, read by getopt_long (so abbreviations of long
// options, POSIXLY_CORRECT and the messages for a wrong option are the C library's), plus
// --jobs=N.

#ifndef ORV_TOOLS_OPTIONS_H
#define ORV_TOOLS_OPTIONS_H

#include "Console.h"

#include <optional>
#include <string>
#include <vector>

namespace orv::md5sum {

/// What one run is asked to do.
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
    unsigned jobs = 0;               ///< 0: one per usable processor
    std::vector<std::string> files;  ///< the operands; "-" when none is given
};

/// Reads the command line into `options`. Returns the exit status when the run ends here:
/// after --help or --version (written to standard output), or after a usage error (reported
/// on standard error through `console`); nothing when the files are to be processed.
std::optional<int> parseOptions(int argc, char** argv, Console& console, Options& options);

}  // namespace orv::md5sum

#endif  // ORV_TOOLS_OPTIONS_H
