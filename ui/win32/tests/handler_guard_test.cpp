#include "handler_guard.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace hailstone::win32 {
namespace {

// What an error box showed before a user would have pressed its OK button.
struct ShownBox {
  std::string title;
  std::string text;
};

// Waits on a thread of its own for this program's error box, reads it and
// presses OK, as a user would. Win32 threads: the toolchain's thread model
// may have no std::thread.
class ErrorBoxCloser {
 public:
  ErrorBoxCloser() : thread_(CreateThread(nullptr, 0, &Run, this, 0, nullptr)) {}
  ~ErrorBoxCloser() { Join(); }
  ErrorBoxCloser(const ErrorBoxCloser&) = delete;
  ErrorBoxCloser& operator=(const ErrorBoxCloser&) = delete;

  const ShownBox& Join() {
    if (thread_) {
      WaitForSingleObject(thread_, INFINITE);
      CloseHandle(thread_);
      thread_ = nullptr;
    }
    return shown_;
  }

 private:
  static DWORD WINAPI Run(void* self) {
    auto& shown = static_cast<ErrorBoxCloser*>(self)->shown_;
    const std::string title = DefaultTitle();
    for (int tries = 0; tries < 1500; ++tries) {
      if (HWND box = FindWindowA("#32770", title.c_str())) {
        char text[256] = {};
        GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
        char caption[256] = {};
        GetWindowTextA(box, caption, sizeof caption);
        shown = {caption, text};
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        return 0;
      }
      Sleep(20);
    }
    return 1;
  }

  ShownBox shown_;
  HANDLE thread_;
};

TEST(HandlerGuard, TitleIsTheExecutablesNameWithoutExtension) {
  EXPECT_EQ(DefaultTitle(), "hailstone_win32_tests");
}

TEST(HandlerGuard, ShowsWhatEscapesAHandlerAndGoesOn) {
  struct Case {
    void (*handler)();
    const char* text;
  };
  const Case cases[] = {
      {[] { throw std::runtime_error("Out of system resources"); }, "Out of system resources"},
      {[] { throw 42; }, "Unknown exception"},
  };
  for (const Case& c : cases) {
    ErrorBoxCloser closer;
    const bool finished = RunHandler(nullptr, c.handler);
    const ShownBox shown = closer.Join();
    EXPECT_FALSE(finished);
    EXPECT_EQ(shown.title, "hailstone_win32_tests");
    EXPECT_EQ(shown.text, c.text);
  }
  int runs = 0;
  EXPECT_TRUE(RunHandler(nullptr, [&] { ++runs; }));
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace hailstone::win32
