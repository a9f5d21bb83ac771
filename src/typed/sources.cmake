# Sources and public headers of this subsystem, appended to ORV_UTIL_SOURCES and
# ORV_UTIL_HEADERS (paths relative to the project root).
list(APPEND ORV_UTIL_HEADERS
  include/orv/TypedNode.h
  include/orv/Value.h
  include/orv/Computed.h
  include/orv/Effect.h)
list(APPEND ORV_UTIL_SOURCES
  src/typed/Engine.cpp)
