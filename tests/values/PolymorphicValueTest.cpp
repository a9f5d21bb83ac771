/*
 * Checks orv::PolymorphicValue first at compile time, by what it can be built from, and then at
 * run time by text, typed access, comparison, streaming, sharing and exceptions. Values enter by
 * two routes: ordinary types with == and << through the typed constructor, and classes derived
 * from PolymorphicValue::Content through a shared_ptr. The helper types report what was done to
 * them through a list, a referenced counter or static counters, which the tests read after acting
 * on the values. Several checks compare addresses rather than texts, because only an address shows
 * that two values share one content.
 */
#include <orv/PolymorphicValue.h>
#include <orv/TypeInfo.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// Types that lack one of the two operations; declared only, since only their types are asked.
namespace probe {
// Has << but no ==, so a refusal of this type can be put down to the missing comparison alone.
struct NotComparable {
    friend std::ostream& operator<<(std::ostream& out, const NotComparable&);
};
// The mirror case: == is there and << is not.
struct NotPrintable {
    friend bool operator==(const NotPrintable&, const NotPrintable&);
};
}  // namespace probe

namespace {

using orv::PolymorphicValue;
using namespace std::string_literals;

// Offers both operations, so it passes the typed constructor; Point{1, -2} prints as "(1, -2)"
// through its own operator.
struct Point {
    int x, y;
    friend bool operator==(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }
    friend std::ostream& operator<<(std::ostream& out, const Point& p)
    {
        return out << '(' << p.x << ", " << p.y << ')';
    }
};

// A content of the test's own: answers equals() as told, and records every value it was asked
// about (by that value's content, null for an empty one).
class RecordingContent : public PolymorphicValue::Content {
public:
    explicit RecordingContent(bool answerGiven) : answer(answerGiven) {}
    std::string toString() const override { return "recording"; }
    bool equals(const PolymorphicValue& other) const override
    {
        // The question is recorded before the answer is given, so each call leaves exactly one
        // entry whichever answer was set.
        seen.push_back(contentOf(other));
        return answer;
    }
    // Makes contentOf usable from the test bodies, which need the address of a value's content to
    // compare it with the recorded ones.
    static const Content* of(const PolymorphicValue& value) { return contentOf(value); }

