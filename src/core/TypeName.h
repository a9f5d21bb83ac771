// TypeName.h - readable names of run-time type records (internal)

#ifndef ORV_SRC_CORE_TYPENAME_H
#define ORV_SRC_CORE_TYPENAME_H

#include <string>
#include <typeinfo>

namespace orv::detail {

/// The type's name as written in the source (`orv::KeyEvent`) where the platform can
/// demangle it, the record's own name otherwise. Throws std::bad_alloc.
std::string readableTypeName(const std::type_info& type);

}  // namespace orv::detail

#endif  // ORV_SRC_CORE_TYPENAME_H
