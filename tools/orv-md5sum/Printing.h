// Printing.h - orv-md5sum without -c: a digest line for each file, in the order given

#ifndef ORV_TOOLS_PRINTING_H
#define ORV_TOOLS_PRINTING_H

#include "Console.h"
#include "JobRunner.h"
#include "Options.h"

namespace orv::md5sum {

/// Digests options.files through `runner` and writes a line for each, or a message for a file
/// that cannot be read; true when every file was read. Takes the names out of options.files.
bool printDigests(Options& options, Console& console, JobRunner& runner);

}  // namespace orv::md5sum

#endif  // ORV_TOOLS_PRINTING_H
