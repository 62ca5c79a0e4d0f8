/*
 * Opens files by UTF-8 name and words the reason when that fails. On Windows the name is converted
 * to UTF-16 first, and names refused before the open set errno themselves, so the caller can pass
 * errno on to OpenFailure either way.
 */
#include "open_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace hailstone::cli {

std::FILE* OpenForReading(std::string_view path) {
#ifdef _WIN32
  const int size = static_cast<int>(path.size());
  const int wideSize =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), size, nullptr, 0);
  // The conversion returns 0 for an empty name as well as for invalid UTF-8, so size tells ENOENT
  // from EINVAL.
  if (size == 0 || wideSize <= 0) {
    errno = size == 0 ? ENOENT : EINVAL;
    return nullptr;
  }
  std::wstring wide(static_cast<size_t>(wideSize), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), size, wide.data(), wideSize);
  // _wfopen stops at the first NUL, so "a\0b" would otherwise open "a".
  if (wide.find(L'\0') != std::wstring::npos) {
    errno = ENOENT;
    return nullptr;
  }
  return _wfopen(wide.c_str(), L"rb");
#else
  // A string_view need not end in a NUL; the copy does.
  return std::fopen(std::string(path).c_str(), "rb");
#endif
}

std::string OpenFailure(std::string_view path, int error) {
  std::string reason = std::strerror(error);
#ifdef _WIN32
  // Wine keeps Windows names as Unix names in the Unix locale's encoding:
  // without a UTF-8 locale a name outside ASCII names no file at all.
  const bool outsideAscii = std::any_of(
      path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  const bool underWine =
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  if (error == ENOENT && outsideAscii && underWine) {
    reason += " (under Wine a name outside ASCII needs a UTF-8 locale, such as LANG=C.UTF-8)";
  }
#else
  static_cast<void>(path);
#endif
  return reason;
}

}  // namespace hailstone::cli
