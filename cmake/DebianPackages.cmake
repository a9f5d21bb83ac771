# Debian packages through CPack: see the top CMakeLists.txt (ORV_UTIL_PACKAGE_DEB).
