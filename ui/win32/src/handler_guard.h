// Keeps the message loop going when an event handler fails: the exception
// is shown in an error box and the program carries on, as a message loop
// that catches whatever escapes a handler does.
#pragma once

#include <windows.h>

#include <exception>
#include <string>
#include <string_view>

namespace hailstone::win32 {

// The title of the program's own message boxes when it sets none: its
// executable's file name without the extension.
std::string DefaultTitle();

// Shows `message` in an error box owned by `owner`, titled DefaultTitle().
void ShowHandlerError(HWND owner, std::string_view message);

// Runs `handler`; an exception that escapes it is shown and swallowed, so
// that it never unwinds through the system's code that called the window
// procedure. Returns whether the handler finished normally.
template <typename Handler>
bool RunHandler(HWND owner, Handler&& handler) noexcept {
  try {
    try {
      handler();
      return true;
    } catch (const std::exception& e) {
      ShowHandlerError(owner, e.what());
    } catch (...) {
      ShowHandlerError(owner, "Unknown exception");
    }
  } catch (...) {
    // Even the error box failed (no memory left for it): carry on silently.
  }
  return false;
}

}  // namespace hailstone::win32