    // Mutable because equals() is const. The pointers own nothing and serve only for comparing
    // addresses.
    mutable std::vector<const Content*> seen;

private:
    bool answer;
};

// Counts its own destructions in a counter the test owns.
class DyingContent : public PolymorphicValue::Content {
public:
    // Keeps a reference, so the counter must outlive every value that shares this content.
    explicit DyingContent(int& counter) : destroyed(counter) {}
    ~DyingContent() override { ++destroyed; }
    std::string toString() const override { return "dying"; }
    bool equals(const PolymorphicValue&) const override { return false; }

private:
    int& destroyed;
};

// Writes a part of its text, then leaves the stream bad, as a string stream whose buffer
// cannot grow does; whatever it writes after that is dropped.
struct CutShort {
    // Present because the typed constructor refuses a type without ==; the answer itself plays no
    // part in the tests.
    friend bool operator==(const CutShort&, const CutShort&) { return true; }
    friend std::ostream& operator<<(std::ostream& out, const CutShort&)
    {
        out << "a point at (3, ";
        // At this point the stream holds "a point at (3, ", so a conversion that ignored the
        // stream's state would hand out that fragment as if it were the whole text.
        out.setstate(std::ios::badbit);
        return out << "4)";
    }
};

// Counts how often any instance is copied, and how many instances exist.
struct CopyCounter {
    // Static, so the count carries over between uses; a test sets it to zero before relying on it.
    static inline int copies = 0;
    // Not reset by the test, so constructions and destructions have to balance back to zero.
    static inline int alive = 0;
    CopyCounter() { ++alive; }
    // Declaring the copy constructor suppresses the implicit move constructor, so moving an
    // instance would be counted as a copy too.
    CopyCounter(const CopyCounter&)
    {
        ++copies;
        ++alive;
    }
    // Counts a copy but leaves alive as it is, since the target of an assignment exists already.
    CopyCounter& operator=(const CopyCounter&)
    {
        ++copies;
        return *this;
    }
    ~CopyCounter() { --alive; }
    friend bool operator==(const CopyCounter&, const CopyCounter&) { return true; }
    friend std::ostream& operator<<(std::ostream& out, const CopyCounter&) { return out << "cc"; }
};

// What the typed constructor takes, and what it leaves to the custom-content one.
static_assert(std::is_convertible_v<int, PolymorphicValue>);
static_assert(std::is_convertible_v<const char*, PolymorphicValue>);
// The type of a three-letter literal such as "abc", terminator included; it must be accepted as an
// array, before any decay to a pointer.
static_assert(std::is_convertible_v<const char (&)[4], PolymorphicValue>);
static_assert(std::is_convertible_v<std::string_view, PolymorphicValue>);
static_assert(std::is_convertible_v<Point, PolymorphicValue>);
static_assert(!std::is_constructible_v<PolymorphicValue, probe::NotComparable>);
static_assert(!std::is_constructible_v<PolymorphicValue, probe::NotPrintable>);
// A move-only type is refused as well.
static_assert(!std::is_constructible_v<PolymorphicValue, std::unique_ptr<int>>);
// A type of the orv namespace that cannot be printed: the check must not recurse through the
// value's own operators.
static_assert(!std::is_constructible_v<PolymorphicValue, orv::TypeInfo>);
// Together with the next line this pins the constructor as explicit: a shared_ptr to a content is
// accepted when a value is asked for by name, but never converts silently.
static_assert(!std::is_convertible_v<std::shared_ptr<RecordingContent>, PolymorphicValue>);
static_assert(std::is_constructible_v<PolymorphicValue, std::shared_ptr<RecordingContent>>);
// Refused even in an explicit construction, so ownership of a content is handed over as a
// shared_ptr and not as a raw pointer.
static_assert(!std::is_constructible_v<PolymorphicValue, RecordingContent*>);
static_assert(std::is_nothrow_copy_constructible_v<PolymorphicValue>);
// A value has the size of one shared_ptr, which leaves no room for a separate flag or a cached
// text.
static_assert(sizeof(PolymorphicValue) == sizeof(std::shared_ptr<const PolymorphicValue::Content>));

TEST(PolymorphicValueTest, EmptyValueIsUndefinedAndReadsNull)
{
    const PolymorphicValue empty;
    EXPECT_FALSE(empty.isDefined());
    EXPECT_EQ(empty.toString(), "null");
    std::ostringstream out;
    out << empty;
    EXPECT_EQ(out.str(), "null");

    const char* nullText = nullptr;
    // Three kinds of null lead to the same undefined value: a null character pointer, the literal
    // nullptr and an empty shared_ptr. The first matters most, since building a std::string from a
    // null pointer is not allowed.
    EXPECT_FALSE(PolymorphicValue(nullText).isDefined());
    EXPECT_FALSE(PolymorphicValue(nullptr).isDefined());
    EXPECT_FALSE(PolymorphicValue(std::shared_ptr<const PolymorphicValue::Content>()).isDefined());

    // A content whose text is "null" prints like an empty value; isDefined tells them apart.
    const PolymorphicValue nullText2 = "null";
    EXPECT_TRUE(nullText2.isDefined());
    EXPECT_EQ(nullText2.toString(), "null");
}

// Each row builds its value by implicit conversion, so the static type of the initializer decides
// the text: 'x' stays a letter, while a signed char of -5 and an unsigned char of 200 come out as
// numbers.
TEST(PolymorphicValueTest, TextForms)
{
    // Exactly three characters and no terminator, so the array's size has to bound the read;
    // treating it as a C string would run past its end.
    const char unterminated[3] = {'a', 'b', 'c'};
    // Two letters followed by six NULs: the text must end at the first NUL and have length 2, not
    // 8.
    const char padded[8] = "ab";
    char mutableText[] = "mutable";
    struct Case {
        const char* what;
        PolymorphicValue value;
        // A std::string rather than a C string, so that the row with an embedded NUL compares all
        // three characters instead of stopping after the "a".
        std::string text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // clang-format off
    const Case cases[] = {
        {"true",                 true,                                            "true"},
        {"false",                false,                                           "false"},
        {"negative int",         -42,                                             "-42"},
        {"short",                static_cast<short>(-7),                          "-7"},
        {"smallest int64",       std::numeric_limits<std::int64_t>::min(),        "-9223372036854775808"},
        {"largest uint64",       std::numeric_limits<std::uint64_t>::max(),       "18446744073709551615"},
        {"char",                 'x',                                             "x"},
        {"signed char",          static_cast<signed char>(-5),                    "-5"},
        {"unsigned char",        static_cast<unsigned char>(200),                 "200"},
        {"0.1",                  0.1,                                             "0.1"},
        {"a third",              1.0 / 3,                                         "0.3333333333333333"},
        {"more than 6 digits",   123456789.0,                                     "123456789"},
        {"1e100",                1e100,                                           "1e+100"},
        {"denormal",             5e-324,                                          "5e-324"},
        {"negative zero",        -0.0,                                            "-0"},
        {"infinity",             inf,                                             "inf"},
        {"minus infinity",       -inf,                                            "-inf"},
        {"nan",                  std::numeric_limits<double>::quiet_NaN(),        "nan"},
        {"float 0.1",            0.1f,                                            "0.1"},
        {"long double",          2.5L,                                            "2.5"},
        {"std::string",          "a b"s,                                          "a b"},
        {"embedded NUL",         "a\0b"s,                                         "a\0b"s},
        {"string literal",       "literal",                                       "literal"},
        {"char*",                static_cast<char*>(mutableText),                 "mutable"},
        {"string_view",          std::string_view("viewed text").substr(0, 6),    "viewed"},
        {"unterminated array",   unterminated,                                    "abc"},
        {"array ends at NUL",    padded,                                          "ab"},
        {"own operator<<",       Point{1, -2},                                    "(1, -2)"},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_TRUE(c.value.isDefined()) << c.what;
        EXPECT_EQ(c.value.toString(), c.text) << c.what;
    }
}

// Takes random bit patterns instead of chosen numbers, so that signs, exponents and mantissas of
// all sorts occur. The text has to carry enough digits for strtod or strtof to return exactly the
// number it was made from.
TEST(PolymorphicValueTest, FloatingPointTextReadsBackToTheSameNumber)
{
    // A fixed seed makes the standard generator yield the same 2000 words in each run, so a
    // failure can be repeated.
    std::mt19937_64 bits(20240501);
    for (int i = 0; i < 2000; ++i) {
        const std::uint64_t word = bits();
        double d;
        // memcpy carries the bits over unchanged; a cast would convert the integer's value
        // instead.
        std::memcpy(&d, &word, sizeof d);
        // NaN compares unequal to everything, itself included, so the check below could not hold
        // for it.
        if (std::isnan(d))
            continue;
        const std::string text = PolymorphicValue(d).toString();
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), d) << text;

        // The float is made from the upper 32 bits of the same word.
        const auto half = static_cast<std::uint32_t>(word >> 32);
        float f;
        std::memcpy(&f, &half, sizeof f);
        if (std::isnan(f))
            continue;
        const std::string floatText = PolymorphicValue(f).toString();
        // Read with strtof, not strtod: a short text such as "0.1" names one number as a float and
        // a slightly different one as a double.
        EXPECT_EQ(std::strtof(floatText.c_str(), nullptr), f) << floatText;
    }
}

