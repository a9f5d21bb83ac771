include(GNUInstallDirs)

# orv_util_install_man_page(<page> COMPONENT <component>)
# Installs the manual page <page> (a path whose name ends in its section, as orv-md5sum.1)
# under share/man/man<section>. For the Debian packages (ORV_UTIL_PACKAGE_DEB) the page goes
# in compressed as Debian wants it: gzip at its best compression, without name or time stamp.
function(orv_util_install_man_page page)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "COMPONENT" "")
  get_filename_component(source ${page} ABSOLUTE)
  get_filename_component(name ${page} NAME)
  string(REGEX MATCH "[1-9]$" section ${name})
  if(NOT section)
    message(FATAL_ERROR "orv_util_install_man_page: ${name} does not end in its section")
  endif()
  set(destination ${CMAKE_INSTALL_MANDIR}/man${section})
  if(ORV_UTIL_PACKAGE_DEB)
    find_program(ORV_UTIL_GZIP gzip REQUIRED)
    set(compressed ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
    add_custom_command(OUTPUT ${compressed}
      COMMAND ${ORV_UTIL_GZIP} -9 -n -c ${source} > ${compressed}
      DEPENDS ${source}
      COMMENT "Compressing the manual page ${name}")
    add_custom_target(orv_util_man_${name} ALL DEPENDS ${compressed})
    install(FILES ${compressed} DESTINATION ${destination} COMPONENT ${arg_COMPONENT})
  else()
    install(FILES ${source} DESTINATION ${destination} COMPONENT ${arg_COMPONENT})
  endif()
endfunction()
