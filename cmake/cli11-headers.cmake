# CLI11 is header-only, so Debian's host copy serves every build. A cross
# build must not see /usr/include as a whole (the host's C library headers
# would shadow MinGW's), so there it gets a directory holding only a link
# to CLI/.
find_path(HAILSTONE_CLI11_INCLUDE_DIR CLI/CLI.hpp
  PATHS /usr/include
  NO_CMAKE_FIND_ROOT_PATH)
if(NOT HAILSTONE_CLI11_INCLUDE_DIR)
  message(FATAL_ERROR "CLI11 headers not found: install libcli11-dev (scripts/setup)")
endif()

add_library(hailstone_cli11_headers INTERFACE)
if(CMAKE_CROSSCOMPILING)
  set(_hailstone_cli11_only ${CMAKE_BINARY_DIR}/cli11-only)
  file(MAKE_DIRECTORY ${_hailstone_cli11_only})
  file(CREATE_LINK ${HAILSTONE_CLI11_INCLUDE_DIR}/CLI ${_hailstone_cli11_only}/CLI SYMBOLIC)
  target_include_directories(hailstone_cli11_headers SYSTEM INTERFACE ${_hailstone_cli11_only})
else()
  target_include_directories(hailstone_cli11_headers SYSTEM INTERFACE ${HAILSTONE_CLI11_INCLUDE_DIR})
endif()
