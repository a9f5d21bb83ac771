// PolymorphicValue.cpp - the value's operations and the locale-free text of numbers

#include <orv/PolymorphicValue.h>

#include <charconv>
#include <stdexcept>
#include <system_error>

namespace orv {

PolymorphicValue::Content::~Content() = default;

bool PolymorphicValue::equals(const PolymorphicValue& other) const
{
    return content != nullptr && content->equals(other);
}

const std::string PolymorphicValue::toString() const
{
    return content != nullptr ? content->toString() : std::string("null");
}

namespace detail {

namespace {

// Large enough for the shortest round-trip text of any long double (at most 21 significant
// digits, a sign, a point and a five-digit exponent) and for any 64-bit integer.
constexpr std::size_t kTextCapacity = 64;

template <class Number>
std::string numberText(Number value)
{
    char buffer[kTextCapacity];
    // Without a format argument, std::to_chars writes the shortest text that std::from_chars
    // reads back to the same value, and it never looks at a locale.
    const std::to_chars_result result = std::to_chars(buffer, buffer + kTextCapacity, value);
    if (result.ec != std::errc())
        throw std::length_error("PolymorphicValue: number text does not fit its buffer");
    return std::string(buffer, result.ptr);
}

}  // namespace

std::string integerText(long long value)
{
    return numberText(value);
}

std::string integerText(unsigned long long value)
{
    return numberText(value);
}

std::string floatingText(float value)
{
    return numberText(value);
}

std::string floatingText(double value)
{
    return numberText(value);
}

std::string floatingText(long double value)
{
    return numberText(value);
}

}  // namespace detail

}  // namespace orv
