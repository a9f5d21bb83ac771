// The text forms of orv-md5sum on tables of cases: quoting in messages, escaping of names and
// the reading of list lines.

#include "ListFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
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
