// values_print.cpp - property lists with arbitrary names and values, printed and compared
//
// The input is a program: each step adds a property (a name of any bytes, and a value that is
// empty, text, an integer, a floating-point number or a bool) or removes one. Beside the list
// the target keeps the lines it expects, ordered by unsigned bytes of the names, and compares
// them with what print() writes at an indent taken from the input. A negative indent must
// throw std::length_error for a non-empty list and write nothing. A copy prints the same.

#include <orv/PolymorphicValue.h>
#include <orv/PropertyList.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace {

[[noreturn]] void mismatch(const std::string& what)
{
    std::fprintf(stderr, "values_print: %s\n", what.c_str());
    std::abort();
}

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : bytes(data), length(size) {}
    bool done() const { return position >= length; }
    std::uint8_t byte() { return position < length ? bytes[position++] : 0; }
    std::string text()
    {
        const std::size_t wanted = byte() % 24u;
        const std::size_t count = std::min(wanted, length - std::min(position, length));
        std::string result(reinterpret_cast<const char*>(bytes + position), count);
        position += count;
        return result;
    }
    template <class T>
    T raw()
    {
        unsigned char buffer[sizeof(T)] = {};
        for (unsigned char& b : buffer)
            b = byte();
        T value;
        std::memcpy(&value, buffer, sizeof(T));
        return value;
    }

private:
    const std::uint8_t* bytes;
    std::size_t length;
    std::size_t position = 0;
};

// Names ordered as unsigned bytes, the shorter of two where one is a prefix of the other first.
struct ByteOrder {
    bool operator()(const std::string& a, const std::string& b) const
    {
        return std::lexicographical_compare(
            a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
                return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
            });
    }
};

// A floating-point text must read back to the very number (any NaN to a NaN).
void checkFloating(const std::string& text, double value)
{
    if (std::isnan(value)) {
        if (text != "nan" && text != "-nan")
            mismatch("a NaN printed as \"" + text + "\"");
        return;
    }
    double back = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), back);
    const bool whole = result.ec == std::errc() && result.ptr == text.data() + text.size();
    if (!whole || std::memcmp(&back, &value, sizeof value) != 0)
        mismatch("\"" + text + "\" does not read back to the number it was made from");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader in(data, size);
    orv::PropertyList list;
    std::map<std::string, std::string, ByteOrder> expected;

    const int indent = static_cast<int>(in.byte() % 12u) - 2;  // -2 to 9
    while (!in.done()) {
        const std::uint8_t op = in.byte();
        std::string name = in.text();
        if (op % 8u == 7u) {
            list.removeProperty(name);
            expected.erase(name);
            if (list.property(name))
                mismatch("a removed property is still there");
            continue;
        }
        orv::PolymorphicValue value;
        std::string textForm;
        switch (op % 8u) {
        case 0:
            textForm = "null";
            break;
        case 1:
        case 2: {
            std::string s = in.text();
            value = orv::PolymorphicValue(s);
            textForm = s;
            break;
        }
        case 3: {
            const auto n = in.raw<std::int64_t>();
            value = orv::PolymorphicValue(n);
            textForm = std::to_string(n);
            break;
        }
        case 4: {
            const auto n = in.raw<std::uint16_t>();
            value = orv::PolymorphicValue(n);
            textForm = std::to_string(n);
            break;
        }
        case 5: {
            const auto x = in.raw<double>();
            value = orv::PolymorphicValue(x);
            textForm = value.toString();
            checkFloating(textForm, x);
            break;
        }
        default: {
            const bool b = (in.byte() & 1u) != 0;
            value = orv::PolymorphicValue(b);
            textForm = b ? "true" : "false";
            break;
        }
        }
        if (value.toString() != textForm)
            mismatch("a value's text is \"" + value.toString() + "\", not \"" + textForm + "\"");
        list.addProperty(name, value);
        expected[name] = textForm;
        const orv::PolymorphicValue* stored = list.property(name);
        if (!stored || stored->toString() != textForm)
            mismatch("a stored property does not show its value");
    }

    std::string lines;
    for (const auto& [name, text] : expected)
        lines += std::string(static_cast<std::size_t>(std::max(indent, 0)), ' ') + name + " = " +
                 text + "\n";

    const orv::PropertyList copy(list);
    const orv::PropertyList* const lists[] = {&list, &copy};
    for (const orv::PropertyList* printed : lists) {
        std::ostringstream out;
        if (indent < 0 && !expected.empty()) {
            try {
                printed->print(out, indent);
            } catch (const std::length_error&) {
                if (!out.str().empty())
                    mismatch("a negative indent wrote before it threw");
                continue;
            }
            mismatch("a negative indent was accepted");
        }
        printed->print(out, indent);
        if (out.str() != lines)
            mismatch("print wrote other lines than expected");
    }
    return 0;
}
