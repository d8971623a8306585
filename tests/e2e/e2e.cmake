# Wine end-to-end tests (included by the native build). They preload the shim
# orv_ptyshim (cmake/native.cmake), which the demo uses too.

# The Windows build whose .exe files the tests run. By default the sibling
# build directory whose name ends in "win" where this one ends in "native"
# (build/native -> build/win, build/zones-native -> build/zones-win).
string(REGEX REPLACE "native$" "win" ORV_WIN_BUILD_DIR_GUESS "${CMAKE_BINARY_DIR}")
if(ORV_WIN_BUILD_DIR_GUESS STREQUAL CMAKE_BINARY_DIR)
  set(ORV_WIN_BUILD_DIR_GUESS "")
endif()
set(ORV_WIN_BUILD_DIR "${ORV_WIN_BUILD_DIR_GUESS}" CACHE PATH
  "Windows build directory holding the .exe files for the Wine end-to-end tests")

find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_Interpreter_FOUND)
  message(STATUS "End-to-end tests: no python3, not registered")
elseif(NOT ORV_WIN_BUILD_DIR OR NOT IS_DIRECTORY "${ORV_WIN_BUILD_DIR}")
  message(STATUS "End-to-end tests: no Windows build at '${ORV_WIN_BUILD_DIR}', not registered "
                 "(configure it first or set -DORV_WIN_BUILD_DIR=...)")
else()
  file(GLOB ORV_E2E_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/test_*.py)
  foreach(test_file ${ORV_E2E_TESTS})
    get_filename_component(test_name ${test_file} NAME_WE)
    string(REGEX REPLACE "^test_" "" test_name "${test_name}")
    add_test(NAME e2e.${test_name} COMMAND ${Python3_EXECUTABLE} ${test_file})
    set_tests_properties(e2e.${test_name} PROPERTIES
      ENVIRONMENT "ORV_WIN_BUILD_DIR=${ORV_WIN_BUILD_DIR};ORV_NATIVE_BUILD_DIR=${CMAKE_BINARY_DIR};PYTHONPATH=${CMAKE_SOURCE_DIR}/tests/harness;PYTHONDONTWRITEBYTECODE=1"
      RESOURCE_LOCK wine
      LABELS e2e
      TIMEOUT 2400)
  endforeach()
  message(STATUS "End-to-end tests: ${ORV_WIN_BUILD_DIR}")
endif()
