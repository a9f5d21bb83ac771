// orv/MD5.h - the MD5 message digest of RFC 1321, fed in pieces
//
// An MD5 object accumulates bytes with update(), completes the digest with finalize() and
// hands it out as 32 lower-case hexadecimal digits (hexdigest) or as 16 raw bytes (digest):
//
//     orv::MD5 md5;
//     md5.update(header);                     // a std::string, all of its characters
//     md5.update(block, blockLength);         // bytes from memory, any number of pieces
//     std::string hex = md5.finalize().hexdigest();
//
//     std::string once = orv::MD5("abc").hexdigest();   // feeds and finalizes at once
//
// The digest of every input is RFC 1321's. Whole 64-byte blocks are compressed straight from
// the caller's memory; only the bytes that do not fill a block wait in the object. Nothing is
// allocated while feeding or finalizing.
//
// NOTE: there is no reset. Once finalized, an object keeps its digest: later update() calls
// are accepted and ignored by the result, and finalize() does nothing. Another message needs
// another object (or the assignment of a fresh one).

#ifndef ORV_MD5_H
#define ORV_MD5_H

#include <orv/Export.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace orv {

namespace detail {
/// Whether `Byte` is one of the two byte types that the pointer forms of MD5::update() take.
template <class Byte>
inline constexpr bool isMD5Byte = std::is_same_v<Byte, char> || std::is_same_v<Byte, unsigned char>;
}  // namespace detail

/// An MD5 digest under construction, or complete once finalize() has run.
///
/// A plain value: copies stand exactly where their source stood (before or after
/// finalization) and go on independently. The object holds all of its data inline. Different
/// objects may be used from different threads; one object must not be changed from two
/// threads at once, while the const members may run concurrently on an unchanging object.
/// No member throws except hexdigest(), when it cannot allocate its result, and update() with
/// a negative signed length.
class ORV_EXPORT MD5 {
public:
    /// An empty message, accumulating: nothing fed yet, not finalized.
    MD5() noexcept;

    /// The digest of `text`, all of its characters (zero characters too); already finalized.
    explicit MD5(const std::string& text) noexcept;

    /// A copy that goes on from the same point, independently of the original.
    MD5(const MD5&) noexcept = default;
    /// Takes over the state of another object: what it has been fed, or its digest.
    MD5& operator=(const MD5&) noexcept = default;

    /// Feeds `length` bytes from `input`, which may be null when `length` is 0.
    ///
    /// After finalize() the bytes are accepted and leave the digest as it is.
    void update(const unsigned char* input, std::uint32_t length) noexcept;

    /// Feeds `length` characters from `input`, taken as bytes; null is fine for length 0.
    void update(const char* input, std::uint32_t length) noexcept;

    /// Feeds `length` bytes from `input` for a length wider than 32 bits (a std::size_t,
    /// say): all of them, however many, in several steps where one would not take them.
    ///
    /// A template only so that a call with an `int` or a 32-bit length still picks a form
    /// without ambiguity; it takes the unsigned types wider than 32 bits.
    template <
        class Byte, class Length,
        std::enable_if_t<
            detail::isMD5Byte<Byte> && std::is_unsigned_v<Length> && (sizeof(Length) > 4), int> = 0>
    void update(const Byte* input, Length length) noexcept
    {
        updateWide(reinterpret_cast<const unsigned char*>(input),
                   static_cast<unsigned long long>(length));
    }

    /// Feeds `length` bytes from `input` for a signed length: an `int`, or one as wide as
    /// `long`, std::ptrdiff_t or std::streamsize (what std::istream::gcount() returns). Every
    /// byte is fed, however many; the length is never cut to 32 bits.
    ///
    /// Throws std::invalid_argument for a negative length; nothing is fed then.
    template <class Byte, class Length,
              std::enable_if_t<detail::isMD5Byte<Byte> && std::is_integral_v<Length> &&
                                   std::is_signed_v<Length>,
                               int> = 0>
    void update(const Byte* input, Length length)
    {
        if (length < 0)
            throw std::invalid_argument("orv::MD5::update: negative length");
        updateWide(reinterpret_cast<const unsigned char*>(input),
                   static_cast<unsigned long long>(length));
    }

    /// Feeds every character of `text`, its size giving the length (zero characters count).
    ///
    /// A string of 4 GiB or more is fed in several steps, so none of it is left out.
    void update(const std::string& text) noexcept;

    /// Completes the digest (pad and bit count) and returns this object; a no-op once done.
    MD5& finalize() noexcept;

    /// The digest as exactly 32 lower-case hexadecimal digits, first byte first, high digit
    /// first; an empty string while not finalized (this does not finalize).
    ///
    /// The digits come from a fixed table, so no locale (digit grouping, say) changes them.
    /// Throws std::bad_alloc when the string cannot be allocated; the object is unchanged.
    std::string hexdigest() const;

    /// The 16 bytes of the digest, first byte first; all zero while not finalized.
    std::array<unsigned char, 16> digest() const noexcept;

private:
    /// The length of a block in bytes, and the size of `_buffer`.
    static constexpr unsigned char _blocksize = 64;

    void init() noexcept;
    void updateWide(const unsigned char* input, unsigned long long length) noexcept;
    void transform(const unsigned char block[_blocksize]) noexcept;
    /// Compresses `count` consecutive blocks, as many calls of transform(block) would.
    void transform(const unsigned char* blocks, std::uint32_t count) noexcept;

    static std::uint32_t F(std::uint32_t x, std::uint32_t y, std::uint32_t z) noexcept;
    static std::uint32_t G(std::uint32_t x, std::uint32_t y, std::uint32_t z) noexcept;
    static std::uint32_t H(std::uint32_t x, std::uint32_t y, std::uint32_t z) noexcept;
    static std::uint32_t I(std::uint32_t x, std::uint32_t y, std::uint32_t z) noexcept;
    static std::uint32_t rotate_left(std::uint32_t x, int n) noexcept;
    static void FF(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                   std::uint32_t x, std::uint32_t s, std::uint32_t ac) noexcept;
    static void GG(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                   std::uint32_t x, std::uint32_t s, std::uint32_t ac) noexcept;
    static void HH(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                   std::uint32_t x, std::uint32_t s, std::uint32_t ac) noexcept;
    static void II(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                   std::uint32_t x, std::uint32_t s, std::uint32_t ac) noexcept;
    static void encode(unsigned char* output, const std::uint32_t* input,
                       std::uint32_t length) noexcept;
    static void decode(std::uint32_t* output, const unsigned char* input,
                       std::uint32_t length) noexcept;

    bool _finalized = false;                 ///< true once finalize() has run
    unsigned char _buffer[_blocksize] = {};  ///< bytes fed but not yet compressed
    std::uint32_t _count[2] = {};            ///< bits fed, modulo 2^64, low word first
    std::uint32_t _state[4] = {};            ///< the chaining values A, B, C, D
    unsigned char _digest[16] = {};          ///< the digest, meaningful once finalized
};

}  // namespace orv

#endif  // ORV_MD5_H
