# What `cmake --install` puts where (and so what the Debian package holds):
# the programs, liborv2link.so.1 with its development files (header,
# orv2link.pc, the CMake package config), the udev rule, the bash completion,
# and the user's documentation with the sample ORV2PARAM.INI; the simulator
# (cmake/native.cmake).
include(CMakePackageConfigHelpers)
set(ORV_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/orv2-tools)
set(ORV_CMAKE_CONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/orv2link)

install(TARGETS ${ORV_NATIVE_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS orv2link LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${CMAKE_SOURCE_DIR}/link/rux.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orv2)

configure_file(${CMAKE_SOURCE_DIR}/packaging/orv2link.pc.in ${CMAKE_BINARY_DIR}/orv2link.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/orv2link.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The config finds the prefix from its own place, so the tree can move.
file(RELATIVE_PATH ORV_CONFIG_TO_PREFIX "${CMAKE_INSTALL_PREFIX}/${ORV_CMAKE_CONFIG_DIR}"
     "${CMAKE_INSTALL_PREFIX}")
configure_file(${CMAKE_SOURCE_DIR}/packaging/orv2linkConfig.cmake.in
               ${CMAKE_BINARY_DIR}/orv2linkConfig.cmake @ONLY)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/orv2linkConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/orv2linkConfig.cmake ${CMAKE_BINARY_DIR}/orv2linkConfigVersion.cmake
  DESTINATION ${ORV_CMAKE_CONFIG_DIR})

# udev reads rules from <prefix>/lib/udev/rules.d only for the prefix /usr;
# a build installed elsewhere copies the rule to /etc/udev/rules.d (README).
install(FILES ${CMAKE_SOURCE_DIR}/packaging/70-orv2-access-point.rules
  DESTINATION ${CMAKE_INSTALL_PREFIX}/lib/udev/rules.d)

# bash-completion loads a completion by the command's name.
foreach(program ${ORV_NATIVE_PROGRAMS} orv2sim)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/orv2-tools.bash-completion
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME ${program})
endforeach()

# The user's pages, in the folders the README's links name: the README, the
# rate log, true time and the safety choices. The developer's pages (building,
# testing, the simulator's internals, fuzzing, benchmarks) stay in the sources.
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/sample/ORV2PARAM.INI
  DESTINATION ${ORV_DOC_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/docs/rate.md ${CMAKE_SOURCE_DIR}/docs/ntp.md
  ${CMAKE_SOURCE_DIR}/docs/safety.md DESTINATION ${ORV_DOC_DIR}/docs)

# The library's manual page (the programs' own are made from their --help by
# scripts/package.sh).
install(FILES ${CMAKE_SOURCE_DIR}/packaging/orv2link.3 DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)

# The suite's version for scripts/package.sh, which names the releases by it.
file(WRITE ${CMAKE_BINARY_DIR}/orv2-version.txt "${PROJECT_VERSION}\n")
