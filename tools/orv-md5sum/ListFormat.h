// ListFormat.h - the text forms of orv-md5sum: digest lines, their names, and names in messages
//
// A digest list holds one line per file, in one of two forms:
//
//     900150983cd24fb0d6963f7d28e17f72  name      ('*' in place of the second blank: binary)
//     MD5 (name) = 900150983cd24fb0d6963f7d28e17f72
//
// A name with a backslash, a line feed or a carriage return is written escaped ("\\", "\n",
// "\r"), and the line then starts with a backslash. Messages on standard error quote names the
// way a POSIX shell would need them typed: `'no such'`, `'a'$'\n''b'`, `"it's"`.
//
// Everything here works on bytes, except that quoteName() reads the characters of a multibyte
// locale (set with setlocale) by that locale's classes; in the C locale every byte is a
// character. It is shared by the tool, its unit test and its fuzz target.

#ifndef ORV_TOOLS_LISTFORMAT_H
#define ORV_TOOLS_LISTFORMAT_H

#include <array>
#include <string>
#include <string_view>

namespace orv::md5sum {

/// The 16 bytes of an MD5 digest.
using Digest = std::array<unsigned char, 16>;

/// The 32 lower-case hexadecimal digits of `digest`, first byte first.
std::array<char, 32> hexDigits(const Digest& digest);

/// How a digest line shows its file.
enum class DigestForm {
    Text,    ///< "<hex>  <name>"
    Binary,  ///< "<hex> *<name>"
    Tagged,  ///< "MD5 (<name>) = <hex>"
};

/// Appends the digest line of the file `name` with the digits `hex`, ended by `terminator`.
/// With '\n' as the terminator, a name that needsEscape() is written escaped and the line
/// starts with a backslash; any other terminator (NUL) leaves every name as it is. Returns the
/// offset in `out` at which the name, as written, starts.
std::size_t appendDigestLine(std::string& out, std::string_view hex, std::string_view name,
                             DigestForm form, char terminator = '\n');

/// Appends `name` as a line of a check report starts with it: escaped, after a backslash,
/// only when it holds a line feed, which would break the report in two.
void appendReportedName(std::string& out, std::string_view name);

/// True when `name` holds a byte that a digest line writes escaped ('\\', '\n' or '\r').
bool needsEscape(std::string_view name);

/// Appends `name` to `out` with '\\', '\n' and '\r' written as "\\\\", "\\n" and "\\r".
void appendEscaped(std::string& out, std::string_view name);

/// Undoes appendEscaped(): false, with `name` left alone, for a backslash at the end, an
/// escape other than the three, or a NUL byte.
bool unescapeName(std::string_view escaped, std::string& name);

/// `name` as a message shows it: unchanged when a shell would take it as it is, otherwise in
/// single quotes (an apostrophe as '\'' and the bytes of unprintable characters as $'\ooo'
/// runs), or in double quotes when only apostrophes and harmless characters call for quoting.
/// Names end at their first NUL, as file names do.
///
/// In the C locale (and any other of single-byte characters) each byte is a character, and
/// only printable ASCII is printable. In a multibyte locale such as UTF-8 a character that
/// the locale calls printable (an accented letter, say) stays as it is, and quotes no more
/// than a letter does; a byte that starts no valid character is unprintable.
std::string quoteName(std::string_view name);

/// What a line of a digest list turned out to be.
enum class LineKind {
    Entry,      ///< a digest and a file name
    Ignorable,  ///< empty, or a comment ('#' as its very first byte)
    Malformed,  ///< anything else
};

/// The digest and the file name of an Entry line.
struct ListEntry {
    std::string hex;   ///< 32 hexadecimal digits, lower case
    std::string name;  ///< the file name, unescaped, ending at its first NUL; may be empty
};

/// Reads the lines of digest lists, one after another.
///
/// A plain digest and its name are separated by a blank (space or tab) and then a space or
/// '*'; a list may also separate them by a single blank, but then every line read by this
/// parser must do so (the first plain line decides), so that a name beginning with a space
/// or '*' is never read two ways. That choice spans all the lists one parser reads.
class ListParser {
public:
    /// Parses `line`, which holds the bytes of one line without its line feed (one trailing
    /// carriage return is dropped). Fills `entry` for an Entry and leaves it alone otherwise.
    /// Any byte sequence is safe input: nothing is read outside `line`.
    LineKind parse(std::string_view line, ListEntry& entry);

private:
    enum class Separator { Undecided, TwoCharacters, OneBlank };
    bool parsePlain(std::string_view line, bool escaped, ListEntry& entry);

    Separator separator = Separator::Undecided;
};

}  // namespace orv::md5sum

#endif  // ORV_TOOLS_LISTFORMAT_H
