// ScopedStreamFormat.cpp - put a stream's format flags back on scope exit

#include <orv/ScopedStreamFormat.h>

namespace orv {

ScopedStreamFormat::ScopedStreamFormat(std::ios_base& guarded, int flags)
        : stream(&guarded), savedFlags(static_cast<std::int32_t>(guarded.flags()))
{
    // flags(set) replaces the whole set; setf would only add to it.
    guarded.flags(static_cast<std::ios_base::fmtflags>(flags));
}

ScopedStreamFormat::~ScopedStreamFormat()
{
    stream->flags(static_cast<std::ios_base::fmtflags>(savedFlags));
}

}  // namespace orv
