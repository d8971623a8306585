# Configures the programs alone, as docs/development.md does, with
# GoogleTest out of reach: it must succeed and say nothing of the tests.
# Usage: cmake -DSOURCE_DIR=... -DBINARY_DIR=... -P configure_programs_only.cmake
file(REMOVE_RECURSE "${BINARY_DIR}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${BINARY_DIR}" -G Ninja --no-warn-unused-cli -DORV_SANITIZE=OFF
          -DCMAKE_BUILD_TYPE=Release -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
file(REMOVE_RECURSE "${BINARY_DIR}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring the programs alone failed without GoogleTest:\n${output}${errors}")
endif()
if("${output}${errors}" MATCHES "GTest|[Ee]nd-to-end|[Tt]ests?:")
  message(FATAL_ERROR "configuring the programs alone speaks of the tests:\n${output}${errors}")
endif()
message(STATUS "the programs configure without GoogleTest and without a word of the tests")
