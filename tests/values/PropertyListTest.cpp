/*
 * Checks orv::PropertyList, a set of named PolymorphicValue entries kept in name order, by adding,
 * replacing, removing, looking up, printing and copying. Most tests fill a list and compare the
 * printed text, which shows order and contents at once. The helper contents count or fail their
 * toString() calls, and a counting buffer records flushes, so the tests can also tell how far a
 * print got before it stopped. Pointers returned by property() are kept across changes to show
 * that entries stay where they are.
 */
#include <orv/PropertyList.h>

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using orv::PolymorphicValue;
using orv::PropertyList;
using namespace std::string_literals;

// A string buffer that counts how often its stream flushes it.
class SyncCountingBuffer : public std::stringbuf {
public:
    // Public, so a test can read the count next to the buffer's text.
    int syncs = 0;

protected:
    // A flush of the stream arrives here through the buffer's pubsync(), so each flush adds one.
    int sync() override
    {
        ++syncs;
        return std::stringbuf::sync();
    }
};

// Counts the calls of its toString in a counter the test owns.
class CountingContent : public PolymorphicValue::Content {
public:
    // Keeps a reference: the counter must outlive the lists that hold this content.
    explicit CountingContent(int& counter) : calls(counter) {}
    std::string toString() const override
    {
        ++calls;
        return "counted";
    }
    bool equals(const PolymorphicValue&) const override { return false; }

private:
    int& calls;
};

class ThrowingContent : public PolymorphicValue::Content {
public:
    std::string toString() const override { throw std::runtime_error("no text"); }
    bool equals(const PolymorphicValue&) const override { return false; }
};

// Writes a part of its text, then leaves the stream bad, as a string stream whose buffer
// cannot grow does.
struct CutShort {
    // Required for CutShort to be accepted as a typed value.
    friend bool operator==(const CutShort&, const CutShort&) { return true; }
    friend std::ostream& operator<<(std::ostream& out, const CutShort&)
    {
        out << "a point at (3, ";
        out.setstate(std::ios::badbit);
        return out;
    }
};

// Each call makes a separate content, but several may add to one counter, which then gives the
// total over all entries.
PolymorphicValue counted(int& counter)
{
    return PolymorphicValue(std::make_shared<CountingContent>(counter));
}

std::string printed(const PropertyList& list, int indent = 0)
{
    std::ostringstream out;
    list.print(out, indent);
    return out.str();
}

TEST(PropertyListTest, AddingAnExistingNameReplacesTheValueInPlace)
{
    PropertyList list;
    list.addProperty("b", 1);
    list.addProperty("a", 2);
    list.addProperty("c", 3);
    // This pointer is held through all the changes below and must go on naming the entry "b".
    const PolymorphicValue* b = list.property("b");
    ASSERT_NE(b, nullptr);

    list.addProperty("b", "two");
    EXPECT_EQ(list.property("b"), b);
    // Read through the old pointer, the value is the new one, although the entry changed from an
    // int to a string.
    EXPECT_EQ(b->toString(), "two");
    EXPECT_EQ(printed(list), "a = 2\nb = two\nc = 3\n");

    // Other entries coming and going leave the entry, and the pointer to it, where they were.
    for (int i = 0; i < 200; ++i)
        list.addProperty("n" + std::to_string(i), i);
    // Removes the 100 even-numbered names and leaves the odd ones, so entries disappear from
    // between others that stay.
    for (int i = 0; i < 200; i += 2)
        list.removeProperty("n" + std::to_string(i));
    list.removeProperty("a");
    EXPECT_EQ(list.property("b"), b);
    EXPECT_EQ(b->toString(), "two");
}

TEST(PropertyListTest, PropertyTellsAnAbsentNameFromAnEmptyValue)
{
    PropertyList list;
    EXPECT_EQ(list.property("x"), nullptr);

    // An undefined value is still an entry: the lookup gives a non-null pointer and the list
    // prints "x = null".
    list.addProperty("x", PolymorphicValue());
    const PolymorphicValue* x = list.property("x");
    ASSERT_NE(x, nullptr);
    EXPECT_FALSE(x->isDefined());
    EXPECT_EQ(printed(list), "x = null\n");

    // Removing a name that is not there does nothing and does not throw; the same holds for the
    // second removal of "x" below.
    list.removeProperty("absent");
    EXPECT_EQ(printed(list), "x = null\n");

    list.removeProperty("x");
    EXPECT_EQ(list.property("x"), nullptr);
    EXPECT_EQ(printed(list), "");
    list.removeProperty("x");
}

