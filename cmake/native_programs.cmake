# The native programs (orv2get, orv2set, orv2param, orv2dump), the link
# library liborv2link.so with its header, and their installation (their tests
# are in cmake/native_tests.cmake). Included by cmake/native.cmake after the
# POSIX side of the seam (orv_posix); libserialport carries the serial channel
# and the port list.
include(GNUInstallDirs)
# The help names where the user's documentation is installed (native_install.cmake).
set_property(SOURCE ${CMAKE_SOURCE_DIR}/tools/help.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  ORV_DOC_DIR="${CMAKE_INSTALL_FULL_DATAROOTDIR}/doc/orv2-tools")
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBSERIALPORT REQUIRED IMPORTED_TARGET libserialport)
target_link_libraries(orv_posix PUBLIC PkgConfig::LIBSERIALPORT)

set(ORV_NATIVE_PROGRAMS orv2get orv2set orv2param orv2dump)
foreach(program ${ORV_NATIVE_PROGRAMS})
  add_executable(${program} ${CMAKE_SOURCE_DIR}/tools/main_${program}.cpp)
  target_compile_options(${program} PRIVATE ${ORV_WARNINGS})
  target_link_libraries(${program} PRIVATE orv_native)
endforeach()

# The Windows programs' help, printed here for the zip's README.txt
# (scripts/package.sh); not installed.
add_executable(orv2windowshelp ${CMAKE_SOURCE_DIR}/packaging/windows_help.cpp)
target_include_directories(orv2windowshelp PRIVATE ${ORV_INCLUDE_DIRS})
target_compile_options(orv2windowshelp PRIVATE ${ORV_WARNINGS})
target_link_libraries(orv2windowshelp PRIVATE orv_native)

# The watch's zone rows, printed here for the lists of the README, the man page
# and the zip's README.txt (packaging/doc_sections.py); not installed.
add_executable(orv2zonerows ${CMAKE_SOURCE_DIR}/packaging/zone_rows.cpp)
target_include_directories(orv2zonerows PRIVATE ${ORV_INCLUDE_DIRS})
target_compile_options(orv2zonerows PRIVATE ${ORV_WARNINGS})
target_link_libraries(orv2zonerows PRIVATE orv_native)

# liborv2link.so: the access point's operations, link/ but for the tools'
# discovery by USB descriptors (port_choice.cpp), and the pieces of the POSIX
# side of the seam and of platform/portable/ they use, built once more into
# the library (the same objects as the programs', so ccache hands them over):
# no zones, no ICU, no libserialport. The version script exports the RUX_
# operations alone; a piece missing from the list fails the link here, not a
# client at load time.
file(GLOB ORV_LINK_LIBRARY_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/link/*.cpp)
list(REMOVE_ITEM ORV_LINK_LIBRARY_SOURCES ${CMAKE_SOURCE_DIR}/link/port_choice.cpp)
list(APPEND ORV_LINK_LIBRARY_SOURCES
  ${CMAKE_SOURCE_DIR}/platform/posix/serial.cpp ${CMAKE_SOURCE_DIR}/platform/posix/permission_advice.cpp
  ${CMAKE_SOURCE_DIR}/platform/posix/port_list.cpp
  ${CMAKE_SOURCE_DIR}/platform/posix/clock.cpp ${CMAKE_SOURCE_DIR}/platform/portable/stop.cpp
  ${CMAKE_SOURCE_DIR}/platform/portable/calendar.cpp)
set(ORV_LINK_VERSION_SCRIPT ${CMAKE_SOURCE_DIR}/link/orv2link.map)
add_library(orv2link SHARED ${ORV_LINK_LIBRARY_SOURCES})
target_include_directories(orv2link PRIVATE ${ORV_INCLUDE_DIRS})
target_compile_options(orv2link PRIVATE ${ORV_WARNINGS})
target_link_options(orv2link PRIVATE "LINKER:--version-script=${ORV_LINK_VERSION_SCRIPT}"
  "LINKER:--no-undefined")
# The file version follows the suite's; the SONAME stays liborv2link.so.1 while
# the 21 operations keep their binary interface.
set(ORV_LINK_SOVERSION 1)
set_target_properties(orv2link PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${ORV_LINK_SOVERSION}
  LINK_DEPENDS ${ORV_LINK_VERSION_SCRIPT})

include(${CMAKE_SOURCE_DIR}/cmake/native_install.cmake)

# Native benchmark programs: one executable per source under bench/native/.
file(GLOB ORV_NATIVE_BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/native/*.cpp)
foreach(src ${ORV_NATIVE_BENCH_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_compile_options(${name} PRIVATE ${ORV_WARNINGS})
  target_link_libraries(${name} PRIVATE orv_native)
endforeach()
