// What the programs that work hailstone.exe from outside share: starting it,
// finding its window, and reading and writing its controls' texts.
#ifndef HAILSTONE_UI_WIN32_TESTS_WINDOW_SESSION_H_
#define HAILSTONE_UI_WIN32_TESTS_WINDOW_SESSION_H_

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>

#include "control_ids.h"
#include "hailstone/ui/layout.h"

namespace hailstone::win32::driving {

inline bool WaitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Sleep(20);
  }
  return true;
}

inline std::string Text(HWND window) {
  const auto length = SendMessageA(window, WM_GETTEXTLENGTH, 0, 0);
  std::string text(static_cast<size_t>(length) + 1, '\0');
  const auto copied =
      SendMessageA(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(copied));
  return text;
}

inline void SetText(HWND window, const std::string& text) {
  SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Wine maps the Linux root to drive Z:, so paths from the build tree work.
inline std::string WindowsPath(const char* path) {
  std::string out = path;
  if (!out.empty() && out[0] == '/') {
    for (char& c : out) {
      if (c == '/') c = '\\';
    }
    out = "Z:" + out;
  }
  return out;
}

// The started program and its main window; form stays null when the
// program did not start or its window did not show in time.
struct Session {
  PROCESS_INFORMATION process{};
  HWND form = nullptr;
  DWORD thread = 0;
  DWORD owner = 0;  // the process the window belongs to
  bool started = false;
};

inline Session StartProgram(const std::string& exe) {
  Session session;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  std::string commandLine = "\"" + exe + "\"";
  session.started = CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                                   nullptr, nullptr, &startup, &session.process) != FALSE;
  if (!session.started) return session;
  WaitForInputIdle(session.process.hProcess, 20000);
  HWND form = nullptr;
  WaitFor(
      [&] {
        form = FindWindowA(kFormWindowClass, std::string(ui::kForm.caption).c_str());
        return form && IsWindowVisible(form);
      },
      std::chrono::seconds(30));
  session.form = form;
  if (form) session.thread = GetWindowThreadProcessId(form, &session.owner);
  return session;
}

// Closes the window and waits for the program's end; false when it had to
// be killed.
inline bool EndProgram(Session& session, DWORD* exitCode) {
  if (!session.started) return false;
  if (session.form) PostMessageA(session.form, WM_CLOSE, 0, 0);
  const bool ended = WaitForSingleObject(session.process.hProcess, 20000) == WAIT_OBJECT_0;
  *exitCode = STILL_ACTIVE;
  GetExitCodeProcess(session.process.hProcess, exitCode);
  if (!ended) TerminateProcess(session.process.hProcess, 1);
  CloseHandle(session.process.hThread);
  CloseHandle(session.process.hProcess);
  session.started = false;
  return ended;
}

}  // namespace hailstone::win32::driving

#endif  // HAILSTONE_UI_WIN32_TESTS_WINDOW_SESSION_H_
