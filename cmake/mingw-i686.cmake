# Cross build for 32-bit Windows with Debian's MinGW-w64 toolchain, in its
# posix thread model: GoogleTest needs std::mutex, which GCC 12's win32
# model lacks. (The engine builds in either.)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(_hailstone_triple i686-w64-mingw32)
set(CMAKE_C_COMPILER ${_hailstone_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_hailstone_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_hailstone_triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${_hailstone_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything the programs need from the compiler (libstdc++, libgcc,
# winpthread, and libssp for the stack protector) goes into the .exe, so it
# runs with Windows' own DLLs alone. ASLR and DEP are this linker's defaults;
# named here so that they stay. (MinGW's headers of this release have no
# fortified functions.)
set(CMAKE_CXX_FLAGS_INIT "-fstack-protector-strong")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--dynamicbase -Wl,--nxcompat")

# Cross-built tests run under 32-bit Wine, in a prefix inside the build tree.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run ${CMAKE_BINARY_DIR}/wine)
