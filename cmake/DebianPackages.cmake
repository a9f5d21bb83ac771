# Debian packages through CPack (`cpack -G DEB` in a build configured with
# ORV_UTIL_PACKAGE_DEB=ON and CMAKE_INSTALL_PREFIX=/usr), one package per install component:
#
#   liborv-util<N>   runtime      liborv_util.so.<N> and its full-version file, nothing else
#   liborv-util-dev  development  headers, the .so link, the CMake package, orv_util.pc
#   orv-md5sum       tools        the tool and its manual page
#   liborv-util-doc  docs         the API reference, when the docs target was built
#
# <N> is the major version, which the SONAME carries. Each package carries the licence as
# /usr/share/doc/<package>/copyright and the Debian changelog as changelog.gz beside it, as
# Debian policy asks. No package has maintainer scripts: the runtime package rebuilds the
# loader's cache through dpkg's ldconfig trigger, so `dpkg -r` leaves nothing behind. The
# control files get fixed modes (0644), whatever the umask or the modes of the source tree.

set(ORV_UTIL_PACKAGE_CONTACT "orv_util authors <orv-util@example.org>" CACHE STRING
  "Maintainer field of the Debian packages")

set(orv_deb_runtime liborv-util${PROJECT_VERSION_MAJOR})
set(orv_deb_development liborv-util-dev)
set(orv_deb_tools orv-md5sum)
set(orv_deb_docs liborv-util-doc)

# The copyright file in Debian's machine-readable form, the licence text from LICENSE: its
# lines indented by one space, its empty lines written as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE orv_licence)
string(REGEX REPLACE "^.*Copyright \\(c\\) the orv_util authors\n\n" "" orv_licence
  "${orv_licence}")
string(STRIP "${orv_licence}" orv_licence)
string(REPLACE "\n" "\n " orv_licence "${orv_licence}")
string(REPLACE "\n \n" "\n .\n" orv_licence "${orv_licence}")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/debian/copyright CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: orv_util

Files: *
Copyright: 2026 the orv_util authors
Comment: the MIT licence, which Debian names Expat
License: Expat
 ${orv_licence}
")

# changelog.gz compressed as Debian's tools do it: best compression, no name or time stamp.
find_program(ORV_UTIL_GZIP gzip REQUIRED)
set(orv_changelog ${PROJECT_BINARY_DIR}/debian/changelog.gz)
add_custom_command(OUTPUT ${orv_changelog}
  COMMAND ${ORV_UTIL_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/cmake/debian/changelog > ${orv_changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/debian/changelog
  COMMENT "Compressing the Debian changelog")
add_custom_target(orv_util_debian_changelog ALL DEPENDS ${orv_changelog})

foreach(component IN ITEMS runtime development tools docs)
  install(FILES ${PROJECT_BINARY_DIR}/debian/copyright ${orv_changelog}
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${orv_deb_${component}}
    COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orv-util)
set(CPACK_PACKAGE_VENDOR "the orv_util authors")
set(CPACK_PACKAGE_CONTACT "${ORV_UTIL_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Each package has its own synopsis, the first line of its description; an empty summary
# keeps CPack from putting the project's in front of it.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
# Named here, since the components of subdirectories added later are not known yet.
set(CPACK_COMPONENTS_ALL runtime development tools docs)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE orv-util)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps finds what the tools need; the runtime package's own needs are found the same
# way when cpack runs (DebianRuntimeDepends.cmake), since CPack would otherwise add maintainer
# scripts calling ldconfig to any package whose files it scans and finds a library in.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/debian/runtime-depends.cmake
  INPUT ${CMAKE_CURRENT_LIST_DIR}/DebianRuntimeDepends.cmake
  TARGET orv_util)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/debian/runtime-depends.cmake)

# The shlibs file: a package built against this version needs at least this version of the
# runtime package (any later one of the same major version serves it).
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/debian/runtime/shlibs CONTENT
  "liborv_util ${PROJECT_VERSION_MAJOR} ${orv_deb_runtime} (>= ${PROJECT_VERSION})\n")
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/triggers ${PROJECT_BINARY_DIR}/debian/runtime/triggers
  COPYONLY)

set(orv_about
"orv_util is a C++17 class library: verified polymorphic cloning and copyable
type identities, a change-propagation system with a depth-ordered
notification scheduler and lazily recomputed objects, keyboard and resize
event values with key names, type-erased shared values and sorted property
lists, a stream format guard, and an MD5 digest.")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${orv_deb_runtime})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
  ${PROJECT_BINARY_DIR}/debian/runtime/shlibs ${PROJECT_BINARY_DIR}/debian/runtime/triggers)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
"C++ class library for change propagation, events, values and MD5
${orv_about}

This package holds the shared library.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${orv_deb_development})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${orv_deb_runtime} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
"C++ class library for change propagation, events, values and MD5 (development)
${orv_about}

This package holds the headers, the CMake package (find_package(orv_util))
and the pkg-config file.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ${orv_deb_tools})
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "${orv_deb_runtime} (>= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_TOOLS_DESCRIPTION
"print or check MD5 digests
orv-md5sum prints the MD5 digests of files and checks lists of them, with
the output, messages and exit status of the common md5sum uses. It is built
on the orv_util library.")

set(CPACK_DEBIAN_DOCS_PACKAGE_NAME ${orv_deb_docs})
set(CPACK_DEBIAN_DOCS_PACKAGE_SECTION doc)
set(CPACK_DEBIAN_DOCS_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_DOCS_DESCRIPTION
"C++ class library for change propagation, events, values and MD5 (reference)
${orv_about}

This package holds the API reference in HTML.")

include(CPack)
