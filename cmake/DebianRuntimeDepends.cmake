# Read by cpack (CPACK_PROJECT_CONFIG_FILE; generated into the build tree with the library's
# path filled in): the Depends field of the runtime package, as dpkg-shlibdeps finds it for the
# shared library itself.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(orv_library "$<TARGET_FILE:orv_util>")
  set(orv_dir "${CMAKE_CURRENT_LIST_DIR}/shlibdeps")
  file(REMOVE_RECURSE "${orv_dir}")
  file(WRITE "${orv_dir}/debian/control" "")  # dpkg-shlibdeps wants one, even empty
  execute_process(COMMAND dpkg-shlibdeps -O "${orv_library}"
    WORKING_DIRECTORY "${orv_dir}"
    OUTPUT_VARIABLE orv_substvars OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_VARIABLE orv_errors  # its note that the library is not in a package tree yet
    RESULT_VARIABLE orv_status)
  if(NOT orv_status EQUAL 0 OR NOT orv_substvars MATCHES "shlibs:Depends=([^\n]*)")
    message(FATAL_ERROR "dpkg-shlibdeps found no dependencies of ${orv_library}: ${orv_errors}")
  endif()
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
endif()
