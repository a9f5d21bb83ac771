// Console.h - orv-md5sum's standard descriptors: result lines out, messages on standard error
//
// Every result line is handed to the system as soon as it is known, in one write of its own,
// whatever standard output is (a terminal, a pipe, a file): a pipe closed early stops the
// program with SIGPIPE at the next line, an interrupted run keeps every line finished before
// it, and a file of results that is itself digested, or followed as it grows, holds every
// line written so far. A message goes to standard error in one write too, after every line
// before it, so the two streams interleave as the program went.

#ifndef ORV_TOOLS_CONSOLE_H
#define ORV_TOOLS_CONSOLE_H

#include <initializer_list>
#include <string>
#include <string_view>

namespace orv::md5sum {

/// Standard output and standard error of one run, with the program's name for messages.
///
/// For the main thread only.
class Console {
public:
    /// Holds descriptors 0 to 2 that were closed at the start: each is taken by /dev/null
    /// opened the other way round (standard input for writing, the outputs for reading), so
    /// that no file the program opens gets its number and every use of it fails as on a
    /// closed descriptor. Call before anything opens a file.
    Console();

    /// The name that starts every message ("<name>: ..."), as the program was invoked.
    void setProgramName(const char* name) { invokedAs = name; }
    const char* programName() const { return invokedAs; }

    /// Writes the pieces, which together make one or more whole lines, to standard output in
    /// one call. After a failed write nothing more is written, and finish() reports it.
    void put(std::initializer_list<std::string_view> pieces);
    void put(std::string_view lines) { put({lines}); }

    /// Writes "<program>: " and the pieces, then a line feed, to standard error in one call.
    void diagnose(std::initializer_list<std::string_view> pieces);

    /// "<program>: <name, quoted>: <the reason for `error`>".
    void diagnoseFile(std::string_view name, int error);

    /// Writes `text` to standard error as it is (no program name).
    void putError(std::string_view text);

    /// Closes standard output and reports a failure to write it ("write error", with the
    /// reason when closing tells one); false when that, or a message, failed.
    bool finish();

    /// Whether standard input was closed when the program started.
    bool inputClosedAtStart() const { return closedAtStart[0]; }

private:
    const char* invokedAs = "orv-md5sum";
    bool closedAtStart[3] = {};
    bool outputFailed = false;
    bool errorOutputFailed = false;
};

}  // namespace orv::md5sum

#endif  // ORV_TOOLS_CONSOLE_H
