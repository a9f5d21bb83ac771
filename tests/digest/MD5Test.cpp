/*
 * Tests orv::MD5 both as a one-shot hash of a string and as an incremental one fed through
 * update(). Digests are checked against published vectors, fixed values and, where the build has
 * it, OpenSSL; hashing whole and in pieces must agree. Helpers hash a string at once, feed it in
 * pieces or make repeatable random input. An object fed by update() shows its digest only after
 * finalize(), whereas one constructed from a string is finalized already.
 */
#include <orv/MD5.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <ios>
#include <limits>
#include <locale>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#if defined(ORV_TEST_OPENSSL)
#include <openssl/evp.h>
#endif

namespace {

static_assert(std::is_nothrow_default_constructible_v<orv::MD5>);
static_assert(std::is_nothrow_copy_constructible_v<orv::MD5>);
static_assert(std::is_nothrow_copy_assignable_v<orv::MD5>);
// The string constructor has to stay explicit, so a string passed by mistake does not silently
// turn into a hash.
static_assert(!std::is_convertible_v<std::string, orv::MD5>);
// Returning the object itself is what allows `md5.finalize().hexdigest()` throughout these tests.
static_assert(std::is_same_v<decltype(std::declval<orv::MD5&>().finalize()), orv::MD5&>);

std::string hexOf(const std::string& message)
{
    return orv::MD5(message).hexdigest();
}

// Feeds `message` in pieces of `pieceSize` bytes, with an empty update between every two.
std::string hexInPieces(const std::string& message, std::size_t pieceSize)
{
    orv::MD5 md5;
    // pieceSize must be at least 1, or the loop would never advance. An empty message skips the
    // loop and is finalized without any update.
    for (std::size_t at = 0; at < message.size(); at += pieceSize) {
        // The last piece is cut to what is left: 1000 bytes in pieces of 130 make seven full
        // pieces and one of 90.
        const std::size_t n = std::min(pieceSize, message.size() - at);
        md5.update(message.data() + at, static_cast<std::uint32_t>(n));
        // The cast chooses the char form; a bare nullptr would fit the unsigned char form equally
        // well.
        md5.update(static_cast<const char*>(nullptr), 0);
    }
    return md5.finalize().hexdigest();
}

// The generator comes in by reference, so successive calls continue one sequence. std::mt19937
// gives the same numbers for the same seed everywhere, which makes a failing message repeatable.
std::string randomBytes(std::mt19937& random, std::size_t size)
{
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xff);
    return bytes;
}

struct DigestCase {
    // A view made from a literal ends at its first zero character, so messages with embedded zeros
    // are tested separately below.
    std::string_view input;
    std::string_view hex;
};

class MD5Vectors : public ::testing::TestWithParam<DigestCase> {};

TEST_P(MD5Vectors, StringConstructorGivesTheReferenceDigest)
{
    const std::string input(GetParam().input);
    EXPECT_EQ(orv::MD5(input).hexdigest(), GetParam().hex);
}

