// md5sum_check.cpp - the checksum-list parser of orv-md5sum -c on arbitrary lines
//
// Every line of the input is parsed. Nothing may be read outside the line (AddressSanitizer
// watches), an entry's digest is 32 lower-case hexadecimal digits and its name is not empty,
// and an entry written back in either of the tool's output forms (escaped when the name holds
// a backslash, a line feed or a carriage return) parses to the same entry.

#include "ChecksumLine.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using orv::md5sum::ChecksumEntry;
using orv::md5sum::LineKind;
using orv::md5sum::parseChecksumLine;

[[noreturn]] void mismatch(const char* what, std::string_view line)
{
    std::fprintf(stderr, "md5sum_check: %s (line of %zu bytes)\n", what, line.size());
    std::abort();
}

// The name as the tool writes it, and whether the line needs the leading backslash.
std::string escapedName(const std::string& name, bool& escaped)
{
    std::string out;
    escaped = false;
    for (char c : name) {
        if (c == '\\' || c == '\n' || c == '\r') {
            escaped = true;
            out += '\\';
            out += c == '\\' ? '\\' : c == '\n' ? 'n' : 'r';
        } else {
            out += c;
        }
    }
    return out;
}

void checkRoundTrip(const ChecksumEntry& entry, std::string_view original)
{
    bool escaped = false;
    const std::string name = escapedName(entry.name, escaped);
    const std::string prefix = escaped ? "\\" : "";
    const std::string forms[] = {prefix + entry.hex + "  " + name, prefix + entry.hex + " *" + name,
                                 prefix + "MD5 (" + name + ") = " + entry.hex};
    for (const std::string& line : forms) {
        ChecksumEntry again;
        if (parseChecksumLine(line, again) != LineKind::Entry)
            mismatch("an entry written back does not parse", original);
        if (again.hex != entry.hex || again.name != entry.name)
            mismatch("an entry written back parses to another entry", original);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    while (start <= input.size()) {
        std::size_t end = input.find('\n', start);
        if (end == std::string_view::npos)
            end = input.size();
        // A copy of exactly the line's bytes, so that a read past its end is caught.
        const std::string copy(input.substr(start, end - start));
        const std::string_view line(copy);
        ChecksumEntry entry;
        if (parseChecksumLine(line, entry) == LineKind::Entry) {
            if (entry.hex.size() != 32 ||
                entry.hex.find_first_not_of("0123456789abcdef") != std::string::npos)
                mismatch("an entry's digest is not 32 lower-case hexadecimal digits", line);
            if (entry.name.empty())
                mismatch("an entry has an empty name", line);
            checkRoundTrip(entry, line);
        }
        start = end + 1;
    }
    return 0;
}
