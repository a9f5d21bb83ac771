// MD5.cpp - the MD5 message digest of RFC 1321
//
// The auxiliary functions, the 64 additive constants, the shifts, the order of the message
// words, the initial chaining values, the pad and the length encoding are those of RFC 1321.
// The 64 steps are written out with their constants inline, and they are arranged so that
// each step's chain of dependent instructions stays short: the message word and the constant
// are added to `a` before the newest chaining value `b` is needed, and `G` is split into two
// terms that are added one at a time (see G below).

#include <orv/MD5.h>

#include <cstring>

namespace orv {

namespace {

// RFC 1321 section 3.1: a single one bit, then zero bits. finalize() takes 1 to 64 of these.
constexpr unsigned char kPadding[64] = {0x80};

constexpr char kHexDigits[] = "0123456789abcdef";

// A length wider than 32 bits is fed in pieces of this size, a whole number of blocks, so
// that every piece but the last is compressed whole.
constexpr unsigned long long kPiece = 1ULL << 31;

}  // namespace

// The auxiliary functions of RFC 1321 section 3.4, in forms with short dependency chains.
// In every step x is the newest chaining value, y one step older and z two steps older.

inline std::uint32_t MD5::F(std::uint32_t x, std::uint32_t y, std::uint32_t z) noexcept
{
    // (x & y) | (~x & z), with x needed last.
    return z ^ (x & (y ^ z));
}

inline std::uint32_t MD5::G(std::uint32_t x, std::uint32_t y, std::uint32_t z) noexcept
{
    // (x & z) | (y & ~z): the two terms have no set bit in common, so their sum equals their
    // union. As a sum, the term without x joins the step's other addends early and x costs
    // one AND and one ADD.
    return (y & ~z) + (x & z);
}

inline std::uint32_t MD5::H(std::uint32_t x, std::uint32_t y, std::uint32_t z) noexcept
{
    return x ^ (y ^ z);
}

inline std::uint32_t MD5::I(std::uint32_t x, std::uint32_t y, std::uint32_t z) noexcept
{
    return y ^ (x | ~z);
}

inline std::uint32_t MD5::rotate_left(std::uint32_t x, int n) noexcept
{
    // Every shift of RFC 1321 lies in 4..23; the compilers turn this into one rotation.
    return (x << n) | (x >> (32 - n));
}

// One step: a = b + ((a + f(b, c, d) + x + ac) <<< s). The message word and the constant
// go in first, while b is still being computed by the previous step.

inline void MD5::FF(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                    std::uint32_t x, std::uint32_t s, std::uint32_t ac) noexcept
{
    a += x + ac;
    a += F(b, c, d);
    a = rotate_left(a, static_cast<int>(s)) + b;
}

inline void MD5::GG(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                    std::uint32_t x, std::uint32_t s, std::uint32_t ac) noexcept
{
    a += x + ac;
    a += G(b, c, d);
    a = rotate_left(a, static_cast<int>(s)) + b;
}

inline void MD5::HH(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                    std::uint32_t x, std::uint32_t s, std::uint32_t ac) noexcept
{
    a += x + ac;
    a += H(b, c, d);
    a = rotate_left(a, static_cast<int>(s)) + b;
}

inline void MD5::II(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                    std::uint32_t x, std::uint32_t s, std::uint32_t ac) noexcept
{
    a += x + ac;
    a += I(b, c, d);
    a = rotate_left(a, static_cast<int>(s)) + b;
}

inline void MD5::encode(unsigned char* output, const std::uint32_t* input,
                        std::uint32_t length) noexcept
{
    for (std::uint32_t i = 0, j = 0; j < length; ++i, j += 4) {
        output[j] = static_cast<unsigned char>(input[i] & 0xff);
        output[j + 1] = static_cast<unsigned char>((input[i] >> 8) & 0xff);
        output[j + 2] = static_cast<unsigned char>((input[i] >> 16) & 0xff);
        output[j + 3] = static_cast<unsigned char>((input[i] >> 24) & 0xff);
    }
}

inline void MD5::decode(std::uint32_t* output, const unsigned char* input,
                        std::uint32_t length) noexcept
{
    // Least significant byte first. On a little-endian machine that is the words' own layout
    // and one copy does it (the byte-by-byte form gets vectorised into shuffles there).
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::memcpy(output, input, length);
#else
    for (std::uint32_t i = 0, j = 0; j < length; ++i, j += 4) {
        output[i] = static_cast<std::uint32_t>(input[j]) |
                    (static_cast<std::uint32_t>(input[j + 1]) << 8) |
                    (static_cast<std::uint32_t>(input[j + 2]) << 16) |
                    (static_cast<std::uint32_t>(input[j + 3]) << 24);
    }
#endif
}

inline void MD5::transform(const unsigned char block[_blocksize]) noexcept
{
    transform(block, 1);
}

inline void MD5::transform(const unsigned char* blocks, std::uint32_t count) noexcept
{
    // The chaining values stay in locals from block to block: written back to _state after
    // each block, they would travel through memory on the critical path of the next.
    std::uint32_t A = _state[0];
    std::uint32_t B = _state[1];
    std::uint32_t C = _state[2];
    std::uint32_t D = _state[3];

    for (; count != 0; --count, blocks += _blocksize) {
        std::uint32_t x[16];
        decode(x, blocks, _blocksize);

        std::uint32_t a = A;
        std::uint32_t b = B;
        std::uint32_t c = C;
        std::uint32_t d = D;

        // Stage 1: F
        FF(a, b, c, d, x[0], 7, 0xd76aa478);
        FF(d, a, b, c, x[1], 12, 0xe8c7b756);
        FF(c, d, a, b, x[2], 17, 0x242070db);
        FF(b, c, d, a, x[3], 22, 0xc1bdceee);
        FF(a, b, c, d, x[4], 7, 0xf57c0faf);
        FF(d, a, b, c, x[5], 12, 0x4787c62a);
        FF(c, d, a, b, x[6], 17, 0xa8304613);
        FF(b, c, d, a, x[7], 22, 0xfd469501);
        FF(a, b, c, d, x[8], 7, 0x698098d8);
        FF(d, a, b, c, x[9], 12, 0x8b44f7af);
        FF(c, d, a, b, x[10], 17, 0xffff5bb1);
        FF(b, c, d, a, x[11], 22, 0x895cd7be);
        FF(a, b, c, d, x[12], 7, 0x6b901122);
        FF(d, a, b, c, x[13], 12, 0xfd987193);
        FF(c, d, a, b, x[14], 17, 0xa679438e);
        FF(b, c, d, a, x[15], 22, 0x49b40821);

        // Stage 2: G
        GG(a, b, c, d, x[1], 5, 0xf61e2562);
        GG(d, a, b, c, x[6], 9, 0xc040b340);
        GG(c, d, a, b, x[11], 14, 0x265e5a51);
        GG(b, c, d, a, x[0], 20, 0xe9b6c7aa);
        GG(a, b, c, d, x[5], 5, 0xd62f105d);
        GG(d, a, b, c, x[10], 9, 0x02441453);
        GG(c, d, a, b, x[15], 14, 0xd8a1e681);
        GG(b, c, d, a, x[4], 20, 0xe7d3fbc8);
        GG(a, b, c, d, x[9], 5, 0x21e1cde6);
        GG(d, a, b, c, x[14], 9, 0xc33707d6);
        GG(c, d, a, b, x[3], 14, 0xf4d50d87);
        GG(b, c, d, a, x[8], 20, 0x455a14ed);
        GG(a, b, c, d, x[13], 5, 0xa9e3e905);
        GG(d, a, b, c, x[2], 9, 0xfcefa3f8);
        GG(c, d, a, b, x[7], 14, 0x676f02d9);
        GG(b, c, d, a, x[12], 20, 0x8d2a4c8a);

        // Stage 3: H
        HH(a, b, c, d, x[5], 4, 0xfffa3942);
        HH(d, a, b, c, x[8], 11, 0x8771f681);
        HH(c, d, a, b, x[11], 16, 0x6d9d6122);
        HH(b, c, d, a, x[14], 23, 0xfde5380c);
        HH(a, b, c, d, x[1], 4, 0xa4beea44);
        HH(d, a, b, c, x[4], 11, 0x4bdecfa9);
        HH(c, d, a, b, x[7], 16, 0xf6bb4b60);
        HH(b, c, d, a, x[10], 23, 0xbebfbc70);
        HH(a, b, c, d, x[13], 4, 0x289b7ec6);
        HH(d, a, b, c, x[0], 11, 0xeaa127fa);
        HH(c, d, a, b, x[3], 16, 0xd4ef3085);
        HH(b, c, d, a, x[6], 23, 0x04881d05);
        HH(a, b, c, d, x[9], 4, 0xd9d4d039);
        HH(d, a, b, c, x[12], 11, 0xe6db99e5);
        HH(c, d, a, b, x[15], 16, 0x1fa27cf8);
        HH(b, c, d, a, x[2], 23, 0xc4ac5665);

        // Stage 4: I
        II(a, b, c, d, x[0], 6, 0xf4292244);
        II(d, a, b, c, x[7], 10, 0x432aff97);
        II(c, d, a, b, x[14], 15, 0xab9423a7);
        II(b, c, d, a, x[5], 21, 0xfc93a039);
        II(a, b, c, d, x[12], 6, 0x655b59c3);
        II(d, a, b, c, x[3], 10, 0x8f0ccc92);
        II(c, d, a, b, x[10], 15, 0xffeff47d);
        II(b, c, d, a, x[1], 21, 0x85845dd1);
        II(a, b, c, d, x[8], 6, 0x6fa87e4f);
        II(d, a, b, c, x[15], 10, 0xfe2ce6e0);
        II(c, d, a, b, x[6], 15, 0xa3014314);
        II(b, c, d, a, x[13], 21, 0x4e0811a1);
        II(a, b, c, d, x[4], 6, 0xf7537e82);
        II(d, a, b, c, x[11], 10, 0xbd3af235);
        II(c, d, a, b, x[2], 15, 0x2ad7d2bb);
        II(b, c, d, a, x[9], 21, 0xeb86d391);
        A += a;
        B += b;
        C += c;
        D += d;
    }

    _state[0] = A;
    _state[1] = B;
    _state[2] = C;
    _state[3] = D;
}

MD5::MD5() noexcept
{
    init();
}

MD5::MD5(const std::string& text) noexcept
{
    init();
    update(text);
    finalize();
}

void MD5::init() noexcept
{
    _finalized = false;
    _count[0] = 0;
    _count[1] = 0;
    // RFC 1321 section 3.3: words A, B, C, D.
    _state[0] = 0x67452301;
    _state[1] = 0xefcdab89;
    _state[2] = 0x98badcfe;
    _state[3] = 0x10325476;
}

void MD5::update(const unsigned char* input, std::uint32_t length) noexcept
{
    // A null pointer may come with length 0; even a copy of 0 bytes from it is undefined.
    if (length == 0)
        return;

    const std::uint32_t index = (_count[0] >> 3) & 0x3f;

    // The 64-bit bit count: the low 32 bits of 8 * length with a carry, then the bits above.
    const std::uint32_t lowBits = length << 3;
    _count[0] += lowBits;
    if (_count[0] < lowBits)
        ++_count[1];
    _count[1] += length >> 29;

    std::uint32_t consumed = 0;
    if (index != 0) {
        // Complete the waiting block first, if this input reaches its end.
        const std::uint32_t partLength = _blocksize - index;
        if (length < partLength) {
            std::memcpy(&_buffer[index], input, length);
            return;
        }
        std::memcpy(&_buffer[index], input, partLength);
        transform(_buffer);
        consumed = partLength;
    }
    // Every whole block left, straight from the caller's memory.
    const std::uint32_t wholeBlocks = (length - consumed) / _blocksize;
    if (wholeBlocks != 0) {
        transform(input + consumed, wholeBlocks);
        consumed += wholeBlocks * _blocksize;
    }
    std::memcpy(_buffer, input + consumed, length - consumed);
}

void MD5::update(const char* input, std::uint32_t length) noexcept
{
    update(reinterpret_cast<const unsigned char*>(input), length);
}

void MD5::updateWide(const unsigned char* input, unsigned long long length) noexcept
{
    while (length > kPiece) {
        update(input, static_cast<std::uint32_t>(kPiece));
        input += kPiece;
        length -= kPiece;
    }
    update(input, static_cast<std::uint32_t>(length));
}

void MD5::update(const std::string& text) noexcept
{
    update(text.data(), text.size());
}

MD5& MD5::finalize() noexcept
{
    if (_finalized)
        return *this;

    // The bit count is taken first: the updates below advance it.
    unsigned char bits[8];
    encode(bits, _count, 8);

    // RFC 1321 sections 3.1 and 3.2: pad to 56 bytes modulo 64, then the 8 length bytes.
    const std::uint32_t index = (_count[0] >> 3) & 0x3f;
    const std::uint32_t padLength = index < 56 ? 56 - index : 120 - index;
    update(kPadding, padLength);
    update(bits, 8);

    encode(_digest, _state, 16);

    std::memset(_buffer, 0, sizeof _buffer);
    _count[0] = 0;
    _count[1] = 0;
    _finalized = true;
    return *this;
}

std::string MD5::hexdigest() const
{
    if (!_finalized)
        return std::string();

    std::string result(2 * sizeof _digest, '0');
    for (std::size_t i = 0; i < sizeof _digest; ++i) {
        result[2 * i] = kHexDigits[_digest[i] >> 4];
        result[2 * i + 1] = kHexDigits[_digest[i] & 0xf];
    }
    return result;
}

std::array<unsigned char, 16> MD5::digest() const noexcept
{
    std::array<unsigned char, 16> result{};
    if (_finalized)
        std::memcpy(result.data(), _digest, sizeof _digest);
    return result;
}

}  // namespace orv
