include_guard(GLOBAL)

# Header-only libraries from Debian's host packages (Boost.Multiprecision,
# CLI11) serve every build, the Windows cross build included. A cross build
# must not see /usr/include as a whole (the host's C library headers would
# shadow MinGW's), so there each library gets a directory holding only a
# link to its own folder of headers.
#
#   hailstone_host_headers(TARGET FOLDER PROBE PACKAGE)
# makes the INTERFACE library TARGET for the headers in /usr/include/FOLDER,
# found by the header PROBE (a path below /usr/include) and installed by
# PACKAGE.
function(hailstone_host_headers target folder probe package)
  string(MAKE_C_IDENTIFIER "HAILSTONE_${folder}_INCLUDE_DIR" var)
  string(TOUPPER "${var}" var)
  find_path(${var} ${probe} PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
  if(NOT ${var})
    message(FATAL_ERROR "${folder} headers not found: install ${package} (scripts/setup)")
  endif()
  add_library(${target} INTERFACE)
  if(CMAKE_CROSSCOMPILING)
    set(only ${CMAKE_BINARY_DIR}/host-headers/${folder})
    file(MAKE_DIRECTORY ${only})
    file(CREATE_LINK ${${var}}/${folder} ${only}/${folder} SYMBOLIC)
    target_include_directories(${target} SYSTEM INTERFACE ${only})
  else()
    target_include_directories(${target} SYSTEM INTERFACE ${${var}})
  endif()
endfunction()
