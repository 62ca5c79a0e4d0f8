# Boost.Multiprecision is header-only, so one copy of Debian's host headers
# serves every build, the Windows cross build included. A cross build must
# not see /usr/include as a whole (the host's C library headers would shadow
# MinGW's), so there it gets a directory holding only a link to boost/.
find_path(HAILSTONE_BOOST_INCLUDE_DIR boost/multiprecision/cpp_int.hpp
  PATHS /usr/include
  NO_CMAKE_FIND_ROOT_PATH)
if(NOT HAILSTONE_BOOST_INCLUDE_DIR)
  message(FATAL_ERROR "Boost headers not found: install libboost-dev (scripts/setup)")
endif()

add_library(hailstone_boost_headers INTERFACE)
if(CMAKE_CROSSCOMPILING)
  set(_hailstone_boost_only ${CMAKE_BINARY_DIR}/boost-only)
  file(MAKE_DIRECTORY ${_hailstone_boost_only})
  file(CREATE_LINK ${HAILSTONE_BOOST_INCLUDE_DIR}/boost ${_hailstone_boost_only}/boost
    SYMBOLIC)
  target_include_directories(hailstone_boost_headers SYSTEM INTERFACE ${_hailstone_boost_only})
  # Boost's MinGW configuration distrusts its thread_local, and the
  # multiprecision headers then print a note about old compilers in every
  # file; it uses no thread_local of ours, so the note is only noise.
  target_compile_definitions(hailstone_boost_headers INTERFACE BOOST_MP_DISABLE_DEPRECATE_03_WARNING)
else()
  target_include_directories(hailstone_boost_headers SYSTEM INTERFACE ${HAILSTONE_BOOST_INCLUDE_DIR})
endif()