// A global locale that groups digits by thousands must not reach the text of numbers.
class GroupingPunct : public std::numpunct<char> {
protected:
    char do_thousands_sep() const override { return ','; }
    // The one byte has the numeric value 3, a group size, and is not the digit '3'. Under this
    // facet a plain stream would write 1234567 as "1,234,567".
    std::string do_grouping() const override { return "\3"; }
    char do_decimal_point() const override { return ';'; }
};

TEST(PolymorphicValueTest, NumberTextIgnoresTheGlobalLocale)
{
    // The new locale takes over the facet and deletes it with its last user, so there is no delete
    // here. The call returns the locale that was in force, which is needed for putting it back.
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new GroupingPunct));
    const std::string integer = PolymorphicValue(1234567).toString();
    const std::string floating = PolymorphicValue(1234567.25).toString();
    // Restored after both texts are made and before they are checked, so that failure messages and
    // later tests do not run under the grouping locale.
    std::locale::global(previous);
    EXPECT_EQ(integer, "1234567");
    EXPECT_EQ(floating, "1234567.25");
}

TEST(PolymorphicValueTest, GetGivesTheHeldValueOnlyForItsExactType)
{
    const PolymorphicValue number = 42;
    // An ASSERT, because the next line dereferences the pointer; a null must end the test here.
    ASSERT_NE(number.get<int>(), nullptr);
    EXPECT_EQ(*number.get<int>(), 42);
    // A const on the requested type makes no difference: both calls give the same address.
    EXPECT_EQ(number.get<const int>(), number.get<int>());
    // No conversion takes place, even where the number would fit: an int is found as int and not
    // as long or unsigned.
    EXPECT_EQ(number.get<long>(), nullptr);
    EXPECT_EQ(number.get<unsigned>(), nullptr);

    const PolymorphicValue text = "abc";
    ASSERT_NE(text.get<std::string>(), nullptr);
    EXPECT_EQ(*text.get<std::string>(), "abc");
    // The literal is held as a std::string, so asking for the type it was written as finds
    // nothing.
    EXPECT_EQ(text.get<const char*>(), nullptr);
    EXPECT_EQ(text.get<std::string_view>(), nullptr);

    EXPECT_EQ(PolymorphicValue().get<int>(), nullptr);
    EXPECT_EQ(PolymorphicValue(std::make_shared<RecordingContent>(true)).get<int>(), nullptr);

    const PolymorphicValue copy = number;  // shares the one held int
    EXPECT_EQ(copy.get<int>(), number.get<int>());
}

