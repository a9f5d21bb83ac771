// md5sum_check.cpp - the list format of orv-md5sum on arbitrary lines
//
// Every line of the input goes through one parser, as the lines of a list do in the tool.
// Nothing may be read outside a line (AddressSanitizer watches); an entry's digest is 32
// lower-case hexadecimal digits; an entry written back by the tool's own digest-line writer,
// in each of its forms, is one line that parses to the same entry; and a name quoted for a
// message holds printable characters only (the C locale). The corpus is also replayed through
// orv-md5sum and md5sum
// (.ci/checks/md5sum-corpus.sh), which must agree on it byte for byte.

#include "ListFormat.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using orv::md5sum::LineKind;
using orv::md5sum::ListEntry;
using orv::md5sum::ListParser;

[[noreturn]] void mismatch(const char* what, std::string_view line)
{
    std::fprintf(stderr, "md5sum_check: %s (line of %zu bytes)\n", what, line.size());
    std::abort();
}

void checkQuoted(std::string_view name, std::string_view line)
{
    const std::string quoted = orv::md5sum::quoteName(name);
    if (quoted.empty())
        mismatch("a quoted name is empty", line);
    for (const char c : quoted)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f)
            mismatch("a quoted name holds an unprintable byte", line);
}

void checkRoundTrip(const ListEntry& entry, std::string_view original)
{
    using orv::md5sum::DigestForm;
    // An empty name has no plain form: the line would end at the blank.
    const std::size_t count = entry.name.empty() ? 1 : 3;
    const DigestForm forms[] = {DigestForm::Tagged, DigestForm::Text, DigestForm::Binary};
    for (std::size_t i = 0; i < count; ++i) {
        // The line exactly as the tool writes it, read back without its line feed.
        std::string written;
        orv::md5sum::appendDigestLine(written, entry.hex, entry.name, forms[i]);
        if (written.empty() || written.back() != '\n' || written.find('\n') != written.size() - 1)
            mismatch("a digest line written is not one line", original);
        written.pop_back();
        ListParser fresh;
        ListEntry again;
        if (fresh.parse(written, again) != LineKind::Entry)
            mismatch("an entry written back does not parse", original);
        if (again.hex != entry.hex || again.name != entry.name)
            mismatch("an entry written back parses to another entry", original);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    ListParser parser;
    std::size_t start = 0;
    while (start <= input.size()) {
        std::size_t end = input.find('\n', start);
        if (end == std::string_view::npos)
            end = input.size();
        // A copy of exactly the line's bytes, so that a read past its end is caught.
        const std::string copy(input.substr(start, end - start));
        const std::string_view line(copy);
        checkQuoted(line, line);
        ListEntry entry;
        if (parser.parse(line, entry) == LineKind::Entry) {
            if (entry.hex.size() != 32 ||
                entry.hex.find_first_not_of("0123456789abcdef") != std::string::npos)
                mismatch("an entry's digest is not 32 lower-case hexadecimal digits", line);
            if (entry.name.find('\0') != std::string::npos)
                mismatch("an entry's name holds a NUL", line);
            checkQuoted(entry.name, line);
            checkRoundTrip(entry, line);
        }
        start = end + 1;
    }
    return 0;
}