// Where char is signed, the byte 0x80 counts as -128 and a plain char comparison would put it
// before "z", which is 122. As an unsigned byte it is 128 and comes after.
TEST(PropertyListTest, NamesSortByUnsignedBytes)
{
    struct Case {
        std::string first, second;
    };
    // clang-format off
    const Case cases[] = {
        {"",       "a"},
        {"",       "\0"s},        // the empty name before the NUL name
        {"\0"s,    "\x01"},
        {"\0"s,    "A"},
        {"B",      "a"},          // every upper-case letter before every lower-case one
        {"Name",   "name"},
        {"Z",      "_"},
        {"_",      "a"},
        {"a",      "ab"},         // a proper prefix first
        {"a",      "a\0"s},
        {"z",      "\x80"},       // bytes from 128 up after all of ASCII
        {"\x7f",   "\x80"},
        {"\x80",   "\xff"},
    };
    // clang-format on
    for (const Case& c : cases) {
        PropertyList list;
        // The later name goes in first, so the printed order cannot come from the order of
        // insertion.
        list.addProperty(c.second, 2);
        list.addProperty(c.first, 1);
        EXPECT_EQ(printed(list), c.first + " = 1\n" + c.second + " = 2\n")
            << "'" << c.first << "' before '" << c.second << "'";
        ASSERT_NE(list.property(c.first), nullptr);
        EXPECT_EQ(list.property(c.first)->toString(), "1");
    }
}

TEST(PropertyListTest, PrintWritesOneFlushedLinePerEntry)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, PolymorphicValue>> entries;
        int indent;
        std::string written;
    };
    // clang-format off
    const Case cases[] = {
        {"indent 2",          {{"a", PolymorphicValue()}, {"b", 2}}, 2,  "  a = null\n  b = 2\n"},
        {"indent 0",          {{"a", PolymorphicValue()}, {"b", 2}}, 0,  "a = null\nb = 2\n"},
        {"the empty name",    {{"", "x"}},                           2,  "   = x\n"},
        {"text over lines",   {{"k", "one\ntwo"}},                   2,  "  k = one\ntwo\n"},
        {"nothing escaped",   {{"a = b", "\"c\""}},                  1,  " a = b = \"c\"\n"},
        {"an empty list",     {},                                    4,  ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        PropertyList list;
        for (const auto& [name, value] : c.entries)
            list.addProperty(name, value);
        SyncCountingBuffer buffer;
        std::ostream out(&buffer);
        list.print(out, c.indent);
        EXPECT_EQ(buffer.str(), c.written) << c.what;
        // One flush per entry, not per line break: the value "one\ntwo" yields two line breaks but
        // a single flush.
        EXPECT_EQ(buffer.syncs, static_cast<int>(c.entries.size())) << c.what;
    }
}

// The first piece written is the indentation, even when it is empty. With width 4 and indent 0 the
// empty piece becomes "****" and the line "****a = 1"; with indent 2 the two blanks are filled up
// to "**  ".
TEST(PropertyListTest, FieldWidthAppliesToTheFirstPieceOnly)
{
    PropertyList list;
    list.addProperty("a", 1);
    list.addProperty("b", 2);
    for (const auto& [indent, written] :
         {std::pair(0, "****a = 1\nb = 2\n"s), std::pair(2, "**  a = 1\n  b = 2\n"s)}) {
        std::ostringstream out;
        out.fill('*');
        out.width(4);
        list.print(out, indent);
        EXPECT_EQ(out.str(), written) << "indent " << indent;
    }
}