// Equality is decided by the left operand's content and need not be symmetric: yes == five is true
// because the recorder says so, while five == yes is false. An undefined left operand equals
// nothing, not even itself.
TEST(PolymorphicValueTest, ComparisonsFollowTheLeftOperand)
{
    // The test keeps its own shared_ptr to each recorder, so it can read and clear the lists after
    // the values have taken the content.
    const auto yesContent = std::make_shared<RecordingContent>(true);
    const auto noContent = std::make_shared<RecordingContent>(false);
    const PolymorphicValue empty, otherEmpty;
    const PolymorphicValue yes(yesContent), yesCopy = yes, no(noContent);
    // fiveCopy shares the content of five, while fiveAgain holds an equal int of its own; both
    // must compare equal to five.
    const PolymorphicValue five = 5, fiveCopy = five, fiveAgain = 5, six = 6, longFive = 5L;
    const PolymorphicValue fiveText = "5";
    // A copy shares the very same content and still has to compare unequal, which rules out a
    // shortcut that takes one shared address for equality.
    const PolymorphicValue nan = std::numeric_limits<double>::quiet_NaN(), nanCopy = nan;

    // What the recording contents must have been asked about, for each of the three calls.
    enum class Seen { Nothing, Empty, Itself, Right };
    struct Case {
        const char* what;
        // References, so that a row can name one object on both sides, as the empty value compared
        // with itself does.
        const PolymorphicValue& a;
        const PolymorphicValue& b;
        bool equal;
        Seen seen;
    };
    // clang-format off
    const Case cases[] = {
        {"two empty values",                 empty,    otherEmpty, false, Seen::Nothing},
        {"an empty value and itself",        empty,    empty,      false, Seen::Nothing},
        {"empty left, defined right",        empty,    yes,        false, Seen::Nothing},
        {"defined left, empty right (yes)",  yes,      empty,      true,  Seen::Empty},
        {"defined left, empty right (no)",   no,       empty,      false, Seen::Empty},
        {"a copy of itself",                 yes,      yesCopy,    true,  Seen::Itself},
        {"custom left, typed right",         yes,      five,       true,  Seen::Right},
        {"typed left, custom right",         five,     yes,        false, Seen::Nothing},
        {"typed left, empty right",          five,     empty,      false, Seen::Nothing},
        {"typed, a copy of itself",          five,     fiveCopy,   true,  Seen::Nothing},
        {"equal values made apart",          five,     fiveAgain,  true,  Seen::Nothing},
        {"different values",                 five,     six,        false, Seen::Nothing},
        {"int and long",                     five,     longFive,   false, Seen::Nothing},
        {"int and its text",                 five,     fiveText,   false, Seen::Nothing},
        {"NaN and a copy: == of the values", nan,      nanCopy,    false, Seen::Nothing},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The rows share both recorders, so questions left over from the row before would be
        // counted again.
        yesContent->seen.clear();
        noContent->seen.clear();
        // Three calls follow, ==, != and equals(), and each puts one question to the left content.
        EXPECT_EQ(c.a == c.b, c.equal) << c.what;
        EXPECT_EQ(c.a != c.b, !c.equal) << c.what;
        EXPECT_EQ(c.a.equals(c.b), c.equal) << c.what;

        // Both lists are joined, so a question that reached the wrong recorder shows up as well.
        std::vector<const PolymorphicValue::Content*> seen = yesContent->seen;
        seen.insert(seen.end(), noContent->seen.begin(), noContent->seen.end());
        if (c.seen == Seen::Nothing) {
            EXPECT_TRUE(seen.empty()) << c.what;
            continue;
        }
        // For a copy of itself the right operand shares yesContent, so the recorder must have been
        // asked about its own address; for a typed right operand it is the address of that value's
        // content.
        const PolymorphicValue::Content* expected = c.seen == Seen::Empty ? nullptr
                                                    : c.seen == Seen::Itself
                                                        ? yesContent.get()
                                                        : RecordingContent::of(c.b);
        // Exactly three entries, all alike: a fourth would mean that one of the calls asked twice.
        EXPECT_EQ(seen, std::vector<const PolymorphicValue::Content*>(3, expected)) << c.what;
    }
}

