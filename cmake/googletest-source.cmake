# The cross build has no GoogleTest package for its target, so it builds
# Debian's GoogleTest source (package googletest) along with the tests.
set(HAILSTONE_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's source tree")
if(NOT EXISTS ${HAILSTONE_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest source in ${HAILSTONE_GOOGLETEST_SOURCE}; "
                      "'scripts/setup windows' installs it")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${HAILSTONE_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
