// orv/TypeInfo.h - a copyable, named and ordered run-time type identity
//
// std::type_info can be neither copied nor default-constructed; TypeInfo can, so a type
// identity can live in a field, be passed by value and be kept in a container:
//
//     orv::TypeInfo kind = typeid(shape);     // implicit conversion from a type record
//     if (kind == typeid(Circle)) ...
//     std::cout << kind.name();               // the platform's name of the type
//
// A default-constructed TypeInfo is undefined: its name is "<undefined>", it is unequal to
// every value (itself included) and neither less nor greater than any, while <= and >= hold
// against every value. Undefined values stand outside the order, so they must not be keys of
// ordered containers (std::map, std::set) or be sorted with defined ones.

#ifndef ORV_TYPEINFO_H
#define ORV_TYPEINFO_H

#if !defined(__cpp_rtti) && !defined(__GXX_RTTI) && !defined(_CPPRTTI)
#error "orv_util needs run-time type information (compile without -fno-rtti)"
#endif

#include <orv/Export.h>

#include <typeinfo>

namespace orv {

/// A value that refers to a run-time type record, or to none (undefined).
///
/// Equality and order are those of the records themselves (std::type_info's == and
/// before()), never of their addresses. The record is not owned: records live for the whole
/// run. Cheap to copy; safe to share between threads. Nothing of it allocates.
class ORV_EXPORT TypeInfo {
public:
    /// An undefined value.
    TypeInfo() noexcept = default;

    /// Refers to `type`; converts implicitly, so `TypeInfo t = typeid(x);` works.
    TypeInfo(const std::type_info& type) noexcept  // NOLINT(google-explicit-constructor)
            : info(&type)
    {}

    /// Refers to the same record as `other`, or to none.
    TypeInfo(const TypeInfo& other) noexcept = default;
    /// Refers to the same record as `other`, or to none.
    TypeInfo& operator=(const TypeInfo& other) noexcept = default;

    /// The record's own name, or "<undefined>"; never null, never to be freed.
    const char* name() const noexcept;

    /// True when both values are defined and this one's record collates before `other`'s.
    bool before(const TypeInfo& other) const noexcept;

private:
    friend ORV_EXPORT bool operator==(const TypeInfo& a, const TypeInfo& b) noexcept;

    const std::type_info* info = nullptr;
};

/// True when both are defined and refer to the same type.
ORV_EXPORT bool operator==(const TypeInfo& a, const TypeInfo& b) noexcept;
/// The negation of ==: true whenever either is undefined.
ORV_EXPORT bool operator!=(const TypeInfo& a, const TypeInfo& b) noexcept;
/// Same as a.before(b).
ORV_EXPORT bool operator<(const TypeInfo& a, const TypeInfo& b) noexcept;
/// Same as b < a.
ORV_EXPORT bool operator>(const TypeInfo& a, const TypeInfo& b) noexcept;
/// The negation of >: true whenever either is undefined.
ORV_EXPORT bool operator<=(const TypeInfo& a, const TypeInfo& b) noexcept;
/// The negation of <: true whenever either is undefined.
ORV_EXPORT bool operator>=(const TypeInfo& a, const TypeInfo& b) noexcept;

}  // namespace orv

#endif  // ORV_TYPEINFO_H
