// TypeInfo.cpp - a copyable, named and ordered run-time type identity

#include <orv/TypeInfo.h>

namespace orv {

// Rests all six comparison operators on == and before(), which test both pointers for null before
// dereferencing them, so an undefined operand makes either one false.
const char* TypeInfo::name() const noexcept
{
    return info ? info->name() : "<undefined>";
}

bool TypeInfo::before(const TypeInfo& other) const noexcept
{
    return info && other.info && info->before(*other.info);
}

bool operator==(const TypeInfo& a, const TypeInfo& b) noexcept
{
    return a.info && b.info && *a.info == *b.info;
}

bool operator!=(const TypeInfo& a, const TypeInfo& b) noexcept
{
    return !(a == b);
}

bool operator<(const TypeInfo& a, const TypeInfo& b) noexcept
{
    return a.before(b);
}

bool operator>(const TypeInfo& a, const TypeInfo& b) noexcept
{
    return b.before(a);
}

// With an undefined operand a > b is false, so this returns true: two undefined values are <= each
// other yet not ==.
bool operator<=(const TypeInfo& a, const TypeInfo& b) noexcept
{
    return !(a > b);
}

bool operator>=(const TypeInfo& a, const TypeInfo& b) noexcept
{
    return !(a < b);
}

}  // namespace orv
