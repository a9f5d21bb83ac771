// Checking.h - orv-md5sum -c: digest lists read, their files digested again and reported
//
// Each list is read line by line (a list arriving through a pipe is checked as it arrives);
// every entry's file is digested through the run's JobRunner and reported in the order of
// the list as "name: OK", "name: FAILED" or "name: FAILED open or read", followed by the
// list's warnings. One parser reads all the lists of a run, so the separator the first plain
// line chooses holds for the lists after it too. A list that standard output or standard
// error writes to is read in blocks of its file system's size, each once every line before it
// has been reported, so that the reports and messages appended to it by then are read as
// part of it, as one line after another would read them.

#ifndef ORV_TOOLS_CHECKING_H
#define ORV_TOOLS_CHECKING_H

#include "Console.h"
#include "FileDigest.h"
#include "JobRunner.h"
#include "ListFormat.h"
#include "Options.h"

#include <string>

namespace orv::md5sum {

/// The lists of one run, checked one after another.
class ListChecker {
public:
    /// Everything given must outlive the checker.
    ListChecker(const Options& options, Console& console, JobRunner& runner, FileDigester& digester,
                const ReadOrder& order);

    /// Checks the list `listName` ("-": standard input); true when every listed file was
    /// read and matched (and, with --strict, every line was well formed).
    bool check(const std::string& listName);

private:
    const Options& options;
    Console& console;
    JobRunner& runner;
    FileDigester& digester;
    const ReadOrder& order;
    ListParser parser;
};

}  // namespace orv::md5sum

#endif  // ORV_TOOLS_CHECKING_H
