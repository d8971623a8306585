# Fuzz build (clang): the portable logic with libFuzzer's coverage,
# AddressSanitizer and UBSan, and one fuzz target per source in tests/fuzz/.
# fuzz_*.cpp run on the unit tests' doubles (tests/fakes/); fuzz_posix_*.cpp
# run on the POSIX side of the seam instead (real files, real standard input).
# scripts/fuzz.sh configures it in build/fuzz.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "ORV_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
endif()
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

set(ORV_FUZZ_SANITIZERS address,undefined)
add_compile_options(-fsanitize=fuzzer-no-link,${ORV_FUZZ_SANITIZERS} -fno-sanitize-recover=all
  -fno-omit-frame-pointer)

# The portable logic is compiled once for both kinds of target.
add_library(orv_fuzz_portable OBJECT ${ORV_PORTABLE_SOURCES})
target_include_directories(orv_fuzz_portable PUBLIC ${ORV_INCLUDE_DIRS})
target_compile_options(orv_fuzz_portable PRIVATE ${ORV_WARNINGS})

file(GLOB ORV_FAKE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fakes/*.cpp)
add_library(orv_fuzz_core STATIC $<TARGET_OBJECTS:orv_fuzz_portable> ${ORV_FAKE_SOURCES}
  ${ORV_WIN32_REGISTRY_SOURCES}
  ${CMAKE_SOURCE_DIR}/tests/fuzz/support.cpp
  # The rate log's targets check the plot with the unit tests' XML checker.
  ${CMAKE_SOURCE_DIR}/tests/unit/rate_test_support.cpp)
target_include_directories(orv_fuzz_core PUBLIC ${ORV_INCLUDE_DIRS} ${CMAKE_SOURCE_DIR}/tests)
target_compile_options(orv_fuzz_core PRIVATE ${ORV_WARNINGS})

if(ORV_POSIX_SOURCES)
  find_package(ICU REQUIRED COMPONENTS i18n uc)
  add_library(orv_fuzz_posix STATIC $<TARGET_OBJECTS:orv_fuzz_portable> ${ORV_POSIX_SOURCES})
  target_include_directories(orv_fuzz_posix PUBLIC ${ORV_INCLUDE_DIRS} ${CMAKE_SOURCE_DIR}/tests)
  target_compile_options(orv_fuzz_posix PRIVATE ${ORV_WARNINGS})
  target_link_libraries(orv_fuzz_posix PUBLIC ICU::i18n ICU::uc)
endif()

file(GLOB ORV_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz_*.cpp)
foreach(src ${ORV_FUZZ_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_compile_options(${name} PRIVATE ${ORV_WARNINGS})
  if(name MATCHES "^fuzz_posix_")
    target_link_libraries(${name} PRIVATE orv_fuzz_posix)
  else()
    target_link_libraries(${name} PRIVATE orv_fuzz_core)
  endif()
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,${ORV_FUZZ_SANITIZERS})
endforeach()
