// TypeName.cpp - readable names of run-time type records

#include "TypeName.h"

#include <cstdlib>
#include <memory>

#if defined(__GNUG__)
#include <cxxabi.h>
#endif

namespace orv::detail {

// Demangles the record's name through the C++ ABI, falling back to the raw name.
std::string readableTypeName(const std::type_info& type)
{
    const char* raw = type.name();
#if defined(__GNUG__)
    int status = 0;
    // __cxa_demangle returns a malloc'ed buffer, hence std::free; the returned string copies it
    // first.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(raw, nullptr, nullptr, &status), std::free);
    if (status == 0 && demangled)
        return demangled.get();
#endif
    return raw;
}

}  // namespace orv::detail
