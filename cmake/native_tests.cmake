# The tests of the native programs and of the link library (ORV_TESTS only):
# the library's exports and a C program using it (the end-to-end tests of the
# native programs are registered by tests/e2e/e2e.cmake).
find_program(ORV_NATIVE_PYTHON3 python3)
if(ORV_NATIVE_PYTHON3)
  # The library exports exactly the operations link/rux.h declares.
  add_test(NAME native.exports
    COMMAND ${ORV_NATIVE_PYTHON3} ${CMAKE_SOURCE_DIR}/tests/harness/check_exports.py
            $<TARGET_FILE:orv2link> ${CMAKE_SOURCE_DIR}/link/rux.h)
  set_tests_properties(native.exports PROPERTIES LABELS native TIMEOUT 60)
endif()

# A C99 program built against the header as installed (<orv2/rux.h>) and the
# shared library; tests/e2e/native/test_c_client.py runs it against the simulator.
configure_file(${CMAKE_SOURCE_DIR}/link/rux.h ${CMAKE_BINARY_DIR}/include/orv2/rux.h COPYONLY)
add_executable(orv2link_c_client ${CMAKE_SOURCE_DIR}/tests/e2e/native/c_client.c)
set_target_properties(orv2link_c_client PROPERTIES
  C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_compile_options(orv2link_c_client PRIVATE -Wall -Wextra -pedantic-errors -Werror)
target_include_directories(orv2link_c_client PRIVATE ${CMAKE_BINARY_DIR}/include)
target_link_libraries(orv2link_c_client PRIVATE orv2link)

# The NTP probe (one session, its reading printed) from the Windows probe's
# source: tests/e2e/both/test_ntp.py runs it against chronyd and the scripted server.
add_executable(ntpprobe ${CMAKE_SOURCE_DIR}/tests/e2e/windows_programs/ntpprobe.cpp)
target_compile_options(ntpprobe PRIVATE ${ORV_WARNINGS})
target_link_libraries(ntpprobe PRIVATE orv_native)

# The udev rule takes effect for the seat's user, and the docs name its file.
if(ORV_NATIVE_PYTHON3)
  add_test(NAME packaging.udev_rule
    COMMAND ${ORV_NATIVE_PYTHON3} ${CMAKE_SOURCE_DIR}/tests/package/check_udev_rule.py
            ${CMAKE_SOURCE_DIR})
  set_tests_properties(packaging.udev_rule PROPERTIES LABELS native TIMEOUT 60)
  # The man pages, made as the release makes them, list --help's exit statuses and carry
  # the README's "Reading the output" and, for orv2set, the zone rows.
  add_test(NAME packaging.man_pages
    COMMAND ${ORV_NATIVE_PYTHON3} ${CMAKE_SOURCE_DIR}/tests/package/check_man_pages.py
            ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
  set_tests_properties(packaging.man_pages PROPERTIES
    ENVIRONMENT "PYTHONPATH=${CMAKE_SOURCE_DIR}/tests/harness;PYTHONDONTWRITEBYTECODE=1"
    LABELS native TIMEOUT 120)
  # The README lists the watch's zone rows for tz= as the program's own tables hold them.
  add_test(NAME packaging.zone_rows
    COMMAND ${ORV_NATIVE_PYTHON3} ${CMAKE_SOURCE_DIR}/packaging/doc_sections.py check
            ${CMAKE_SOURCE_DIR}/README.md $<TARGET_FILE:orv2zonerows>)
  set_tests_properties(packaging.zone_rows PROPERTIES LABELS native TIMEOUT 60)
endif()

# The programs alone configure without GoogleTest and print no test notices.
add_test(NAME build.programs_without_tests
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
          -DBINARY_DIR=${CMAKE_BINARY_DIR}/programs-only-configure
          -P ${CMAKE_SOURCE_DIR}/tests/package/configure_programs_only.cmake)
set_tests_properties(build.programs_without_tests PROPERTIES LABELS native TIMEOUT 300)
