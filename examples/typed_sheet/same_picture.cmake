# Runs PROGRAM with the folder WORK as its argument and compares the graph it writes there,
# typed_sheet.dot, with EXPECTED.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${PROGRAM}" "${WORK}" RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} failed: ${status}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK}/typed_sheet.dot" "${EXPECTED}"
  RESULT_VARIABLE different)
if(different)
  message(FATAL_ERROR "the README's picture shows another graph than the example writes; "
    "redraw it with: ${PROGRAM} docs")
endif()
