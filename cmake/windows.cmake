# Windows build: the four programs and the Windows test programs.
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()
add_library(orv_win OBJECT ${ORV_PORTABLE_SOURCES} ${ORV_WIN32_SOURCES})
target_include_directories(orv_win PUBLIC ${ORV_INCLUDE_DIRS})
target_compile_options(orv_win PRIVATE ${ORV_WARNINGS})
target_compile_definitions(orv_win PUBLIC WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
set(ORV_WIN_LIBS winmm advapi32 ws2_32)

function(orv_windows_program name entry)
  add_executable(${name} ${entry} $<TARGET_OBJECTS:orv_win>)
  target_include_directories(${name} PRIVATE ${ORV_INCLUDE_DIRS})
  target_compile_options(${name} PRIVATE ${ORV_WARNINGS})
  target_compile_definitions(${name} PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
  target_link_libraries(${name} PRIVATE ${ORV_WIN_LIBS})
  set_target_properties(${name} PROPERTIES OUTPUT_NAME ${name} SUFFIX ".exe")
endfunction()

orv_windows_program(ORV2GET ${CMAKE_SOURCE_DIR}/tools/main_orv2get.cpp)
orv_windows_program(ORV2SET ${CMAKE_SOURCE_DIR}/tools/main_orv2set.cpp)
orv_windows_program(ORV2PARAM ${CMAKE_SOURCE_DIR}/tools/main_orv2param.cpp)
orv_windows_program(ORV2DUMP ${CMAKE_SOURCE_DIR}/tools/main_orv2dump.cpp)

# Windows test and benchmark programs: one executable per source.
file(GLOB ORV_WIN_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/windows_programs/*.cpp
  ${CMAKE_SOURCE_DIR}/bench/win/*.cpp)
foreach(src ${ORV_WIN_TEST_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  orv_windows_program(${name} ${src})
endforeach()
