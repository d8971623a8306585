# Native Linux build: the portable logic, the native programs, the link library
# and the simulator; with ORV_TESTS also the unit tests (test doubles at the
# operating-system seam), the Wine test helpers and the end-to-end tests.
option(ORV_SANITIZE "Build native code with AddressSanitizer and UBSan" ON)
# Off by default, so that building the programs needs no GoogleTest; the test
# command (scripts/common.sh) turns it on.
option(ORV_TESTS "Build and register the tests (needs GoogleTest)" OFF)
if(ORV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Portable code that the sides of the seam themselves use (the POSIX INI
# reader and its test double share the reading rules; the serial channel asks
# for a stop when its device hangs up; the clock uses the calendar; both sides
# write a zone's GMT offset as its display text does). It calls no seam
# function, so it sits below both and no cycle arises between the core, which
# calls the seam, and the POSIX side of the seam.
set(ORV_SEAM_RULES_SOURCES ${CMAKE_SOURCE_DIR}/platform/portable/ini_rules.cpp
  ${CMAKE_SOURCE_DIR}/platform/portable/stop.cpp ${CMAKE_SOURCE_DIR}/platform/portable/calendar.cpp
  ${CMAKE_SOURCE_DIR}/platform/portable/text.cpp ${CMAKE_SOURCE_DIR}/platform/portable/gmt_offset.cpp)
set(ORV_CORE_SOURCES ${ORV_PORTABLE_SOURCES})
list(REMOVE_ITEM ORV_CORE_SOURCES ${ORV_SEAM_RULES_SOURCES})
add_library(orv_seam_rules STATIC ${ORV_SEAM_RULES_SOURCES})
target_include_directories(orv_seam_rules PUBLIC ${ORV_INCLUDE_DIRS})
target_compile_options(orv_seam_rules PRIVATE ${ORV_WARNINGS})
set_target_properties(orv_seam_rules PROPERTIES POSITION_INDEPENDENT_CODE ON)

add_library(orv_core STATIC ${ORV_CORE_SOURCES})
target_include_directories(orv_core PUBLIC ${ORV_INCLUDE_DIRS})
target_compile_options(orv_core PRIVATE ${ORV_WARNINGS})
target_link_libraries(orv_core PUBLIC orv_seam_rules)

# The POSIX side of the seam (platform/posix/) with ICU for the zones.
# The native programs link orv_native: the portable core, then this side of
# the seam, then the rules both use.
find_package(ICU REQUIRED COMPONENTS i18n uc)
# The name lookup of platform/posix/udp.cpp runs in a worker thread.
find_package(Threads REQUIRED)
add_library(orv_posix STATIC ${ORV_POSIX_SOURCES})
target_include_directories(orv_posix PUBLIC ${ORV_INCLUDE_DIRS})
target_compile_options(orv_posix PRIVATE ${ORV_WARNINGS})
set_target_properties(orv_posix PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(orv_posix PUBLIC orv_seam_rules ICU::i18n ICU::uc Threads::Threads)
add_library(orv_native INTERFACE)
target_link_libraries(orv_native INTERFACE orv_core orv_posix)

# The native programs and the link library.
include(${CMAKE_SOURCE_DIR}/cmake/native_programs.cmake)

# The simulator shares no code with the product.
file(GLOB ORV_SIM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/sim/*.cpp)
if(ORV_SIM_SOURCES)
  add_executable(orv2sim ${ORV_SIM_SOURCES})
  target_compile_options(orv2sim PRIVATE ${ORV_WARNINGS})
  target_link_libraries(orv2sim PRIVATE util)
  # Installed with the programs, so that they and the library's clients can be
  # tried without an access point.
  install(TARGETS orv2sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The LD_PRELOAD shim Wine runs with in the demo and the end-to-end tests, so
# that the Windows programs see the simulator's pseudo-terminal as a serial
# port: built without the sanitizers, since it is loaded into processes that
# are not.
add_library(orv_ptyshim SHARED ${CMAKE_SOURCE_DIR}/tests/e2e/wine_shim/ptyshim.c)
set_target_properties(orv_ptyshim PROPERTIES
  COMPILE_OPTIONS "-O2;-Wall;-Wextra;$<$<BOOL:${ORV_WERROR}>:-Werror>"
  LINK_OPTIONS ""
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_link_libraries(orv_ptyshim PRIVATE ${CMAKE_DL_LIBS})

# The scripted NTP server of the tests and the benchmark, apart from the product
# too, and not installed.
file(GLOB ORV_NTP_SIM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/sim/ntp/*.cpp)
add_executable(orv2ntpsim ${ORV_NTP_SIM_SOURCES})
target_compile_options(orv2ntpsim PRIVATE ${ORV_WARNINGS})

if(ORV_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)

  # The unit tests link the test doubles in place of either side of the seam,
  # and the Win32 side's zone answers over the doubles' in-memory registry.
  file(GLOB ORV_FAKE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fakes/*.cpp)
  file(GLOB ORV_UNIT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/*.cpp)
  add_executable(orv_unit_tests ${ORV_UNIT_SOURCES} ${ORV_FAKE_SOURCES} ${ORV_WIN32_REGISTRY_SOURCES})
  target_include_directories(orv_unit_tests PRIVATE ${ORV_INCLUDE_DIRS} ${CMAKE_SOURCE_DIR}/tests)
  target_compile_options(orv_unit_tests PRIVATE ${ORV_WARNINGS})
  target_link_libraries(orv_unit_tests PRIVATE orv_core GTest::gtest GTest::gtest_main)
  # One CTest entry runs the whole binary: a process per case would pay the
  # sanitizers' start-up hundreds of times.
  # The fault campaign has an entry of its own, so that CTest runs it beside
  # the other unit tests.
  add_test(NAME unit COMMAND orv_unit_tests --gtest_brief=1 --gtest_filter=-*FaultCampaign*)
  add_test(NAME unit.campaign COMMAND orv_unit_tests --gtest_brief=1
                                      --gtest_filter=*FaultCampaign*)

  # The POSIX side of the seam against the real system: temporary files, TZ, ICU.
  file(GLOB ORV_POSIX_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/posix/*.cpp)
  add_executable(orv_posix_tests ${ORV_POSIX_TEST_SOURCES})
  target_include_directories(orv_posix_tests PRIVATE ${ORV_INCLUDE_DIRS} ${CMAKE_SOURCE_DIR}/tests)
  target_compile_options(orv_posix_tests PRIVATE ${ORV_WARNINGS})
  target_compile_definitions(orv_posix_tests PRIVATE ORV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  target_link_libraries(orv_posix_tests PRIVATE orv_native GTest::gtest GTest::gtest_main)
  target_compile_definitions(orv_posix_tests PRIVATE ORV_NTP_SIM="$<TARGET_FILE:orv2ntpsim>")
  add_dependencies(orv_posix_tests orv2ntpsim)
  add_test(NAME posix COMMAND orv_posix_tests --gtest_brief=1)

  # The layers point down only: platform < link < sync < zones = rate = ntp < tools;
  # the core names no Windows call; only platform/win32/ includes Windows headers.
  find_program(ORV_LAYER_PYTHON3 python3)
  if(ORV_LAYER_PYTHON3)
    add_test(NAME layers COMMAND ${ORV_LAYER_PYTHON3} ${CMAKE_SOURCE_DIR}/scripts/check_layers.py
                                 ${CMAKE_SOURCE_DIR})
    add_test(NAME layers.rules COMMAND ${ORV_LAYER_PYTHON3}
                                       ${CMAKE_SOURCE_DIR}/tests/layers/test_check_layers.py)
  endif()
  # Every C and C++ file laid out as .clang-format says (skipped without clang-format-14).
  add_test(NAME format COMMAND sh ${CMAKE_SOURCE_DIR}/scripts/check_format.sh ${CMAKE_SOURCE_DIR})
  set_tests_properties(format PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)

  # The simulator's tests and the end-to-end tests of both builds register themselves here.
  include(${CMAKE_SOURCE_DIR}/tests/sim/sim.cmake OPTIONAL)
  include(${CMAKE_SOURCE_DIR}/tests/e2e/e2e.cmake OPTIONAL)
  include(${CMAKE_SOURCE_DIR}/cmake/native_tests.cmake)
endif()