// The width belongs to the text as a whole and is used up by it. "null" in a field of 8 gets four
// fill characters, and the bar written afterwards gets none.
TEST(PolymorphicValueTest, WritesItsTextUnderTheStreamsFieldWidth)
{
    struct Case {
        const char* what;
        PolymorphicValue value;
        std::streamsize width;
        // With no adjustment flag set, a stream pads on the left, as if right adjustment had been
        // chosen.
        std::ios::fmtflags adjust;
        char fill;
        std::string written;
    };
    // clang-format off
    const Case cases[] = {
        {"empty value, width 8",      PolymorphicValue(), 8, std::ios::fmtflags(), ' ', "    null|"},
        {"left adjusted, filled",     PolymorphicValue(), 8, std::ios::left,       '*', "null****|"},
        {"text wider than the field", "abcdef",           3, std::ios::fmtflags(), ' ', "abcdef|"},
        {"number, width 5",           42,                 5, std::ios::fmtflags(), '0', "00042|"},
    };
    // clang-format on
    for (const Case& c : cases) {
        std::ostringstream out;
        out.width(c.width);
        // The mask clears the other adjustment bits before the wanted one is set.
        out.setf(c.adjust, std::ios::adjustfield);
        out.fill(c.fill);
        out << c.value << '|';
        EXPECT_EQ(out.str(), c.written) << c.what;
        // The width returns to zero even if the text was wider than the field and needed no
        // padding.
        EXPECT_EQ(out.width(), 0) << c.what;
    }
}

