// GraphAccess.cpp - the parts of one object of the observation graph

#include "GraphAccess.h"

#include <cstddef>
#include <typeinfo>

#if defined(__GXX_ABI_VERSION)
#include <cxxabi.h>
#else
#error "the observation graph's parts are found through the type records of the Itanium C++ ABI"
#endif

namespace orv {

namespace {

// An observer that is also an observable keeps the two as protected bases (a LazyObject
// does), and dynamic_cast crosses only public ones. The type record of the whole object says
// where each base lies, whatever its access: this walks it, reading the offsets of virtual
// bases from the object's virtual table as the ABI lays them out. It reads type records and
// offsets only; no function of the object is called.
struct Found {
    const Observable* observable = nullptr;
    const Observer* observer = nullptr;
    const LazyObject* lazy = nullptr;
};

void findParts(const void* address, const abi::__class_type_info& type, Found& found)
{
    if (type == typeid(Observable))
        found.observable = static_cast<const Observable*>(address);
    else if (type == typeid(Observer))
        found.observer = static_cast<const Observer*>(address);
    else if (type == typeid(LazyObject))
        found.lazy = static_cast<const LazyObject*>(address);

    if (const auto* single = dynamic_cast<const abi::__si_class_type_info*>(&type)) {
        findParts(address, *single->__base_type, found);  // one public base, at offset 0
        return;
    }
    const auto* multiple = dynamic_cast<const abi::__vmi_class_type_info*>(&type);
    if (!multiple)
        return;
    using Base = abi::__base_class_type_info;
    const Base* const bases = multiple->__base_info;  // __base_count entries
    for (unsigned i = 0; i < multiple->__base_count; ++i) {
        const Base& base = bases[i];
        std::ptrdiff_t offset = base.__offset_flags >> Base::__offset_shift;
        if (base.__offset_flags & Base::__virtual_mask) {
            // The virtual table holds the virtual base's offset at `offset`.
            const char* const vtable = *static_cast<const char* const*>(address);
            offset = *reinterpret_cast<const std::ptrdiff_t*>(vtable + offset);
        }
        findParts(static_cast<const char*>(address) + offset, *base.__base_type, found);
    }
}

template <class Part>
GraphAccess::Parts partsOfObject(const Part& part)
{
    Found found;
    GraphAccess::Parts parts;
    parts.object = dynamic_cast<const void*>(&part);
    parts.type = &typeid(part);
    findParts(parts.object, dynamic_cast<const abi::__class_type_info&>(*parts.type), found);
    parts.observable = found.observable;
    parts.observer = found.observer;
    parts.lazy = found.lazy;
    return parts;
}

}  // namespace

GraphAccess::Parts GraphAccess::partsOf(const Observable& observable)
{
    Parts parts = partsOfObject(observable);
    parts.node = &nodeOf(observable);
    return parts;
}

GraphAccess::Parts GraphAccess::partsOf(const Observer& observer)
{
    Parts parts = partsOfObject(observer);
    parts.node = &nodeOf(observer);
    return parts;
}

}  // namespace orv
