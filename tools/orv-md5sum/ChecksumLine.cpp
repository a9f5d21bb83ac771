// ChecksumLine.cpp - one line of a checksum list, as orv-md5sum -c reads it

#include "ChecksumLine.h"

#include <cstddef>

namespace orv::md5sum {

namespace {

// An MD5 digest has 16 bytes, written as two digits each.
constexpr std::size_t kHexLength = 32;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The digit's value, 0 to 15, or -1 for any other character; 'B' gives 1 + 10 = 11.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The 32 digits at the start of `text`, in lower case; false if they are not there.
bool takeHex(std::string_view text, std::string& hex)
{
    if (text.size() < kHexLength)
        return false;
    // Collected in a local string, so `hex` keeps its old value when a later character is no
    // digit. What follows the 32 digits is left for the caller to check.
    std::string digits(kHexLength, '0');
    for (std::size_t i = 0; i < kHexLength; ++i) {
        const int value = hexValue(text[i]);
        if (value < 0)
            return false;
        digits[i] = "0123456789abcdef"[value];
    }
    hex = std::move(digits);
    return true;
}

// Undoes the escaping of a name; false for a lone backslash or an unknown escape.
bool unescape(std::string_view escaped, std::string& name)
{
    std::string result;
    // An escape pair shrinks to one character, so the result never outgrows this.
    result.reserve(escaped.size());
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '\\') {
            result += escaped[i];
            continue;
        }
        // Steps onto the character after the backslash, and the loop's own increment then passes
        // it. The four characters a, backslash, n, b become three: a, line feed, b.
        if (++i == escaped.size())
            return false;
        switch (escaped[i]) {
        case '\\':
            result += '\\';
            break;
        case 'n':
            result += '\n';
            break;
        case 'r':
            result += '\r';
            break;
        default:
            return false;
        }
    }
    name = std::move(result);
    return true;
}

// Refuses an empty name in both line forms; `name` changes only on success.
bool finishName(std::string_view raw, bool escaped, std::string& name)
{
    if (raw.empty())
        return false;
    if (escaped)
        return unescape(raw, name);
    name = std::string(raw);
    return true;
}

// "MD5" blanks? "(" name ")" blanks? "=" blanks? digits, the digits ending the line.
LineKind parseTagged(std::string_view rest, bool escaped, ChecksumEntry& entry)
{
    // The caller has already matched the three characters of "MD5".
    rest.remove_prefix(3);
    while (!rest.empty() && isBlank(rest.front()))
        rest.remove_prefix(1);
    if (rest.empty() || rest.front() != '(')
        return LineKind::Malformed;
    rest.remove_prefix(1);

    // The rest is taken apart from its end, so a name may itself contain ") = ": "(a) = b) = " and
    // the digits give the name "a) = b". This check also keeps the subtraction below from wrapping
    // around.
    if (rest.size() < kHexLength)
        return LineKind::Malformed;
    std::string hex;
    if (!takeHex(rest.substr(rest.size() - kHexLength), hex))
        return LineKind::Malformed;
    std::string_view head = rest.substr(0, rest.size() - kHexLength);
    while (!head.empty() && isBlank(head.back()))
        head.remove_suffix(1);
    if (head.empty() || head.back() != '=')
        return LineKind::Malformed;
    head.remove_suffix(1);
    while (!head.empty() && isBlank(head.back()))
        head.remove_suffix(1);
    if (head.empty() || head.back() != ')')
        return LineKind::Malformed;
    head.remove_suffix(1);

    std::string name;
    if (!finishName(head, escaped, name))
        return LineKind::Malformed;
    // Stored only once the whole line has passed, so a malformed line leaves `entry` as it was.
    entry.hex = std::move(hex);
    entry.name = std::move(name);
    return LineKind::Entry;
}

}  // namespace

LineKind parseChecksumLine(std::string_view line, ChecksumEntry& entry)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    while (!line.empty() && isBlank(line.front()))
        line.remove_prefix(1);
    // Tested after the blanks are dropped, so a line of blanks alone or an indented '#' is skipped
    // too.
    if (line.empty() || line.front() == '#')
        return LineKind::Ignorable;

    // The mark stands before the digits or "MD5", not in the name; without it, backslashes in the
    // name are kept literally.
    const bool escaped = line.front() == '\\';
    if (escaped)
        line.remove_prefix(1);

    // 'M' is not a hexadecimal digit, so the two forms cannot be confused.
    if (line.substr(0, 3) == "MD5")
        return parseTagged(line, escaped, entry);

    // digits, one blank, ' ' or '*' (text or binary), the name.
    std::string hex;
    if (!takeHex(line, hex))
        return LineKind::Malformed;
    line.remove_prefix(kHexLength);
    // The first separator may be a tab, the second may not. Just these two characters are removed,
    // so further blanks belong to the name: three spaces before "x" give " x".
    if (line.size() < 2 || !isBlank(line[0]) || (line[1] != ' ' && line[1] != '*'))
        return LineKind::Malformed;
    line.remove_prefix(2);

    std::string name;
    if (!finishName(line, escaped, name))
        return LineKind::Malformed;
    entry.hex = std::move(hex);
    entry.name = std::move(name);
    return LineKind::Entry;
}

}  // namespace orv::md5sum