// RFC 1321, appendix A.5.
INSTANTIATE_TEST_SUITE_P(
    Rfc1321, MD5Vectors,
    ::testing::Values(DigestCase{"", "d41d8cd98f00b204e9800998ecf8427e"},
                      DigestCase{"a", "0cc175b9c0f1b6a831c399e269772661"},
                      DigestCase{"abc", "900150983cd24fb0d6963f7d28e17f72"},
                      DigestCase{"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
                      DigestCase{"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
                      DigestCase{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                                 "d174ab98d277d9f5a5611c2c9f419d9f"},
                      DigestCase{
                          "1234567890123456789012345678901234567890123456789012345678901234567890"
                          "1234567890",
                          "57edf4a22be3c955ac49da2e2107b67a"}));

TEST(MD5Test, EmptyMessageWithoutAnyUpdate)
{
    orv::MD5 md5;
    EXPECT_EQ(md5.finalize().hexdigest(), "d41d8cd98f00b204e9800998ecf8427e");
}

// With 55 bytes the pad and the length share the last block; from 56 to 63 they need one more.
TEST(MD5Test, LengthsAroundTheBlockBoundaries)
{
    const struct {
        // The padding takes at least one byte and the length eight: 55 + 1 + 8 = 64 fits one
        // block, 56 + 1 + 8 = 65 does not. 119 and 120 are the same pair one block later, and 64
        // leaves nothing over, so its padding fills a block of its own.
        std::size_t length;
        const char* hex;
    } cases[] = {
        {55, "ef1772b6dff9a122358552954ad0df65"},  {56, "3b0c8ac703f828b04c6c197006d17218"},
        {63, "b06521f39153d618550606be297466d5"},  {64, "014842d480b571495a4a0363793f7367"},
        {65, "c743a45e0d2e6a95cb859adae0248435"},  {119, "8a7bd0732ed6a28ce75f6dabc90e1613"},
        {120, "5f61c0ccad4cac44c75ff505e1f1e537"},
    };
    for (const auto& c : cases) {
        const std::string message(c.length, 'a');
        EXPECT_EQ(hexOf(message), c.hex) << c.length << " bytes at once";
        EXPECT_EQ(hexInPieces(message, 1), c.hex) << c.length << " bytes one by one";
    }
}

TEST(MD5Test, AnyPiecesGiveTheDigestOfTheWhole)
{
    std::mt19937 random(20240601);
    const std::string message = randomBytes(random, 1000);
    const std::string whole = hexOf(message);

    // Sizes up to 130 cover pieces shorter than a 64-byte block, exactly one block, and longer
    // than two, starting at many different offsets within a block.
    for (std::size_t pieceSize = 1; pieceSize <= 130; ++pieceSize)
        EXPECT_EQ(hexInPieces(message, pieceSize), whole) << "pieces of " << pieceSize;

    // Zero is a possible size: such a round of the inner loop feeds nothing and leaves `at` where
    // it was. The distribution's results may differ between standard libraries, so the exact
    // splits are not fixed by the seed.
    std::uniform_int_distribution<std::size_t> pieceSize(0, 200);
    for (int round = 0; round < 200; ++round) {
        orv::MD5 md5;
        for (std::size_t at = 0; at < message.size();) {
            const std::size_t n = std::min(pieceSize(random), message.size() - at);
            md5.update(reinterpret_cast<const unsigned char*>(message.data()) + at,
                       static_cast<std::uint32_t>(n));
            at += n;
        }
        ASSERT_EQ(md5.finalize().hexdigest(), whole) << "round " << round;
    }
}

TEST(MD5Test, NullPointerWithLengthZeroChangesNothing)
{
    // Empty updates come before the first byte and between the others, through both pointer types
    // and the string form; what remains is "abc".
    orv::MD5 md5;
    md5.update(static_cast<const unsigned char*>(nullptr), 0);
    md5.update("ab", 2);
    md5.update(static_cast<const char*>(nullptr), 0);
    md5.update(std::string());
    md5.update("c", 1);
    EXPECT_EQ(md5.finalize().hexdigest(), "900150983cd24fb0d6963f7d28e17f72");
}

// Every length type a caller is likely to hold picks a form and feeds the same bytes; an
// int literal is not ambiguous between the 32-bit and the wide form.
TEST(MD5Test, EveryLengthTypeFeedsTheSameBytes)
{
    const std::string text = "abc";
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    orv::MD5 literal, narrow, wide, wideChars, longLong, signedInt, signedLong, difference,
        streamSize;
    literal.update(text.data(), 3);
    narrow.update(bytes, std::uint32_t{3});
    wide.update(bytes, text.size());
    wideChars.update(text.data(), std::size_t{3});
    // unsigned long long can be a type distinct from std::size_t even where both have 64 bits, so
    // it needs a call of its own.
    longLong.update(bytes, 3ULL);
    const int count = 3;
    signedInt.update(bytes, count);
    signedLong.update(text.data(), 3L);
    difference.update(bytes, std::ptrdiff_t{3});
    streamSize.update(text.data(), std::streamsize{3});
    for (orv::MD5* md5 : {&literal, &narrow, &wide, &wideChars, &longLong, &signedInt, &signedLong,
                          &difference, &streamSize})
        EXPECT_EQ(md5->finalize().hexdigest(), "900150983cd24fb0d6963f7d28e17f72");
}

// A negative signed length is refused before anything is read, whatever its width; the
// object goes on as if the call had not been made.
TEST(MD5Test, NegativeSignedLengthIsRefused)
{
    const std::string text = "abc";
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    orv::MD5 md5;
    md5.update(bytes, 1);
    // Taken as an unsigned 32-bit length, -1 would mean 4294967295 bytes.
    EXPECT_THROW(md5.update(bytes, -1), std::invalid_argument);
    EXPECT_THROW(md5.update(text.data(), std::ptrdiff_t{-1}), std::invalid_argument);
    // The most negative value has no positive counterpart, and the pointer is null, so the refusal
    // must depend on the sign alone.
    EXPECT_THROW(
        md5.update(static_cast<const char*>(nullptr), std::numeric_limits<std::streamsize>::min()),
        std::invalid_argument);
    // The one byte fed before the refused calls still counts: "a" and now "bc" give the digest of
    // "abc".
    md5.update(bytes + 1, std::ptrdiff_t{2});
    EXPECT_EQ(md5.finalize().hexdigest(), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(MD5Test, ZeroCharactersAreHashedToo)
{
    // The explicit length keeps all three bytes; without it the string would end at the zero and
    // hold only "a".
    const std::string embedded("a\0b", 3);
    EXPECT_EQ(hexOf(embedded), "70350f6027bce3713f6b76473084309b");
    EXPECT_EQ(hexOf(std::string(1, '\0')), "93b885adfe0da089cdf634904fd59f71");

    orv::MD5 fed;
    fed.update(embedded);
    EXPECT_EQ(fed.finalize().hexdigest(), "70350f6027bce3713f6b76473084309b");
}

TEST(MD5Test, HexdigestBeforeFinalizeIsEmptyAndDoesNotFinalize)
{
    orv::MD5 md5;
    md5.update("ab", 2);
    EXPECT_EQ(md5.hexdigest(), "");
    // Before finalize() the raw digest reads as sixteen zero bytes. The extra parentheses keep the
    // comma of the template arguments from splitting the macro's arguments.
    EXPECT_EQ(md5.digest(), (std::array<unsigned char, 16>{}));
    md5.update("c", 1);  // still accumulating
    EXPECT_EQ(md5.finalize().hexdigest(), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(MD5Test, FinalizedObjectKeepsItsDigest)
{
    orv::MD5 md5("abc");
    EXPECT_EQ(&md5.finalize(), &md5);  // a second finalize returns the same object
    // Updates after finalizing are ignored without an error; hashing another message takes a fresh
    // object.
    md5.update("more bytes", 10);
    md5.update(std::string(100, 'x'));
    EXPECT_EQ(md5.finalize().hexdigest(), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(MD5Test, CopiesGoOnIndependently)
{
    orv::MD5 source;
    // Eight bytes do not fill a block, so a copy has to carry the pending input along with the
    // rest of the state.
    source.update("message ", 8);
    orv::MD5 copy(source);
    orv::MD5 assigned;
    // The assignment must discard this input completely, or the digest of `assigned` would differ
    // at the end.
    assigned.update("unrelated", 9);
    assigned = source;

    copy.update("digest", 6);
    assigned.update("digest", 6);
    EXPECT_EQ(source.hexdigest(), "");  // feeding the copies left the source alone
    source.update("digest", 6);

    EXPECT_EQ(source.finalize().hexdigest(), "f96b697d7cb7938d525a2f31aaf161d0");
    EXPECT_EQ(copy.finalize().hexdigest(), "f96b697d7cb7938d525a2f31aaf161d0");
    EXPECT_EQ(assigned.finalize().hexdigest(), "f96b697d7cb7938d525a2f31aaf161d0");

    const orv::MD5 finalizedCopy(source);  // a copy of a finalized object is finalized
    EXPECT_EQ(finalizedCopy.hexdigest(), "f96b697d7cb7938d525a2f31aaf161d0");
}

TEST(MD5Test, DigestGivesTheRawBytesFirstByteFirst)
{
    // The same order as the hex text: the first byte, 0xd4, gives the first two digits, "d4".
    const std::array<unsigned char, 16> expected = {0xd4, 0x1d, 0x8c, 0xd9, 0x8f, 0x00, 0xb2, 0x04,
                                                    0xe9, 0x80, 0x09, 0x98, 0xec, 0xf8, 0x42, 0x7e};
    EXPECT_EQ(orv::MD5(std::string()).digest(), expected);
}

// A locale whose numbers are grouped in ones: a stream under it writes the byte 0xab as "a,b".
struct GroupingInOnes : std::numpunct<char> {
    char do_thousands_sep() const override { return ','; }
    // Each character is a group size by its numeric value, and the last one repeats, so "\1" puts
    // a separator after every digit.
    std::string do_grouping() const override { return "\1"; }
};

TEST(MD5Test, HexdigestIgnoresTheGlobalLocale)
{
    // The locale takes ownership of the facet and deletes it when the last locale using it goes.
    const std::locale grouping(std::locale::classic(), new GroupingInOnes);
    std::ostringstream probe;
    probe.imbue(grouping);
    probe << std::hex << 0xab;
    ASSERT_EQ(probe.str(), "a,b");  // the locale does what the test needs

    // The global locale belongs to the whole process, and new streams start with it. It is put
    // back before the check so that later tests are unaffected.
    const std::locale previous = std::locale::global(grouping);
    const std::string hex = hexOf("message digest");
    std::locale::global(previous);
    EXPECT_EQ(hex, "f96b697d7cb7938d525a2f31aaf161d0");
}

#if defined(ORV_TEST_OPENSSL)
std::string evpHexOf(const std::string& message)
{
    unsigned char bytes[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // EVP_Digest returns 1 on success. The text returned on failure cannot equal a hex digest, so
    // a failing call shows up as a mismatch in the caller.
    if (EVP_Digest(message.data(), message.size(), bytes, &length, EVP_md5(), nullptr) != 1 ||
        length != 16)
        return "EVP_Digest failed";
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: 0xd4 becomes 'd' and then '4'.
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 0xf];
    }
    return hex;
}
#endif

TEST(MD5Test, AgreesWithOpenSslOnRandomMessagesInRandomPieces)
{
#if defined(ORV_TEST_OPENSSL)
    std::mt19937 random(1321);
    std::uniform_int_distribution<std::size_t> shortLength(0, 200);
    std::uniform_int_distribution<std::size_t> longLength(0, 5000);
    for (int i = 0; i < 3000; ++i) {
        // Even rounds stay within 200 bytes, where the block boundaries weigh most; odd rounds go
        // up to 5000 and run through many blocks.
        const std::size_t size = i % 2 == 0 ? shortLength(random) : longLength(random);
        const std::string message = randomBytes(random, size);
        // A piece can be anything from empty to the whole message. For an empty message the loop
        // below does not run, and finalize() works on no input.
        std::uniform_int_distribution<std::size_t> pieceSize(0, std::max<std::size_t>(size, 1));
        orv::MD5 md5;
        for (std::size_t at = 0; at < size;) {
            const std::size_t n = std::min(pieceSize(random), size - at);
            md5.update(message.data() + at, static_cast<std::uint32_t>(n));
            at += n;
        }
        ASSERT_EQ(md5.finalize().hexdigest(), evpHexOf(message)) << "message " << i;
    }
#else
    GTEST_SKIP() << "CMake did not find OpenSSL's libcrypto; no comparison with it";
#endif
}

}  // namespace
