// ListFormat.cpp - the text forms of orv-md5sum: digest lines, their names, and names in messages

#include "ListFormat.h"

#include <cstddef>

namespace orv::md5sum {

namespace {

constexpr std::size_t kHexLength = 32;
constexpr char kHexDigits[] = "0123456789abcdef";

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isPrintable(unsigned char c)
{
    return c >= 0x20 && c < 0x7f;
}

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

// The 32 digits at the start of `text`, in lower case; false if they are not all there.
bool takeHex(std::string_view text, std::string& hex)
{
    if (text.size() < kHexLength)
        return false;
    std::string digits(kHexLength, '0');
    for (std::size_t i = 0; i < kHexLength; ++i) {
        const int value = hexValue(text[i]);
        if (value < 0)
            return false;
        digits[i] = kHexDigits[value];
    }
    hex = std::move(digits);
    return true;
}

std::string_view upToNul(std::string_view text)
{
    return text.substr(0, text.find('\0'));
}

// ---- Quoting for messages ------------------------------------------------------------------

// Whether `c` at `index` of a name of `size` bytes makes a shell need the name quoted.
bool forcesQuotes(unsigned char c, std::size_t index, std::size_t size)
{
    if (!isPrintable(c))
        return true;
    switch (c) {
    case ' ':
    case '!':
    case '"':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case ':':  // would read as a separator in "name: message"
    case ';':
    case '<':
    case '=':
    case '>':
    case '?':
    case '[':
    case '\\':
    case '^':
    case '`':
    case '|':
        return true;
    case '#':
    case '~':
        return index == 0;
    case '{':
    case '}':
        return size == 1;
    default:
        return false;
    }
}

// Whether `c` reads the same inside double quotes as typed bare, so that a name whose only
// trouble is an apostrophe may be shown in double quotes.
bool safeInDoubleQuotes(unsigned char c, std::size_t index, std::size_t size)
{
    if (!isPrintable(c))
        return false;
    switch (c) {
    case '!':
    case '"':
    case '$':
    case '&':
    case '(':
    case ')':
    case '*':
    case ';':
    case '<':
    case '=':
    case '>':
    case '?':
    case '[':
    case '\\':
    case '^':
    case '`':
    case '|':
        return false;
    case '#':
    case '~':
        return index == 0;
    case '{':
    case '}':
        return size == 1;
    default:
        return true;
    }
}

void appendByteEscape(std::string& out, unsigned char c)
{
    out += '\\';
    switch (c) {
    case '\a':
        out += 'a';
        return;
    case '\b':
        out += 'b';
        return;
    case '\t':
        out += 't';
        return;
    case '\n':
        out += 'n';
        return;
    case '\v':
        out += 'v';
        return;
    case '\f':
        out += 'f';
        return;
    case '\r':
        out += 'r';
        return;
    default:
        out += static_cast<char>('0' + ((c >> 6) & 7));
        out += static_cast<char>('0' + ((c >> 3) & 7));
        out += static_cast<char>('0' + (c & 7));
    }
}

}  // namespace

bool needsEscape(std::string_view name)
{
    return name.find_first_of("\\\n\r") != std::string_view::npos;
}

void appendEscaped(std::string& out, std::string_view name)
{
    for (const char c : name) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
}

bool unescapeName(std::string_view escaped, std::string& name)
{
    std::string result;
    result.reserve(escaped.size());
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        const char c = escaped[i];
        if (c == '\0')
            return false;
        if (c != '\\') {
            result += c;
            continue;
        }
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

std::string quoteName(std::string_view name)
{
    name = upToNul(name);
    if (name.empty())
        return "''";

    bool quote = false;
    bool apostrophe = false;
    bool doubleQuotable = true;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        quote = quote || forcesQuotes(c, i, name.size());
        apostrophe = apostrophe || c == '\'';
        doubleQuotable = doubleQuotable && safeInDoubleQuotes(c, i, name.size());
    }
    if (!quote)
        return std::string(name);
    if (apostrophe && doubleQuotable)
        return "\"" + std::string(name) + "\"";

    // Single quotes throughout. A run of unprintable bytes leaves them for a $'...' string,
    // and the next printable byte opens single quotes again; an apostrophe is always '\''
    // between two quoted parts.
    //
    // One irregularity is kept, so that messages stay byte for byte those of md5sum: a name
    // with an apostrophe that ends in an unprintable byte is written as if a $'...' string
    // were already open at its start. A printable first byte is then preceded by '', and an
    // unprintable one by no $' at all.
    std::string out = "'";
    bool inDollarQuotes = apostrophe && !isPrintable(static_cast<unsigned char>(name.back()));
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\'') {
            out += "'\\''";
            inDollarQuotes = false;
        } else if (isPrintable(c)) {
            if (inDollarQuotes) {
                out += "''";
                inDollarQuotes = false;
            }
            out += ch;
        } else {
            if (!inDollarQuotes) {
                out += "'$'";
                inDollarQuotes = true;
            }
            appendByteEscape(out, c);
        }
    }
    out += '\'';
    return out;
}

