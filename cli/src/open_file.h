// Opening a file named on the command line.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace hailstone::cli {

// Opens path (UTF-8, as the arguments are) for reading bytes; null with
// errno set if it cannot. Windows takes the name through its wide API, so a
// name outside the code page still opens.
std::FILE* OpenForReading(std::string_view path);

// Why path could not be opened, from the errno OpenForReading left: its
// text, and a hint where a name outside ASCII may be what failed.
std::string OpenFailure(std::string_view path, int error);

}  // namespace hailstone::cli
