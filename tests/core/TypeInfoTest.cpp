/*
 * Checks orv::TypeInfo, a value converted from a std::type_info or built with no type at all,
 * against what the typeid records themselves answer. compare() runs all six operators on one pair
 * and returns them as a single struct, so the table test can check a whole row at once. The other
 * tests repeat the ordering over more types, then look at dynamic types, names and copying. An
 * undefined value equals nothing, not even itself, yet <= and >= hold for it.
 */
#include <orv/TypeInfo.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace {

// The implicit conversion asserted here is what lets the tests write `const orv::TypeInfo intType
// = typeid(int)`.
static_assert(std::is_nothrow_default_constructible_v<orv::TypeInfo>);
static_assert(std::is_trivially_copyable_v<orv::TypeInfo>);
static_assert(std::is_convertible_v<const std::type_info&, orv::TypeInfo>);

// The virtual destructor makes Base polymorphic. Without it, typeid on a Base reference would give
// the static type Base and never look at the object.
struct Base {
    virtual ~Base() = default;
};
struct Derived : Base {};

// The six operators on one pair of operands.
struct Comparison {
    // The order matters: compare() and the table rows both fill this struct by position.
    bool eq, ne, lt, gt, le, ge;
    friend bool operator==(const Comparison& a, const Comparison& b)
    {
        return a.eq == b.eq && a.ne == b.ne && a.lt == b.lt && a.gt == b.gt && a.le == b.le &&
               a.ge == b.ge;
    }
    // GoogleTest picks this up to print both sides of a failed row; the flags appear as 0 or 1.
    friend std::ostream& operator<<(std::ostream& out, const Comparison& c)
    {
        return out << "== " << c.eq << ", != " << c.ne << ", < " << c.lt << ", > " << c.gt
                   << ", <= " << c.le << ", >= " << c.ge;
    }
};

Comparison compare(const orv::TypeInfo& a, const orv::TypeInfo& b)
{
    // before() must be the same relation as operator<. A mismatch is reported, but the six results
    // are still returned for the caller to check.
    EXPECT_EQ(a.before(b), a < b);
    const bool less = a < b;
    const bool greater = a > b;
    return {a == b, a != b, less, greater, a <= b, a >= b};
}

TEST(TypeInfoTest, ComparisonTable)
{
    const orv::TypeInfo undefined;
    const orv::TypeInfo intType = typeid(int);
    const orv::TypeInfo doubleType = typeid(double);
    // Whichever of the two records collates first; the platform fixes the order.
    const bool intFirst = typeid(int).before(typeid(double));
    const orv::TypeInfo& first = intFirst ? intType : doubleType;
    const orv::TypeInfo& second = intFirst ? doubleType : intType;

    struct Case {
        const char* what;
        // References, not copies, so that the "with itself" rows really compare one object with
        // itself. The values named in the rows must therefore outlive the table.
        const orv::TypeInfo& a;
        const orv::TypeInfo& b;
        Comparison expected;
    };
    const orv::TypeInfo otherUndefined;
    const orv::TypeInfo intAgain = typeid(int);
    // clang-format off
    const Case cases[] = {
        // what                    a          b               ==     !=     <      >      <=     >=
        {"two undefined values",   undefined, otherUndefined, {false, true,  false, false, true,  true}},
        {"undefined with itself",  undefined, undefined,      {false, true,  false, false, true,  true}},
        {"undefined, defined",     undefined, intType,        {false, true,  false, false, true,  true}},
        {"defined, undefined",     intType,   undefined,      {false, true,  false, false, true,  true}},
        {"same type",              intType,   intAgain,       {true,  false, false, false, true,  true}},
        {"defined with itself",    intType,   intType,        {true,  false, false, false, true,  true}},
        {"first before second",    first,     second,         {false, true,  true,  false, true,  false}},
        {"second after first",     second,    first,          {false, true,  false, true,  false, true}},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(compare(c.a, c.b), c.expected) << c.what;
}

TEST(TypeInfoTest, OrderAgreesWithTheRecordsAmongManyTypes)
{
    // Pointers, because a std::type_info cannot be copied; the records live until the program
    // ends.
    const std::vector<const std::type_info*> records = {&typeid(int),  &typeid(double),
                                                        &typeid(char), &typeid(std::string),
                                                        &typeid(Base), &typeid(Derived)};
    for (const std::type_info* a : records) {
        for (const std::type_info* b : records) {
            const orv::TypeInfo x = *a;
            const orv::TypeInfo y = *b;
            EXPECT_EQ(x < y, a->before(*b));
            EXPECT_EQ(x == y, *a == *b);
            // Neither side is less when the types are the same, so <= holds there as well.
            EXPECT_EQ(x <= y, !(y < x));
            // The listed types are all different, so different pointers here mean different types.
            if (a != b) {
                EXPECT_NE(x < y, y < x) << "exactly one of two distinct types comes first";
            }
        }
    }
}

TEST(TypeInfoTest, DynamicTypeEqualsTheClassRecord)
{
    Derived object;
    // typeid evaluates this reference at run time and finds Derived, although its declared type is
    // Base.
    const Base& base = object;
    EXPECT_EQ(orv::TypeInfo(typeid(base)), orv::TypeInfo(typeid(Derived)));
    EXPECT_NE(orv::TypeInfo(typeid(base)), orv::TypeInfo(typeid(Base)));
}

TEST(TypeInfoTest, NamesTheTypeOrUndefined)
{
    EXPECT_STREQ(orv::TypeInfo().name(), "<undefined>");
    // EXPECT_EQ on two C strings compares the addresses, so name() must hand back the record's own
    // pointer.
    EXPECT_EQ(orv::TypeInfo(typeid(Derived)).name(), typeid(Derived).name());
}

TEST(TypeInfoTest, AssignmentCopiesTheIdentity)
{
    orv::TypeInfo value = typeid(int);
    const orv::TypeInfo copy = value;
    EXPECT_EQ(copy, orv::TypeInfo(typeid(int)));

    const orv::TypeInfo& alias = value;
    value = alias;  // self-assignment is harmless
    EXPECT_EQ(value, copy);

    value = orv::TypeInfo();
    EXPECT_STREQ(value.name(), "<undefined>");
    // EXPECT_NE applies operator!=, which is true for an undefined value even against itself.
    EXPECT_NE(value, value);
    EXPECT_EQ(copy, orv::TypeInfo(typeid(int)));  // the copy went its own way
}

}  // namespace
