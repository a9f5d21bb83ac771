# Sources and public headers of this subsystem, appended to ORV_UTIL_SOURCES and
# ORV_UTIL_HEADERS (paths relative to the project root).
list(APPEND ORV_UTIL_HEADERS include/orv/MD5.h)
list(APPEND ORV_UTIL_SOURCES src/digest/MD5.cpp)
