// The text forms of orv-md5sum on tables of cases: quoting in messages (in the C locale and a
// UTF-8 one), digest lines and the escaping of names, and the reading of list lines.

#include "ListFormat.h"

#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using orv::md5sum::LineKind;
using orv::md5sum::ListEntry;
using orv::md5sum::ListParser;

const std::string kAbc = "900150983cd24fb0d6963f7d28e17f72";

TEST(ListFormatTest, NamesInMessagesAreQuotedAsAShellNeedsThem)
{
    struct Case {
        std::string name;
        std::string quoted;
    };
    const std::vector<Case> cases = {
        {"plain-name_1.txt", "plain-name_1.txt"},
        {"a@b%c+d,e]f", "a@b%c+d,e]f"},
        {"", "''"},
        {"no such", "'no such'"},
        {"a:b", "'a:b'"},
        {"back\\slash", "'back\\slash'"},
        {"#x", "'#x'"},
        {"x#", "x#"},
        {"~x", "'~x'"},
        {"x~", "x~"},
        {"{", "'{'"},
        {"}", "'}'"},
        {"{}", "{}"},
        {"a{b}", "a{b}"},
        {"it's", "\"it's\""},
        {"it's 100% here: ok", "\"it's 100% here: ok\""},
        {"it's #1", "'it'\\''s #1'"},  // '#' past the start rules out double quotes
        {"'~", "''\\''~'"},
        {"it's $HOME", "'it'\\''s $HOME'"},  // so does a character a shell expands
        {"it's (x)", "'it'\\''s (x)'"},
        {"it's{x}", "'it'\\''s{x}'"},
        {"a\nb", "'a'$'\\n''b'"},
        {"\ta", "''$'\\t''a'"},
        {"a\n", "'a'$'\\n'"},
        {"\x01'", "''$'\\001'\\'''"},
        // An apostrophe and a trailing unprintable byte: written as if $'...' were open.
        {"x'\x01", "'''x'\\'''$'\\001'"},
        {"\x01'x\x01", "'\\001'\\''x'$'\\001'"},
        {"a\x7f\xc3\xa9z", "'a'$'\\177\\303\\251''z'"},
        {std::string("a\0b", 3), "a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(orv::md5sum::quoteName(c.name), c.quoted) << "name: " << c.name;
}

// In a UTF-8 locale a printable character stays as it is and quotes no more than a letter;
// unprintable characters and bytes that start no character are written in octal, byte by byte.
TEST(ListFormatTest, NamesInAUtf8LocaleKeepTheirPrintableCharacters)
{
    const std::string before = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "C.UTF-8"))
        GTEST_SKIP() << "no C.UTF-8 locale here";
    struct Case {
        std::string name;
        std::string quoted;
    };
    const std::vector<Case> cases = {
        {"nosuch-\xc3\xa9", "nosuch-\xc3\xa9"},
        {"sp \xc3\xa9", "'sp \xc3\xa9'"},
        {"it's-\xc3\xa9", "\"it's-\xc3\xa9\""},
        {"\xc3\xa9\x01", "'\xc3\xa9'$'\\001'"},
        {"\xc3\xa9\n'", "'\xc3\xa9'$'\\n'\\'''"},
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},  // four bytes, one character
        {"a\xff", "'a'$'\\377'"},                  // a byte that starts no character
        {"\xc3", "''$'\\303'"},                    // a character cut short by the end
        {"\xc3x", "''$'\\303''x'"},
        {"\xe2\x80\xa8x", "''$'\\342\\200\\250''x'"},  // a valid but unprintable character
        {"x'\xe2\x80\xa8", "'''x'\\'''$'\\342\\200\\250'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(orv::md5sum::quoteName(c.name), c.quoted) << "name: " << c.name;
    std::setlocale(LC_ALL, before.c_str());
    // Back in the C locale, every byte of a multibyte character is unprintable again.
    EXPECT_EQ(orv::md5sum::quoteName("nosuch-\xc3\xa9"), "'nosuch-'$'\\303\\251'");
}

TEST(ListFormatTest, DigestLinesEscapeNamesOnlyWhereALineFeedEndsThem)
{
    using orv::md5sum::DigestForm;
    struct Case {
        std::string name;
        DigestForm form;
        char terminator;
        std::string line;
        std::size_t nameAt;  // where the name, as written, starts in the line
    };
    const std::string nul(1, '\0');
    const std::vector<Case> cases = {
        {"a", DigestForm::Text, '\n', kAbc + "  a\n", 34},
        {"a", DigestForm::Binary, '\n', kAbc + " *a\n", 34},
        {"a", DigestForm::Tagged, '\n', "MD5 (a) = " + kAbc + "\n", 5},
        {"sp ace", DigestForm::Text, '\n', kAbc + "  sp ace\n", 34},
        {"b\\s", DigestForm::Text, '\n', "\\" + kAbc + "  b\\\\s\n", 35},
        {"n\nl", DigestForm::Binary, '\n', "\\" + kAbc + " *n\\nl\n", 35},
        {"c\rr", DigestForm::Tagged, '\n', "\\MD5 (c\\rr) = " + kAbc + "\n", 6},
        // NUL-terminated lines write every name as it is.
        {"n\nl", DigestForm::Text, '\0', kAbc + "  n\nl" + nul, 34},
        {"b\\s", DigestForm::Tagged, '\0', "MD5 (b\\s) = " + kAbc + nul, 5},
        {"", DigestForm::Binary, '\0', kAbc + " *" + nul, 34},
    };
    for (const Case& c : cases) {
        std::string line = "kept ";
        const std::size_t nameAt =
            orv::md5sum::appendDigestLine(line, kAbc, c.name, c.form, c.terminator);
        EXPECT_EQ(line, "kept " + c.line) << "name: " << c.name;
        EXPECT_EQ(nameAt, 5 + c.nameAt) << "name: " << c.name;
    }
    // The digits of a digest, and a name in a check report: escaped for a line feed only.
    orv::md5sum::Digest digest{};
    for (std::size_t i = 0; i < digest.size(); ++i)
        digest[i] = static_cast<unsigned char>(i * 17 + 1);
    const std::array<char, 32> hex = orv::md5sum::hexDigits(digest);
    EXPECT_EQ(std::string(hex.data(), hex.size()), "0112233445566778899aabbccddeef00");
    const std::vector<std::pair<std::string, std::string>> reports = {
        {"b\\s", "b\\s"}, {"c\rr", "c\rr"}, {"n\nl\\", "\\n\\nl\\\\"}};
    for (const auto& [name, reported] : reports) {
        std::string out;
        orv::md5sum::appendReportedName(out, name);
        EXPECT_EQ(out, reported);
    }
}

TEST(ListFormatTest, EscapedNamesReadBackAndBadEscapesAreRefused)
{
    const std::vector<std::string> names = {"plain", "b\\s", "n\nl", "c\rr", "\\\\\n\n\r\\"};
    for (const std::string& name : names) {
        std::string escaped;
        orv::md5sum::appendEscaped(escaped, name);
        EXPECT_EQ(orv::md5sum::needsEscape(name), escaped != name);
        EXPECT_EQ(escaped.find_first_of("\n\r"), std::string::npos);
        std::string back;
        ASSERT_TRUE(orv::md5sum::unescapeName(escaped, back)) << escaped;
        EXPECT_EQ(back, name);
    }
    for (const std::string& bad :
         std::vector<std::string>{"a\\", "a\\t", "a\\0", std::string("a\0b", 3)}) {
        std::string name = "unchanged";
        EXPECT_FALSE(orv::md5sum::unescapeName(bad, name)) << bad;
        EXPECT_EQ(name, "unchanged");
    }
}

struct LineCase {
    std::string line;
    LineKind kind;
    std::string name;  // for an Entry
};

void expectLines(const std::vector<LineCase>& cases)
{
    ListParser parser;  // one parser for the whole table, as for one run of the tool
    for (const LineCase& c : cases) {
        ListEntry entry;
        ASSERT_EQ(parser.parse(c.line, entry), c.kind) << "line: " << c.line;
        if (c.kind == LineKind::Entry) {
            EXPECT_EQ(entry.name, c.name) << "line: " << c.line;
            EXPECT_EQ(entry.hex, kAbc) << "line: " << c.line;
        }
    }
}

TEST(ListFormatTest, LinesOfBothFormsAndWhatIsNotOne)
{
    const std::string upper = "900150983CD24FB0D6963F7D28E17F72";
    expectLines({
        {kAbc + "  a", LineKind::Entry, "a"},
        {kAbc + " *a b ", LineKind::Entry, "a b "},
        {kAbc + "\t a", LineKind::Entry, "a"},
        {" \t" + upper + "  a\r", LineKind::Entry, "a"},
        {"\\" + kAbc + "  b\\\\s\\nx", LineKind::Entry, "b\\s\nx"},
        {kAbc + "  a" + std::string("\0b", 2), LineKind::Entry, "a"},
        {"MD5 (a) = " + kAbc, LineKind::Entry, "a"},
        {"MD5(a)=\t" + kAbc, LineKind::Entry, "a"},
        {"MD5 (a (b)) = " + kAbc, LineKind::Entry, "a (b)"},
        {"MD5 () = " + kAbc, LineKind::Entry, ""},
        {"MD5 (a) = " + kAbc + std::string("\0x", 2), LineKind::Entry, "a"},
        {"\\MD5 (b\\\\s) = " + kAbc, LineKind::Entry, "b\\s"},
        {"", LineKind::Ignorable, ""},
        {"\r", LineKind::Ignorable, ""},
        {"# " + kAbc + "  a", LineKind::Ignorable, ""},
        {" # comment", LineKind::Malformed, ""},
        {"   ", LineKind::Malformed, ""},
        {kAbc + " ", LineKind::Malformed, ""},
        {kAbc.substr(1) + "   a", LineKind::Malformed, ""},
        {kAbc + "x  a", LineKind::Malformed, ""},
        {"\\" + kAbc + "  a\\t", LineKind::Malformed, ""},
        {"\\" + kAbc + "  a\\", LineKind::Malformed, ""},
        {"\\" + kAbc + "  " + std::string("a\0", 2), LineKind::Malformed, ""},
        {"MD5  (a) = " + kAbc, LineKind::Malformed, ""},
        {"MD5 (a) = " + kAbc + " ", LineKind::Malformed, ""},
        {"MD5 (a) = " + kAbc.substr(2), LineKind::Malformed, ""},
        {"MD5 (a = " + kAbc, LineKind::Malformed, ""},
        {"MD5 (a) " + kAbc, LineKind::Malformed, ""},
        // The first plain line used two separators: a single blank is refused from now on.
        {kAbc + " a", LineKind::Malformed, ""},
    });
}

TEST(ListFormatTest, AListSeparatedByOneBlankKeepsToIt)
{
    expectLines({
        {kAbc + "  ", LineKind::Entry, " "},  // a one-byte name after one blank
        {kAbc + " a", LineKind::Entry, "a"},
        {kAbc + "\ta", LineKind::Entry, "a"},
        // A name starting with a space or '*' is now read whole.
        {kAbc + "  a", LineKind::Entry, " a"},
        {kAbc + " *a", LineKind::Entry, "*a"},
        {"MD5 (a) = " + kAbc, LineKind::Entry, "a"},
    });
}

}  // namespace