// ---- Parsing a line --------------------------------------------------------------------------

LineKind ListParser::parse(std::string_view line, ListEntry& entry)
{
    // Only a '#' in the very first column makes a comment; a blank line is not empty.
    if (!line.empty() && line.front() == '#')
        return LineKind::Ignorable;
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    if (line.empty())
        return LineKind::Ignorable;

    std::size_t i = 0;
    while (i < line.size() && isBlank(line[i]))
        ++i;
    const bool escaped = i < line.size() && line[i] == '\\';
    if (escaped)
        ++i;
    line.remove_prefix(i);

    if (line.substr(0, 3) != "MD5")
        return parsePlain(line, escaped, entry) ? LineKind::Entry : LineKind::Malformed;

    // "MD5", at most one space, "(", the name up to the last ")", blanks, "=", blanks, then
    // exactly 32 digits that end the line or meet a NUL.
    line.remove_prefix(3);
    if (!line.empty() && line.front() == ' ')
        line.remove_prefix(1);
    if (line.empty() || line.front() != '(')
        return LineKind::Malformed;
    line.remove_prefix(1);
    const std::size_t close = line.rfind(')');
    if (close == std::string_view::npos)
        return LineKind::Malformed;
    std::string name;
    if (escaped) {
        if (!unescapeName(line.substr(0, close), name))
            return LineKind::Malformed;
    } else {
        name = std::string(upToNul(line.substr(0, close)));
    }
    std::string_view rest = upToNul(line.substr(close + 1));
    while (!rest.empty() && isBlank(rest.front()))
        rest.remove_prefix(1);
    if (rest.empty() || rest.front() != '=')
        return LineKind::Malformed;
    rest.remove_prefix(1);
    while (!rest.empty() && isBlank(rest.front()))
        rest.remove_prefix(1);
    std::string hex;
    if (rest.size() != kHexLength || !takeHex(rest, hex))
        return LineKind::Malformed;
    entry.hex = std::move(hex);
    entry.name = upToNul(name);
    return LineKind::Entry;
}

bool ListParser::parsePlain(std::string_view line, bool escaped, ListEntry& entry)
{
    // The shortest line: 32 digits, a blank and a one-byte name (a second escaping backslash
    // asks for one byte more).
    const std::size_t shortest = kHexLength + 2 + (!line.empty() && line.front() == '\\');
    if (line.size() < shortest || !isBlank(line[kHexLength]))
        return false;
    std::string hex;
    if (!takeHex(line, hex))
        return false;
    line.remove_prefix(kHexLength + 1);

    // Which separator the list uses is decided by its first plain line and then holds.
    const bool oneBlank = line.size() == 1 || (line.front() != ' ' && line.front() != '*');
    if (oneBlank) {
        if (_separator == Separator::TwoCharacters)
            return false;
        _separator = Separator::OneBlank;
    } else if (_separator != Separator::OneBlank) {
        _separator = Separator::TwoCharacters;
        line.remove_prefix(1);
    }

    std::string name;
    if (escaped) {
        if (!unescapeName(line, name))
            return false;
    } else {
        name = std::string(upToNul(line));
    }
    entry.hex = std::move(hex);
    entry.name = std::move(name);
    return true;
}

}  // namespace orv::md5sum
