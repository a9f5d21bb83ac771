# Sources and public headers of this subsystem, appended to ORV_UTIL_SOURCES and
# ORV_UTIL_HEADERS (paths relative to the project root).
list(APPEND ORV_UTIL_HEADERS
  include/orv/Key.h
  include/orv/SystemEvent.h)
list(APPEND ORV_UTIL_SOURCES
  src/events/Key.cpp
  src/events/SystemEvent.cpp)
