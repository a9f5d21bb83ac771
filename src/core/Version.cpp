// The version the library was built as: the macros of the header it was compiled with.

#include <orv/Version.h>

namespace orv {

int libraryVersion() noexcept
{
    return ORV_UTIL_VERSION;
}

const char* libraryVersionString() noexcept
{
    return ORV_UTIL_VERSION_STRING;
}

}  // namespace orv
