# The end-to-end tests (included by the native build), on the Python library of
# tests/harness/. Each tests/e2e/<folder>/test_<name>.py is one CTest entry:
#   wine/    e2e.<name>         the .exe files under Wine, with the shim orv_ptyshim
#                               (cmake/native.cmake) preloaded
#   native/  native-e2e.<name>  the native programs
#   both/    e2e.<name> and native-e2e.<name>: one table run on each build
#            (ORV_E2E_BUILD=wine or native)

# The Windows build whose .exe files the Wine tests run. By default the sibling
# build directory whose name ends in "win" where this one ends in "native"
# (build/native -> build/win, build/zones-native -> build/zones-win).
string(REGEX REPLACE "native$" "win" ORV_WIN_BUILD_DIR_GUESS "${CMAKE_BINARY_DIR}")
if(ORV_WIN_BUILD_DIR_GUESS STREQUAL CMAKE_BINARY_DIR)
  set(ORV_WIN_BUILD_DIR_GUESS "")
endif()
set(ORV_WIN_BUILD_DIR "${ORV_WIN_BUILD_DIR_GUESS}" CACHE PATH
  "Windows build directory holding the .exe files for the Wine end-to-end tests")

# Registers <prefix>.<name> for every test file of tests/e2e/<build>/ and tests/e2e/both/.
function(orv_add_e2e_tests prefix build environment)
  foreach(folder ${build} both)
    file(GLOB test_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/${folder}/test_*.py)
    foreach(test_file ${test_files})
      get_filename_component(test_name ${test_file} NAME_WE)
      string(REGEX REPLACE "^test_" "" test_name "${test_name}")
      add_test(NAME ${prefix}.${test_name} COMMAND ${Python3_EXECUTABLE} ${test_file})
      set_tests_properties(${prefix}.${test_name} PROPERTIES
        ENVIRONMENT "ORV_E2E_BUILD=${build};${environment};PYTHONPATH=${CMAKE_SOURCE_DIR}/tests/harness;PYTHONDONTWRITEBYTECODE=1"
        LABELS ${prefix})
      if(build STREQUAL "wine")
        set_tests_properties(${prefix}.${test_name} PROPERTIES RESOURCE_LOCK wine TIMEOUT 2400)
      else()
        set_tests_properties(${prefix}.${test_name} PROPERTIES TIMEOUT 1200)
      endif()
    endforeach()
  endforeach()
endfunction()

find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_Interpreter_FOUND)
  message(STATUS "End-to-end tests: no python3, not registered")
else()
  orv_add_e2e_tests(native-e2e native "ORV_NATIVE_BUILD_DIR=${CMAKE_BINARY_DIR}")
  if(NOT ORV_WIN_BUILD_DIR OR NOT IS_DIRECTORY "${ORV_WIN_BUILD_DIR}")
    message(STATUS "End-to-end tests under Wine: no Windows build at '${ORV_WIN_BUILD_DIR}', not "
                   "registered (configure it first or set -DORV_WIN_BUILD_DIR=...)")
  else()
    orv_add_e2e_tests(e2e wine
      "ORV_WIN_BUILD_DIR=${ORV_WIN_BUILD_DIR};ORV_NATIVE_BUILD_DIR=${CMAKE_BINARY_DIR}")
    message(STATUS "End-to-end tests under Wine: ${ORV_WIN_BUILD_DIR}")
  endif()
endif()
