// Times one search in the real hailstone.exe, worked from outside as a user
// would: window_timer HAILSTONE_EXE LOW HIGH
// Puts LOW and HIGH into Edit1 and Edit2, clicks SeatchBtn and prints two
// lines: the seconds the click took, then the line Memo2 holds. The program
// is started and its window found before the clock starts; BM_CLICK returns
// once the click handler has returned, that is once Memo2 holds the line.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "control_ids.h"
#include "hailstone/ui/layout.h"
#include "window_session.h"

namespace driving = hailstone::win32::driving;
using hailstone::ui::ControlId;

namespace {

HWND Control(HWND form, ControlId id) {
  return GetDlgItem(form, hailstone::win32::ControlWindowId(id));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: window_timer HAILSTONE_EXE LOW HIGH\n");
    return 2;
  }
  const std::string exe = driving::WindowsPath(argv[1]);
  driving::Session session = driving::StartProgram(exe);
  if (!session.started) {
    std::fprintf(stderr, "window_timer: cannot start %s (error %lu)\n", exe.c_str(),
                 GetLastError());
    return 1;
  }
  int status = 0;
  if (!session.form) {
    std::fprintf(stderr, "window_timer: the window did not open\n");
    status = 1;
  } else {
    driving::SetText(Control(session.form, ControlId::Edit1), argv[2]);
    driving::SetText(Control(session.form, ControlId::Edit2), argv[3]);
    const HWND memo2 = Control(session.form, ControlId::Memo2);
    driving::SetText(memo2, "");

    const auto start = std::chrono::steady_clock::now();
    SendMessageA(Control(session.form, ControlId::SeatchBtn), BM_CLICK, 0, 0);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

    std::string line = driving::Text(memo2);
    if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) {
      line.resize(line.size() - 2);
    } else {
      std::fprintf(stderr, "window_timer: Memo2 holds no finished line\n");
      status = 1;
    }
    std::printf("%.3f\n%s\n", took.count(), line.c_str());
  }
  DWORD exitCode = STILL_ACTIVE;
  if (!driving::EndProgram(session, &exitCode) || exitCode != 0) {
    std::fprintf(stderr, "window_timer: the program did not end cleanly (exit code %lu)\n",
                 exitCode);
    status = 1;
  }
  return status;
}
