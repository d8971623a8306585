# The native programs (orv2get, orv2set, orv2param, orv2dump), the link
# library liborv2link.so with its header, their installation and the tests
# that run them. Included by cmake/native.cmake after the POSIX side of the
# seam (orv_posix); libserialport carries the serial channel and the port list.
include(GNUInstallDirs)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBSERIALPORT REQUIRED IMPORTED_TARGET libserialport)
target_link_libraries(orv_posix PUBLIC PkgConfig::LIBSERIALPORT)

set(ORV_NATIVE_PROGRAMS orv2get orv2set orv2param orv2dump)
foreach(program ${ORV_NATIVE_PROGRAMS})
  add_executable(${program} ${CMAKE_SOURCE_DIR}/tools/main_${program}.cpp)
  target_compile_options(${program} PRIVATE ${ORV_WARNINGS})
  target_link_libraries(${program} PRIVATE orv_native)
endforeach()

# liborv2link.so: the core and the POSIX side of the seam built once more into
# the library (the same objects as orv_core's, so ccache hands them over), of
# which the version script exports the RUX_ operations alone.
set(ORV_LINK_VERSION_SCRIPT ${CMAKE_SOURCE_DIR}/link/orv2link.map)
add_library(orv2link SHARED ${ORV_PORTABLE_SOURCES} ${ORV_POSIX_SOURCES})
target_include_directories(orv2link PRIVATE ${ORV_INCLUDE_DIRS})
target_compile_options(orv2link PRIVATE ${ORV_WARNINGS})
target_link_libraries(orv2link PRIVATE ICU::i18n ICU::uc PkgConfig::LIBSERIALPORT)
target_link_options(orv2link PRIVATE "LINKER:--version-script=${ORV_LINK_VERSION_SCRIPT}")
set_target_properties(orv2link PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
  LINK_DEPENDS ${ORV_LINK_VERSION_SCRIPT})

install(TARGETS ${ORV_NATIVE_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS orv2link LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${CMAKE_SOURCE_DIR}/link/rux.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orv2)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/99-orv2-access-point.rules
  DESTINATION ${CMAKE_INSTALL_DATADIR}/orv2)

find_program(ORV_NATIVE_PYTHON3 python3)
if(ORV_NATIVE_PYTHON3)
  # The library exports exactly the operations link/rux.h declares.
  add_test(NAME native.exports
    COMMAND ${ORV_NATIVE_PYTHON3} ${CMAKE_SOURCE_DIR}/tests/native/check_exports.py
            $<TARGET_FILE:orv2link> ${CMAKE_SOURCE_DIR}/link/rux.h)
  set_tests_properties(native.exports PROPERTIES LABELS native TIMEOUT 60)
  # The native programs end to end against the simulator on a pseudo-terminal.
  file(GLOB ORV_NATIVE_E2E_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/native/test_*.py)
  foreach(test_file ${ORV_NATIVE_E2E_TESTS})
    get_filename_component(test_name ${test_file} NAME_WE)
    string(REGEX REPLACE "^test_" "" test_name "${test_name}")
    add_test(NAME native-e2e.${test_name} COMMAND ${ORV_NATIVE_PYTHON3} ${test_file})
    set_tests_properties(native-e2e.${test_name} PROPERTIES
      ENVIRONMENT "ORV_NATIVE_BUILD_DIR=${CMAKE_BINARY_DIR};PYTHONDONTWRITEBYTECODE=1"
      LABELS native-e2e TIMEOUT 1200)
  endforeach()
endif()

# Native benchmark programs: one executable per source under bench/native/.
file(GLOB ORV_NATIVE_BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/native/*.cpp)
foreach(src ${ORV_NATIVE_BENCH_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_compile_options(${name} PRIVATE ${ORV_WARNINGS})
  target_link_libraries(${name} PRIVATE orv_native)
endforeach()
