# Sources and public headers of this subsystem, appended to ORV_UTIL_SOURCES and
# ORV_UTIL_HEADERS (paths relative to the project root).
