#include "handler_guard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace hailstone::win32 {
namespace {

// What an error box showed before a user would have pressed its OK button.
struct ShownBox {
  std::string title;
  std::string text;
};

// Waits for the error box of this program, reads it and presses OK.
std::thread CloseErrorBox(ShownBox& shown) {
  return std::thread([&shown] {
    const std::string title = DefaultTitle();
    for (int tries = 0; tries < 1500; ++tries) {
      if (HWND box = FindWindowA("#32770", title.c_str())) {
        char text[256] = {};
        GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
        char caption[256] = {};
        GetWindowTextA(box, caption, sizeof caption);
        shown = {caption, text};
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
}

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
    ShownBox shown;
    std::thread closer = CloseErrorBox(shown);
    const bool finished = RunHandler(nullptr, c.handler);
    closer.join();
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
