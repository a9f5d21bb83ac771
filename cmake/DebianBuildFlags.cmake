# The compiler and linker flags that Debian builds its packages with, as dpkg-buildflags gives
# them (with every hardening feature, unless DEB_BUILD_MAINT_OPTIONS in the environment says
# otherwise): stack protector, fortified functions, read-only relocations bound at load.
# Included by the top CMakeLists.txt for ORV_UTIL_PACKAGE_DEB before any target exists, so that
# the library, the tools and everything else of the build get them; they come in front of the
# flags of the build type, which stay in force (-O3 of Release wins over -O2).
find_program(ORV_UTIL_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT ORV_UTIL_DPKG_BUILDFLAGS)
  message(WARNING "dpkg-buildflags not found (Debian: dpkg-dev): the packages are built "
    "without Debian's hardening flags")
  return()
endif()

if(DEFINED ENV{DEB_BUILD_MAINT_OPTIONS})
  set(orv_maint_options "$ENV{DEB_BUILD_MAINT_OPTIONS}")
else()
  set(orv_maint_options "hardening=+all")
endif()
foreach(kind IN ITEMS CPPFLAGS CXXFLAGS LDFLAGS)
  # Run from the source tree, so that -ffile-prefix-map maps the sources' paths to ".".
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=${orv_maint_options}"
      ${ORV_UTIL_DPKG_BUILDFLAGS} --get ${kind}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE orv_flags_${kind} OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
string(STRIP "${orv_flags_CPPFLAGS} ${orv_flags_CXXFLAGS} ${CMAKE_CXX_FLAGS}" CMAKE_CXX_FLAGS)
foreach(kind IN ITEMS EXE SHARED MODULE)
  string(STRIP "${orv_flags_LDFLAGS} ${CMAKE_${kind}_LINKER_FLAGS}" CMAKE_${kind}_LINKER_FLAGS)
endforeach()
message(STATUS "Debian build flags (${orv_maint_options}): ${CMAKE_CXX_FLAGS}; "
  "linker: ${orv_flags_LDFLAGS}")
