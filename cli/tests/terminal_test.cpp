#include "terminal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "progress_line.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

using hailstone::cli::IsTerminal;

#ifdef _WIN32
constexpr const char* kNullDevice = "NUL";
#else
constexpr const char* kNullDevice = "/dev/null";
#endif

// Progress goes to standard error only when this says yes, so a file, a pipe
// or the null device must never get it.
TEST(Terminal, FilesPipesAndTheNullDeviceAreNone) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(IsTerminal(file));
  std::fclose(file);

  std::FILE* null = std::fopen(kNullDevice, "w");
  ASSERT_NE(null, nullptr);
  EXPECT_FALSE(IsTerminal(null));
  std::fclose(null);

  int ends[2];
#ifdef _WIN32
  ASSERT_EQ(_pipe(ends, 4096, _O_BINARY), 0);
  std::FILE* pipe = _fdopen(ends[1], "w");
#else
  ASSERT_EQ(::pipe(ends), 0);
  std::FILE* pipe = fdopen(ends[1], "w");
#endif
  ASSERT_NE(pipe, nullptr);
  EXPECT_FALSE(IsTerminal(pipe));
  std::fclose(pipe);
#ifdef _WIN32
  _close(ends[0]);
#else
  close(ends[0]);
#endif
}

TEST(Terminal, AConsoleIsOne) {
#ifdef _WIN32
  // A console hands out its standard handles for reading and writing, and
  // asking for its mode needs both.
  auto openConsole = [] {
    return CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
  };
  HANDLE handle = openConsole();
  if (handle == INVALID_HANDLE_VALUE && (AllocConsole() || (FreeConsole() && AllocConsole()))) {
    handle = openConsole();
  }
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
    // Wine makes a working console only on a terminal or an X display.
    GTEST_SKIP() << "no console here (error " << GetLastError() << ")";
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY);
  ASSERT_GE(fd, 0);
  std::FILE* console = _fdopen(fd, "w");
#else
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::FILE* console = std::fopen(ptsname(master), "w");
#endif
  ASSERT_NE(console, nullptr);
  EXPECT_TRUE(IsTerminal(console));
  std::fclose(console);
#ifndef _WIN32
  close(master);
#endif
}

using hailstone::cli::ProgressLine;
using hailstone::cli::ProgressText;
using std::chrono::milliseconds;

TEST(ProgressLine, SaysHowLongItHasRunAndHowLongItHasLeft) {
  struct Case {
    uint64_t done, total;
    milliseconds elapsed;
    const char* text;
    uint64_t firstDone = 0;
    milliseconds firstAt{0};
  };
  const Case cases[] = {
      {500, 1000, milliseconds(6000), " 50.0% of 1000 N, 0:06 elapsed, 0:06 left"},
      // Left at the pace so far, rounded up, from the time to the millisecond.
      {420, 1000, milliseconds(6900), " 42.0% of 1000 N, 0:06 elapsed, 0:10 left"},
      {1, 2, milliseconds(3723000), " 50.0% of 2 N, 1:02:03 elapsed, 1:02:03 left"},
      {999, 1000, milliseconds(1000), " 99.9% of 1000 N, 0:01 elapsed, 0:01 left"},
      // Nothing done yet: no pace to go by.
      {0, 100000000000, milliseconds(2500), "  0.0% of 100000000000 N, 0:02 elapsed"},
      // Half ruled out at once, then 100 N in 5 s: the rest at that pace.
      {600, 1000, milliseconds(6000), " 60.0% of 1000 N, 0:06 elapsed, 0:20 left", 500,
       milliseconds(1000)},
      {500, 1000, milliseconds(6000), " 50.0% of 1000 N, 0:06 elapsed", 500, milliseconds(1000)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgressText(c.done, c.total, c.elapsed, c.firstDone, c.firstAt), c.text);
  }
}

std::atomic<int> clockReads{0};

// Every look at this clock finds it 400 ms later than the last.
ProgressLine::Clock::time_point SteppingClock() {
  return ProgressLine::Clock::time_point(milliseconds(400) * clockReads.fetch_add(1));
}

std::string Contents(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  return text;
}

// A caller may report after every N; the clock is read a few times a second
// all the same, and the line is drawn from those reads.
TEST(ProgressLine, ReadsTheClockAFewTimesASecondHoweverOftenItIsCalled) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  clockReads = 0;
  uint64_t calls = 0;
  const auto start = std::chrono::steady_clock::now();
  std::chrono::duration<double> spent{};
  {
    ProgressLine line(file, true, SteppingClock);
    while (spent < milliseconds(1500)) {
      for (int k = 0; k < 1000; ++k) line.Update(++calls % 1000, 1000);
      spent = std::chrono::steady_clock::now() - start;
    }
    EXPECT_NE(Contents(file).find("hailstone-cli: "), std::string::npos);
    EXPECT_NE(Contents(file).find(" elapsed"), std::string::npos);
  }
  EXPECT_GT(calls, 100000u);
  EXPECT_GE(clockReads.load(), 3);  // the one at the start, and enough to pass a second
  EXPECT_LE(clockReads.load(), 1 + static_cast<int>(spent.count() * 5) + 1);
  // Once the search is over, its line is gone.
  EXPECT_EQ(Contents(file).back(), hailstone::cli::EraseLineText(0).back());
  std::fclose(file);
}

TEST(ProgressLine, NothingOffATerminal) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  clockReads = 0;
  {
    ProgressLine line(file, false, SteppingClock);
    for (int k = 0; k < 100000; ++k) line.Update(1, 2);
  }
  EXPECT_EQ(Contents(file), "");
  EXPECT_LE(clockReads.load(), 1);
  std::fclose(file);
}

}  // namespace
