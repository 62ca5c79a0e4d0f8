/*
 * Opens a file by its UTF-8 name, converting the name to UTF-16 first on Windows.
 */
#include "open_file.h"

#include <cerrno>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace hailstone::cli {

std::FILE* OpenForReading(std::string_view path) {
#ifdef _WIN32
  const int size = static_cast<int>(path.size());
  // This first call only measures; malformed UTF-8 makes it return 0, reported as EINVAL.
  const int wideSize =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), size, nullptr, 0);
  if (size == 0 || wideSize <= 0) {
    errno = size == 0 ? ENOENT : EINVAL;
    return nullptr;
  }
  std::wstring wide(static_cast<size_t>(wideSize), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), size, wide.data(), wideSize);
  // An embedded NUL would cut the name short and could open another file.
  if (wide.find(L'\0') != std::wstring::npos) {
    errno = ENOENT;
    return nullptr;
  }
  return _wfopen(wide.c_str(), L"rb");
#else
  return std::fopen(std::string(path).c_str(), "rb");
#endif
}

}  // namespace hailstone::cli
