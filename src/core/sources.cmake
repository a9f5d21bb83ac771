list(APPEND ORV_UTIL_HEADERS
  include/orv/Cloneable.h
  include/orv/TypeInfo.h)
list(APPEND ORV_UTIL_SOURCES
  src/core/Cloneable.cpp
  src/core/TypeInfo.cpp
  src/core/TypeName.cpp
  src/core/Version.cpp)
