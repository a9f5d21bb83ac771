// Console.h - orv-md5sum's standard descriptors: result lines out, messages on standard error
//
// Standard output is line-buffered through the C library's stream, with a buffer of the
// output's block size: a line ended by a line feed goes out as soon as it is complete, in one
// write (a longer line in blocks), so a pipe closed early stops the program with SIGPIPE at the
// next line, an interrupted run keeps every line finished before it, and a file of results
// that is itself digested, or followed as it grows, holds every line written so far. Lines
// ended by a NUL (-z) wait in the buffer until it is full, a line feed in a name comes, a
// message is written, or the program ends. A message goes to standard error in one write,
// after whatever standard output holds, so the two streams interleave as the program went.

#ifndef ORV_TOOLS_CONSOLE_H
#define ORV_TOOLS_CONSOLE_H

#include <initializer_list>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace orv::md5sum {

/// A file's identity: the device and the inode number that stat() gives.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool known = false;  ///< false: no file, and nothing matches it
};

/// Standard output and standard error of one run, with the program's name for messages.
///
/// For the main thread only.
class Console {
public:
    /// Holds descriptors 0 to 2 that were closed at the start, so that no file the program
    /// opens gets their number: each gets a stand-in, a file of no name that exists nowhere
    /// else, opened the other way round (standard input for writing, the outputs for
    /// reading), so that every use of it fails as on a closed descriptor. Names that lead to a
    /// descriptor (/dev/stdin, /proc/self/fd/0) reach the stand-in; standInIdentity() lets
    /// whoever opens files refuse it. Makes standard output line-buffered. Call before anything
    /// opens a file or writes.
    Console();

    /// The name that starts every message ("<name>: ..."), as the program was invoked.
    void setProgramName(const char* name) { invokedAs = name; }
    const char* programName() const { return invokedAs; }

    /// Writes the pieces, which together make one or more whole lines, to standard output's
    /// buffer, each piece as one piece (a line feed inside a piece sends what the buffer holds
    /// up to the last line feed of that piece). A failed write is reported by finish().
    void put(std::initializer_list<std::string_view> pieces);
    void put(std::string_view lines) { put({lines}); }

    /// Sends what standard output holds, then writes "<program>: " and the pieces, then a
    /// line feed, to standard error in one call.
    void diagnose(std::initializer_list<std::string_view> pieces);

    /// "<program>: <name, quoted>: <the reason for `error`>".
    void diagnoseFile(std::string_view name, int error);

    /// Writes `text` to standard error as it is (no program name), after what standard
    /// output holds.
    void putError(std::string_view text);

    /// Closes standard output, writing what it holds, and reports a failure to write it:
    /// "write error: <reason>" when the last write, at the close, failed (or the descriptor
    /// was closed from the start), plain "write error" when only an earlier write failed.
    /// False when that, or a message, failed. Nothing is written to standard output after it.
    bool finish();

    /// Whether standard input was closed when the program started.
    bool inputClosedAtStart() const { return closedAtStart[0]; }

    /// Whether descriptor `fd` (0 to 2) was closed when the program started.
    bool closedWhenStarted(int fd) const { return closedAtStart[fd]; }

    /// The file that stands in for the descriptors closed at the start; unknown when none was
    /// closed, or when the stand-in is a file that names may reach legitimately (/dev/null,
    /// where no stand-in of its own could be made).
    const FileIdentity& standInIdentity() const { return standIn; }

private:
    void flushOutput();

    const char* invokedAs = "orv-md5sum";
    bool closedAtStart[3] = {};
    FileIdentity standIn;
    bool outputClosed = false;
    bool errorOutputFailed = false;
};

}  // namespace orv::md5sum

#endif  // ORV_TOOLS_CONSOLE_H
