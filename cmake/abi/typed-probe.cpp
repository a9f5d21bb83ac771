// The typed values' binary interface, made visible: the class templates of orv/Value.h and
// orv/Computed.h are compiled into the applications that use them, so the shared library's
// own interface shows nothing of them. This probe library instantiates representative ones
// explicitly, with default visibility, so that each member function is an exported symbol
// and the layout of each class (its size, bases and members, down to the engine's parts that
// the inline code reads and writes) is in the probe's debug information; dump-typed.sh writes
// that interface with abidw, and CI compares it with the baseline as it does the library's.
// A change of any of them is a change of what applications compiled against these headers
// hold and call.

#include <orv/Computed.h>
#include <orv/Value.h>

#include <string>

#if __has_include(<orv/Effect.h>)
#include <orv/Effect.h>
#endif

#define ORV_ABI_PROBE __attribute__((visibility("default")))

template class ORV_ABI_PROBE orv::Value<int>;
template class ORV_ABI_PROBE orv::Value<std::string>;
template class ORV_ABI_PROBE orv::Computed<int>;
template class ORV_ABI_PROBE orv::Computed<std::string>;

namespace orv_abi_probe {

// One function per instantiation, so that each class is reached even where its members are
// all inline and none is emitted.
ORV_ABI_PROBE const orv::Value<int>& valueInt(const orv::Value<int>& value)
{
    return value;
}

ORV_ABI_PROBE const orv::Value<std::string>& valueString(const orv::Value<std::string>& value)
{
    return value;
}

ORV_ABI_PROBE const orv::Computed<int>& computedInt(const orv::Computed<int>& computed)
{
    return computed;
}

ORV_ABI_PROBE const orv::Computed<std::string>&
computedString(const orv::Computed<std::string>& computed)
{
    return computed;
}

#if __has_include(<orv/Effect.h>)
ORV_ABI_PROBE const orv::Effect& effect(const orv::Effect& e)
{
    return e;
}
#endif

}  // namespace orv_abi_probe
