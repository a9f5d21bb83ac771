// ListFormat.cpp - the text forms of orv-md5sum: digest lines, their names, and names in messages

#include "ListFormat.h"

#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <cwchar>
#include <cwctype>

namespace orv::md5sum {

namespace {

constexpr std::size_t kHexLength = 32;
constexpr char kHexDigits[] = "0123456789abcdef";

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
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

// One character of a name, as the locale reads it.
struct Character {
    std::size_t size = 1;  // its bytes
    int ascii = -1;        // its value when it is one ASCII byte, otherwise -1
    bool printable = false;
};

// The characters of a name (which holds no NUL), one after another. In a locale of single-byte
// characters each byte is one; in a multibyte locale a byte that starts no valid character is
// one of its own, unprintable, and so is each byte of a character cut short by the end.
class Characters {
public:
    explicit Characters(std::string_view text) : name(text), multibyte(MB_CUR_MAX > 1) {}

    /// The next character; false at the end.
    bool next(Character& character)
    {
        if (at == name.size())
            return false;
        character = Character{};
        const auto first = static_cast<unsigned char>(name[at]);
        if (!multibyte) {
            character.ascii = first < 0x80 ? first : -1;
            character.printable = std::isprint(first) != 0;
        } else {
            wchar_t wide = 0;
            const std::size_t n = std::mbrtowc(&wide, name.data() + at, name.size() - at, &state);
            if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2) || n == 0) {
                // Not a character: this byte stands alone, and decoding starts afresh after it.
                state = std::mbstate_t{};
            } else {
                character.size = n;
                character.printable = std::iswprint(static_cast<std::wint_t>(wide)) != 0;
                if (n == 1 && first < 0x80)
                    character.ascii = first;
            }
        }
        at += character.size;
        return true;
    }

    /// The bytes of the character that next() returned last.
    std::string_view bytes(const Character& character) const
    {
        return name.substr(at - character.size, character.size);
    }

private:
    std::string_view name;
    bool multibyte;
    std::size_t at = 0;
    std::mbstate_t state{};
};

// Whether the character at `index` of a name of `count` characters makes a shell need the
// name quoted.
bool forcesQuotes(const Character& character, std::size_t index, std::size_t count)
{
    if (!character.printable)
        return true;
    switch (character.ascii) {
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
        return count == 1;
    default:
        return false;
    }
}

// Whether the character reads the same inside double quotes as typed bare, so that a name
// whose only trouble is an apostrophe may be shown in double quotes.
bool safeInDoubleQuotes(const Character& character, std::size_t index, std::size_t count)
{
    if (!character.printable)
        return false;
    switch (character.ascii) {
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
        return count == 1;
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

std::array<char, 32> hexDigits(const Digest& digest)
{
    std::array<char, 32> hex{};
    for (std::size_t i = 0; i < digest.size(); ++i) {
        hex[2 * i] = kHexDigits[digest[i] >> 4];
        hex[2 * i + 1] = kHexDigits[digest[i] & 0xf];
    }
    return hex;
}

std::size_t appendDigestLine(std::string& out, std::string_view hex, std::string_view name,
                             DigestForm form, char terminator)
{
    const bool escape = terminator == '\n' && needsEscape(name);
    if (escape)
        out += '\\';
    std::size_t nameAt = 0;
    const auto appendName = [&] {
        nameAt = out.size();
        if (escape)
            appendEscaped(out, name);
        else
            out += name;
    };
    if (form == DigestForm::Tagged) {
        out += "MD5 (";
        appendName();
        out += ") = ";
        out += hex;
    } else {
        out += hex;
        out += form == DigestForm::Binary ? " *" : "  ";
        appendName();
    }
    out += terminator;
    return nameAt;
}

void appendReportedName(std::string& out, std::string_view name)
{
    if (name.find('\n') == std::string_view::npos) {
        out += name;
        return;
    }
    out += '\\';
    appendEscaped(out, name);
}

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

    std::size_t count = 0;
    {
        Characters characters(name);
        Character character;
        while (characters.next(character))
            ++count;
    }
    bool quote = false;
    bool apostrophe = false;
    bool doubleQuotable = true;
    bool lastPrintable = true;
    {
        Characters characters(name);
        Character character;
        for (std::size_t i = 0; characters.next(character); ++i) {
            quote = quote || forcesQuotes(character, i, count);
            apostrophe = apostrophe || character.ascii == '\'';
            doubleQuotable = doubleQuotable && safeInDoubleQuotes(character, i, count);
            lastPrintable = character.printable;
        }
    }
    if (!quote)
        return std::string(name);
    if (apostrophe && doubleQuotable)
        return "\"" + std::string(name) + "\"";

    // Single quotes throughout. A run of unprintable characters leaves them for a $'...'
    // string, their bytes in octal, and the next printable character opens single quotes
    // again; an apostrophe is always '\'' between two quoted parts.
    //
    // One irregularity is kept, so that messages stay byte for byte those of md5sum: a name
    // with an apostrophe that ends in an unprintable character is written as if a $'...'
    // string were already open at its start. A printable first character is then preceded
    // by '', and an unprintable one by no $' at all.
    std::string out;
    out.reserve(name.size() + 2);
    out += '\'';
    bool inDollarQuotes = apostrophe && !lastPrintable;
    Characters characters(name);
    Character character;
    while (characters.next(character)) {
        const std::string_view bytes = characters.bytes(character);
        if (character.ascii == '\'') {
            out += "'\\''";
            inDollarQuotes = false;
        } else if (character.printable) {
            if (inDollarQuotes) {
                out += "''";
                inDollarQuotes = false;
            }
            out += bytes;
        } else {
            if (!inDollarQuotes) {
                out += "'$'";
                inDollarQuotes = true;
            }
            for (const char c : bytes)
                appendByteEscape(out, static_cast<unsigned char>(c));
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
        if (separator == Separator::TwoCharacters)
            return false;
        separator = Separator::OneBlank;
    } else if (separator != Separator::OneBlank) {
        separator = Separator::TwoCharacters;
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
