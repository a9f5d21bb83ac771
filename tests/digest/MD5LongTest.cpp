#include <orv/MD5.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ios>
#include <string>
#include <sys/mman.h>
#include <vector>

namespace {

// 2^29 bytes are 2^32 bits: past them the bit count carries into its high word.
TEST(MD5LongTest, BitCountCarriesIntoItsHighWord)
{
    std::vector<unsigned char> piece(std::size_t{1} << 20);
    for (std::size_t i = 0; i < piece.size(); ++i)
        piece[i] = static_cast<unsigned char>((i * 31 + 7) & 0xff);

    orv::MD5 md5;
    for (int i = 0; i < 512; ++i)
        md5.update(piece.data(), static_cast<std::uint32_t>(piece.size()));
    md5.update(piece.data(), 1000);
    EXPECT_EQ(md5.finalize().hexdigest(), "c2e953b244c33ec87110f38125943641");
}

// One update() takes at most 2^32 - 1 bytes; a longer string is still hashed whole.
TEST(MD5LongTest, StringOfMoreThanFourGibibytes)
{
    if (sizeof(std::size_t) < 8)
        GTEST_SKIP() << "a string cannot hold 4 GiB here";
    const std::string zeros(static_cast<std::size_t>(std::uint64_t{1} << 32) + 3, '\0');
    EXPECT_EQ(orv::MD5(zeros).hexdigest(), "4ca27e0aa2e7592739ca3de160d1c3a6");
}

// A length past 2^32 is hashed whole, not cut to its low 32 bits (which would hash 3 bytes
// here), whether it is a std::size_t or a signed length such as istream::gcount() returns.
// The pages are anonymous and never written: they read as zeros and take no memory of their
// own.
TEST(MD5LongTest, WideLengthPastFourGibibytesIsHashedWhole)
{
    if (sizeof(std::size_t) < 8)
        GTEST_SKIP() << "no length past 2^32 here";
    const std::size_t length = static_cast<std::size_t>(std::uint64_t{1} << 32) + 3;
    void* pages =
        ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    const auto* bytes = static_cast<const unsigned char*>(pages);
    orv::MD5 unsignedLength, signedLength;
    unsignedLength.update(bytes, length);
    signedLength.update(static_cast<const char*>(pages), static_cast<std::streamsize>(length));
    ::munmap(pages, length);
    for (orv::MD5* md5 : {&unsignedLength, &signedLength})
        EXPECT_EQ(md5->finalize().hexdigest(), "4ca27e0aa2e7592739ca3de160d1c3a6");
}

}  // namespace
