// ChecksumLine.h - one line of a checksum list, as orv-md5sum -c reads it
//
// A list holds lines of two forms, each optionally preceded by blanks and by a backslash
// that marks an escaped file name:
//
//     900150983cd24fb0d6963f7d28e17f72  name      (text mode; '*' in place of the second
//     MD5 (name) = 900150983cd24fb0d6963f7d28e17f72                          blank: binary)
//
// In an escaped name, "\\" stands for a backslash, "\n" for a line feed and "\r" for a
// carriage return. Empty lines and lines that start with '#' are skipped.

#ifndef ORV_TOOLS_CHECKSUMLINE_H
#define ORV_TOOLS_CHECKSUMLINE_H

#include <string>
#include <string_view>

namespace orv::md5sum {

/// What a line of a checksum list turned out to be.
enum class LineKind {
    Entry,      ///< a digest and a file name
    Ignorable,  ///< empty, or a comment
    Malformed,  ///< anything else
};

/// The digest and file name of an Entry line.
struct ChecksumEntry {
    std::string hex;   ///< 32 hexadecimal digits, lower case
    std::string name;  ///< the file name, unescaped
};

/// Parses `line` (without its line feed; one trailing carriage return is dropped).
///
/// Fills `entry` for an Entry line and leaves it alone otherwise. Any byte sequence is safe
/// input: nothing is read outside `line`.
LineKind parseChecksumLine(std::string_view line, ChecksumEntry& entry);

}  // namespace orv::md5sum

#endif  // ORV_TOOLS_CHECKSUMLINE_H
