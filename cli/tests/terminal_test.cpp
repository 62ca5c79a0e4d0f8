#include "terminal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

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

}  // namespace