// For each entry the text is made first, then the indent is checked, and only then is anything
// written. The single toString() call shows that the first entry's check already ends the print.
TEST(PropertyListTest, NegativeIndentThrowsAfterTheFirstTextBeforeWriting)
{
    int calls = 0;
    PropertyList list;
    list.addProperty("a", counted(calls));
    list.addProperty("b", counted(calls));
    SyncCountingBuffer buffer;
    std::ostream out(&buffer);
    try {
        list.print(out, -1);
        // Reached only if print returns normally; without it a missing exception would go
        // unnoticed here.
        ADD_FAILURE() << "a negative indent was accepted";
    } catch (const std::length_error& error) {
        EXPECT_STREQ(error.what(), "PropertyList::print: negative indent");
    }
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(buffer.str(), "");
    EXPECT_EQ(buffer.syncs, 0);

    // The text comes first: a failing one wins over the indent.
    PropertyList failing;
    failing.addProperty("a", PolymorphicValue(std::make_shared<ThrowingContent>()));
    // std::length_error derives from std::logic_error, not std::runtime_error, so this tells the
    // failing text apart from the rejected indent.
    EXPECT_THROW(failing.print(out, -1), std::runtime_error);

    // An empty list has no first entry, so nothing is wrong.
    EXPECT_NO_THROW(PropertyList().print(out, -5));
    EXPECT_EQ(buffer.str(), "");
}

TEST(PropertyListTest, FailingTextStopsPrintAfterTheLinesBeforeIt)
{
    PropertyList list;
    list.addProperty("a", 1);
    list.addProperty("b", PolymorphicValue(std::make_shared<ThrowingContent>()));
    list.addProperty("c", 3);
    SyncCountingBuffer buffer;
    std::ostream out(&buffer);
    try {
        list.print(out, 1);
        ADD_FAILURE() << "the exception was swallowed";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "no text");
    }
    EXPECT_EQ(buffer.str(), " a = 1\n");
    // The line before the failing entry was flushed already, so it stays out even though print
    // ends with an exception.
    EXPECT_EQ(buffer.syncs, 1);
}

TEST(PropertyListTest, TextThatCannotBeMadeInFullStopsPrintBeforeItsLine)
{
    PropertyList list;
    list.addProperty("a", 1);
    list.addProperty("b", CutShort{});
    list.addProperty("c", 3);
    std::ostringstream out;
    EXPECT_THROW(list.print(out, 1), std::bad_alloc);
    EXPECT_EQ(out.str(), " a = 1\n");
    // The badbit was set on the stream that builds the text, not on this one.
    EXPECT_TRUE(out.good());
}

TEST(PropertyListTest, PrintVisitsEveryEntryOfAFailedStream)
{
    int calls = 0;
    PropertyList list;
    list.addProperty("a", counted(calls));
    list.addProperty("b", counted(calls));
    std::ostringstream out;
    // A bad stream drops all output, yet with its default exception mask it does not throw, so
    // print runs on and both texts are made.
    out.setstate(std::ios::badbit);
    list.print(out, 2);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(out.str(), "");
}

TEST(PropertyListTest, CopiesAreIndependentAndShareTheContents)
{
    PropertyList original;
    original.addProperty("x", 1);
    original.addProperty("y", "shared"s);

    PropertyList copied(original);
    PropertyList assigned;
    // An entry the source lacks: assignment must replace the whole list, not merge into it.
    assigned.addProperty("old", 0);
    assigned = original;
    EXPECT_EQ(printed(assigned), "x = 1\ny = shared\n");

    // The stored values share one content: the very same held string.
    const std::string* held = original.property("y")->get<std::string>();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(copied.property("y")->get<std::string>(), held);
    EXPECT_EQ(assigned.property("y")->get<std::string>(), held);

    // Each of the three lists is now changed in its own way, so a change leaking into another
    // would show in the texts below.
    original.addProperty("z", 3);
    original.removeProperty("x");
    copied.addProperty("x", 9);
    assigned.removeProperty("y");
    EXPECT_EQ(printed(original), "y = shared\nz = 3\n");
    EXPECT_EQ(printed(copied), "x = 9\ny = shared\n");
    EXPECT_EQ(printed(assigned), "x = 1\n");

    // Assigning a list to itself changes nothing, and pointers into it stay valid.
    const PolymorphicValue* y = original.property("y");
    PropertyList& alias = original;
    original = alias;
    EXPECT_EQ(original.property("y"), y);
    EXPECT_EQ(printed(original), "y = shared\nz = 3\n");
}

}  // namespace