TEST(PolymorphicValueTest, ContentIsDestroyedOnceWhenItsLastSharerGoes)
{
    // Declared before the values, hence destroyed after them, as DyingContent writes to it from
    // its destructor.
    int destroyed = 0;
    // The optional lets the first sharer be ended at a chosen moment, ahead of the others.
    std::optional<PolymorphicValue> original(
        PolymorphicValue(std::make_shared<DyingContent>(destroyed)));
    PolymorphicValue copy = *original;
    PolymorphicValue assigned;
    assigned = copy;

    original.reset();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(copy.toString(), "dying");

    copy = PolymorphicValue();
    EXPECT_EQ(destroyed, 0);
    EXPECT_FALSE(copy.isDefined());
    EXPECT_EQ(copy.toString(), "null");

    // Here the third and last sharer lets go, so the count goes from 0 to 1 during this
    // assignment.
    assigned = PolymorphicValue(7);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(assigned.toString(), "7");
}

TEST(PolymorphicValueTest, HeldValueIsCopiedOnceAtConstructionAndNeverAgain)
{
    CopyCounter::copies = 0;
    {
        const CopyCounter counter;
        // The source is const and has to be copied into the value: this is the one copy allowed.
        PolymorphicValue value = counter;
        EXPECT_EQ(CopyCounter::copies, 1);

        PolymorphicValue copy = value;
        PolymorphicValue assigned;
        assigned = copy;
        // A hundred more values share the held object, so neither copies nor alive may grow.
        std::vector<PolymorphicValue> many(100, value);
        EXPECT_EQ(value.toString(), "cc");
        EXPECT_TRUE(value == assigned);
        EXPECT_EQ(CopyCounter::copies, 1);
        // The two are the local counter and the one instance held by the values.
        EXPECT_EQ(CopyCounter::alive, 2);
    }
    EXPECT_EQ(CopyCounter::alive, 0);
}

TEST(PolymorphicValueTest, SelfAssignmentKeepsTheContentAndCopiesStayIndependent)
{
    PolymorphicValue value = "kept"s;
    // Remembers the address of the held string, since an equal text alone would not reveal a
    // replaced content.
    const std::string* held = value.get<std::string>();
    PolymorphicValue& alias = value;
    value = alias;
    EXPECT_EQ(value.get<std::string>(), held);
    EXPECT_EQ(value.toString(), "kept");

    const PolymorphicValue copy = value;
    // Assigning gives value a different content and does not write into the shared one, so copy
    // still reads the old string at the old address.
    value = 3;
    EXPECT_EQ(copy.toString(), "kept");
    EXPECT_EQ(copy.get<std::string>(), held);
    EXPECT_EQ(value.toString(), "3");
}

TEST(PolymorphicValueTest, ExceptionsFromContentPassThroughUnchanged)
{
    struct Throwing : PolymorphicValue::Content {
        std::string toString() const override { throw std::runtime_error("no text"); }
        bool equals(const PolymorphicValue&) const override
        {
            throw std::runtime_error("no answer");
        }
    };
    const PolymorphicValue value(std::make_shared<Throwing>());
    std::ostringstream out;
    // The inner catch checks the message and rethrows, and the outer macro then checks the type;
    // the macro alone could not see the message.
    EXPECT_THROW(
        {
            try {
                out << value;
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "no text");
                throw;
            }
        },
        std::runtime_error);
    // The text is made before anything is written, so a failure leaves no partial output.
    EXPECT_EQ(out.str(), "");
    // The left content is asked even if the right operand is empty, which is why this comparison
    // throws.
    EXPECT_THROW((void)(value == PolymorphicValue()), std::runtime_error);
    EXPECT_TRUE(value.isDefined());
}

TEST(PolymorphicValueTest, TextThatCannotBeMadeInFullThrowsInsteadOfComingShort)
{
    // Construction succeeds because nothing is printed yet; the failure belongs to making the
    // text.
    const PolymorphicValue value = CutShort{};
    EXPECT_THROW((void)value.toString(), std::bad_alloc);
    std::ostringstream out;
    out << "before ";
    EXPECT_THROW(out << value, std::bad_alloc);
    // The bad state arises in the stream that builds the text and must not spread: the target
    // keeps its earlier output and stays good.
    EXPECT_EQ(out.str(), "before ");
    EXPECT_TRUE(out.good());
    EXPECT_TRUE(value.isDefined());
    EXPECT_NE(value.get<CutShort>(), nullptr);
}

}  // namespace
