/*
 * Shows a handler's error in a modal box whose title is worked out from the running executable's
 * path on every call.
 */
#include "handler_guard.h"

#include <array>

namespace hailstone::win32 {

std::string DefaultTitle() {
  std::array<char, MAX_PATH> path{};
  const DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
  std::string name(path.data(), length);
  // Without a separator, npos + 1 wraps to 0 and nothing is erased.
  name.erase(0, name.find_last_of("\\/:") + 1);
  if (const size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) {
    name.erase(dot);
  }
  return name;
}

void ShowHandlerError(HWND owner, std::string_view message) {
  const std::string text(message);
  MessageBoxA(owner, text.c_str(), DefaultTitle().c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace hailstone::win32
