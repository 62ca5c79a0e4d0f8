# The cross build has no Google Benchmark package for its target, so the
# windows-bench build compiles the source of Debian's package along with the
# benchmark ('scripts/setup windows-bench' unpacks it). Other Windows builds
# leave the benchmark out.
set(HAILSTONE_BENCHMARK_SOURCE "" CACHE PATH "Google Benchmark's source tree, for the cross build")
if(NOT HAILSTONE_BENCHMARK_SOURCE)
  return()
endif()
if(NOT EXISTS ${HAILSTONE_BENCHMARK_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "No Google Benchmark source in ${HAILSTONE_BENCHMARK_SOURCE}; "
                      "'scripts/setup windows-bench' unpacks it")
endif()
# Debian's source reads no version from git: this makes it take the one its
# project() states.
set(GIT_VERSION 0.0.0)
foreach(_option TESTING GTEST_TESTS INSTALL WERROR LTO DOXYGEN)
  set(BENCHMARK_ENABLE_${_option} OFF CACHE BOOL "" FORCE)
endforeach()
add_subdirectory(${HAILSTONE_BENCHMARK_SOURCE} ${CMAKE_BINARY_DIR}/benchmark EXCLUDE_FROM_ALL)
