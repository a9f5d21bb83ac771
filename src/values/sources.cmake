# Sources and public headers of this subsystem, appended to ORV_UTIL_SOURCES and
# ORV_UTIL_HEADERS (paths relative to the project root).
list(APPEND ORV_UTIL_HEADERS
  include/orv/PolymorphicValue.h
  include/orv/PropertyList.h
  include/orv/ScopedStreamFormat.h)
list(APPEND ORV_UTIL_SOURCES
  src/values/PolymorphicValue.cpp
  src/values/PropertyList.cpp
  src/values/ScopedStreamFormat.cpp)
