// orv/ScopedStreamFormat.h - put a stream's format flags back on scope exit
//
// A ScopedStreamFormat records a stream's format flags when it is made, replaces them with the
// given set, and writes the recorded flags back when it goes away, so a function may switch to
// std::hex without leaking it, however the function is left:
//
//     {
//         orv::ScopedStreamFormat guard(out, std::ios::hex | std::ios::showbase);
//         out << id;           // 0x2a while guard lives
//     }                        // the flags from before are back
//
// Only the format flags are guarded: the field width, precision, fill, locale, error state and
// exception mask are left to the caller. The new set replaces the whole flag set, so flags not
// in it (std::ios::skipws on an input stream, say) are off while the guard lives.

#ifndef ORV_SCOPEDSTREAMFORMAT_H
#define ORV_SCOPEDSTREAMFORMAT_H

#include <orv/Export.h>

#include <cstdint>
#include <ios>

namespace orv {

/// Replaces a stream's format flags for its lifetime and restores the former ones at its end.
///
/// The stream is not owned and must outlive the guard and all its copies. Every copy writes
/// the same saved flags back into the same stream when it ends, so with several copies the
/// one that ends last decides. One thread at a time, like the stream it guards.
class ORV_EXPORT ScopedStreamFormat {
public:
    /// Saves the flags of `stream`, then sets them to exactly `flags`. Allocates nothing.
    ScopedStreamFormat(std::ios_base& stream, int flags);

    /// Guards the same stream with the same saved flags; the stream is not touched.
    ScopedStreamFormat(const ScopedStreamFormat& other) noexcept = default;

    /// Takes over the other guard's stream and saved flags; no stream is touched, and the
    /// stream this guard referred to before is no longer restored by it.
    ScopedStreamFormat& operator=(const ScopedStreamFormat& other) noexcept = default;

    /// Sets the stream's format flags to the saved ones, whatever they are by now.
    ~ScopedStreamFormat();

private:
    std::ios_base* stream;
    std::int32_t savedFlags;
};

}  // namespace orv

#endif  // ORV_SCOPEDSTREAMFORMAT_H
