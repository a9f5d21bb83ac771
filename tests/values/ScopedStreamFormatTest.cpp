/*
 * Checks a guard that replaces all format flags of a stream while it lives and puts the earlier
 * ones back when it ends. Each test sets known flags, starts one or more guards, and compares the
 * stream's flags, and in some tests its text, before and after they end. Where the moment or order
 * of ending matters, the guards sit in std::optional so that reset() ends them explicitly.
 */
#include <orv/ScopedStreamFormat.h>

#include <gtest/gtest.h>

#include <ios>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>

namespace {

using orv::ScopedStreamFormat;

static_assert(std::is_nothrow_copy_constructible_v<ScopedStreamFormat>);
static_assert(std::is_nothrow_copy_assignable_v<ScopedStreamFormat>);
static_assert(!std::is_default_constructible_v<ScopedStreamFormat>);
static_assert(!std::is_polymorphic_v<ScopedStreamFormat>);

// Differs from a new stream's flags (skipws and dec), so a guard that restored the defaults
// instead of the saved flags would be caught.
const std::ios::fmtflags kBefore = std::ios::dec | std::ios::showpos | std::ios::boolalpha;

TEST(ScopedStreamFormatTest, HexGuardWritesHexThenRestoresEveryFlag)
{
    std::ostringstream out;
    out.flags(kBefore);
    {
        const ScopedStreamFormat guard(out, std::ios::hex);
        EXPECT_EQ(out.flags(), std::ios::hex);  // replaced, not added to
        out << 255 << ' ';
    }
    EXPECT_EQ(out.flags(), kBefore);
    out << 255 << ' ' << true;
    // Under the guard 255 prints as "ff" with no sign or base; afterwards showpos gives "+255" and
    // boolalpha gives "true".
    EXPECT_EQ(out.str(), "ff +255 true");
}

TEST(ScopedStreamFormatTest, ClearsSkippingOfWhiteSpaceOnAnInputStream)
{
    std::istringstream in(" 42 43");
    int value = 0;
    {
        const ScopedStreamFormat guard(in, std::ios::dec);
        EXPECT_FALSE(in >> value);  // the leading space is no longer skipped
    }
    EXPECT_TRUE(in.flags() & std::ios::skipws);
    // The guard restores flags, not the error state: failbit from the failed extraction would make
    // the next one fail too. The space is still unread, and skipws now skips it.
    in.clear();
    EXPECT_TRUE(in >> value);
    EXPECT_EQ(value, 42);
}

TEST(ScopedStreamFormatTest, NestedGuardsInEitherOrderOfEnding)
{
    const std::ios::fmtflags outerSet = std::ios::oct | std::ios::showbase;
    const std::ios::fmtflags innerSet = std::ios::hex | std::ios::uppercase;
    struct Case {
        const char* what;
        bool outerEndsFirst;
        std::ios::fmtflags afterFirstEnd, afterBoth;
    };
    // Each guard saves the flags it finds: outer holds kBefore, inner holds outerSet. Whichever
    // ends last decides the final flags, so ending outer first leaves outerSet on the stream.
    const Case cases[] = {
        {"reverse order of construction", false, outerSet, kBefore},
        {"order of construction", true, kBefore, outerSet},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        out.flags(kBefore);
        std::optional<ScopedStreamFormat> outer(std::in_place, out, outerSet);
        std::optional<ScopedStreamFormat> inner(std::in_place, out, innerSet);
        EXPECT_EQ(out.flags(), innerSet) << c.what;
        (c.outerEndsFirst ? outer : inner).reset();
        EXPECT_EQ(out.flags(), c.afterFirstEnd) << c.what;
        (c.outerEndsFirst ? inner : outer).reset();
        EXPECT_EQ(out.flags(), c.afterBoth) << c.what;
    }
}

TEST(ScopedStreamFormatTest, EveryCopyRestoresTheSameFlags)
{
    std::ostringstream out;
    out.flags(kBefore);
    std::optional<ScopedStreamFormat> guard(std::in_place, out, std::ios::hex);
    std::optional<ScopedStreamFormat> copy(*guard);
    EXPECT_EQ(out.flags(), std::ios::hex);  // copying touches nothing

    // Changed before each reset, so that both restorations are visible; otherwise the second would
    // have nothing to undo.
    out.flags(std::ios::oct);
    guard.reset();
    EXPECT_EQ(out.flags(), kBefore);
    out.flags(std::ios::scientific);
    copy.reset();
    EXPECT_EQ(out.flags(), kBefore);
    out << 8;
    EXPECT_EQ(out.str(), "+8");
}

TEST(ScopedStreamFormatTest, AssignmentTakesOverTheOtherStream)
{
    std::ostringstream first, second;
    first.flags(kBefore);
    second.flags(std::ios::fixed);
    std::optional<ScopedStreamFormat> onFirst(std::in_place, first, std::ios::hex);
    std::optional<ScopedStreamFormat> onSecond(std::in_place, second, std::ios::oct);

    *onFirst = *onSecond;
    EXPECT_EQ(first.flags(), std::ios::hex);  // assignment touches no stream
    EXPECT_EQ(second.flags(), std::ios::oct);

    // Both guards now refer to second and its saved fixed flags, so ending either one restores
    // those.
    onFirst.reset();
    EXPECT_EQ(second.flags(), std::ios::fixed);
    EXPECT_EQ(first.flags(), std::ios::hex);  // no longer guarded by anyone
    second.flags(std::ios::left);
    onSecond.reset();
    EXPECT_EQ(second.flags(), std::ios::fixed);
    EXPECT_EQ(first.flags(), std::ios::hex);
}

TEST(ScopedStreamFormatTest, LeavesWidthPrecisionAndFillAlone)
{
    std::ostringstream out;
    {
        const ScopedStreamFormat guard(out, std::ios::fixed);
        // Nothing is written after this, because inserting a number would reset the width to 0.
        out.width(7);
        out.precision(3);
        out.fill('*');
    }
    EXPECT_EQ(out.width(), 7);
    EXPECT_EQ(out.precision(), 3);
    EXPECT_EQ(out.fill(), '*');
}

TEST(ScopedStreamFormatTest, EmptySetClearsEveryFlagUntilTheEnd)
{
    std::ostringstream out;
    out.flags(kBefore | std::ios::unitbuf);
    {
        const ScopedStreamFormat guard(out, 0);
        EXPECT_EQ(out.flags(), std::ios::fmtflags());
    }
    EXPECT_EQ(out.flags(), kBefore | std::ios::unitbuf);
}

}  // namespace
