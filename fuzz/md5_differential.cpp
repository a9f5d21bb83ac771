// md5_differential.cpp - orv::MD5 against OpenSSL's MD5 on the same bytes, cut the same way
//
// The first byte says how many cuts to make (0 to 15) and the following pairs of bytes where;
// the whole input, header included, is the message. The pieces go to orv::MD5 through its three
// update overloads in turn (an empty piece as a null pointer of length 0) and to the EVP digest
// interface; the hexadecimal and the raw digests must both agree. A copy taken half-way must
// reach the same digest, and updates after finalize() must change nothing.

#include <orv/MD5.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <openssl/evp.h>
#include <string>
#include <vector>

namespace {

[[noreturn]] void mismatch(const char* what)
{
    std::fprintf(stderr, "md5_differential: %s\n", what);
    std::abort();
}

std::string hexOf(const unsigned char* bytes, std::size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0xf];
    }
    return text;
}

void feed(orv::MD5& md5, const std::uint8_t* piece, std::size_t length, std::size_t turn)
{
    const auto count = static_cast<std::uint32_t>(length);
    if (length == 0 && turn % 2 == 0) {
        md5.update(static_cast<const unsigned char*>(nullptr), 0);
        return;
    }
    switch (turn % 3) {
    case 0:
        md5.update(piece, count);
        break;
    case 1:
        md5.update(reinterpret_cast<const char*>(piece), count);
        break;
    default:
        md5.update(std::string(reinterpret_cast<const char*>(piece), length));
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::size_t> cuts;
    if (size > 0) {
        const std::size_t wanted = data[0] % 16u;
        for (std::size_t i = 0; i < wanted && 2 + 2 * i < size; ++i) {
            const std::size_t offset =
                (static_cast<std::size_t>(data[1 + 2 * i]) << 8) | data[2 + 2 * i];
            cuts.push_back(offset % (size + 1));
        }
    }
    cuts.push_back(size);
    std::sort(cuts.begin(), cuts.end());

    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (!context || EVP_DigestInit_ex(context, EVP_md5(), nullptr) != 1)
        mismatch("OpenSSL could not start an MD5 digest");

    orv::MD5 md5;
    orv::MD5 halfway;
    std::size_t from = 0;
    for (std::size_t turn = 0; turn < cuts.size(); ++turn) {
        const std::size_t to = cuts[turn];
        feed(md5, data + from, to - from, turn);
        if (to > from && EVP_DigestUpdate(context, data + from, to - from) != 1)
            mismatch("OpenSSL refused an update");
        if (turn == cuts.size() / 2)
            halfway = md5;  // the copy goes on from here with the rest in one piece
        from = to;
    }
    unsigned char reference[EVP_MAX_MD_SIZE];
    unsigned int referenceLength = 0;
    if (EVP_DigestFinal_ex(context, reference, &referenceLength) != 1 || referenceLength != 16)
        mismatch("OpenSSL could not finish the digest");
    EVP_MD_CTX_free(context);
    const std::string expected = hexOf(reference, 16);

    if (!md5.hexdigest().empty())
        mismatch("a digest is shown before finalize()");
    md5.finalize();
    if (md5.hexdigest() != expected)
        mismatch("hexdigest differs from OpenSSL's");
    const std::array<unsigned char, 16> raw = md5.digest();
    if (!std::equal(raw.begin(), raw.end(), reference))
        mismatch("digest() differs from OpenSSL's");

    // After finalize(), more bytes and another finalize() leave the digest alone.
    md5.update(data, static_cast<std::uint32_t>(size));
    md5.finalize();
    if (md5.hexdigest() != expected)
        mismatch("an update after finalize() changed the digest");

    // The half-way copy, fed the rest at once, agrees.
    const std::size_t middle = cuts[cuts.size() / 2];
    halfway.update(data + middle, static_cast<std::uint32_t>(size - middle));
    if (halfway.finalize().hexdigest() != expected)
        mismatch("a copy taken half-way reached another digest");
    return 0;
}
