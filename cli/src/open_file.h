// Opening a file named on the command line.
#pragma once

#include <cstdio>
#include <string_view>

namespace hailstone::cli {

// Opens path (UTF-8, as the arguments are) for reading bytes; null with
// errno set if it cannot. Windows takes the name through its wide API, so a
// name outside the code page still opens.
std::FILE* OpenForReading(std::string_view path);

}  // namespace hailstone::cli
