#include "terminal.h"

#include <cerrno>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <windows.h>
// windows.h first: shellapi.h builds on it.
#include <shellapi.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace hailstone::cli {

#ifdef _WIN32

namespace {

HANDLE HandleOf(std::FILE* stream) {
  const int fd = _fileno(stream);
  return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

std::string Utf8(const wchar_t* text) {
  // Lone surrogates become U+FFFD, which no bound or option matches.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string result(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
  result.pop_back();  // the terminating NUL
  return result;
}

}  // namespace

void PrepareStandardStreams() {
  // Text mode would turn "\n" into "\r\n" and end piped input at its first
  // Ctrl+Z byte; a console's input keeps it for the Ctrl+Z that ends typing.
  if (!IsTerminal(stdin)) _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

bool IsTerminal(std::FILE* stream) {
  // _isatty also says yes for NUL and other character devices.
  const HANDLE handle = HandleOf(stream);
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode) != 0;
}

bool IsClosedPipe(int error) {
  // Windows has no SIGPIPE: the write fails with ERROR_NO_DATA, which the C
  // library reports as EINVAL, or with ERROR_BROKEN_PIPE (EPIPE); Wine gives
  // ERROR_PIPE_NOT_CONNECTED for a Unix pipe whose reader has gone.
  return error == EPIPE || _doserrno == ERROR_NO_DATA || _doserrno == ERROR_BROKEN_PIPE ||
         _doserrno == ERROR_PIPE_NOT_CONNECTED;
}

size_t ReadInput(char* buffer, size_t size, int& error) {
  const unsigned chunk = size < (1u << 30) ? static_cast<unsigned>(size) : 1u << 30;
  const int got = _read(_fileno(stdin), buffer, chunk);
  if (got < 0) {
    error = errno;
    return 0;
  }
  return static_cast<size_t>(got);
}

void EraseLine(std::FILE* stream, int width) {
  // Older consoles show escape sequences as they are; blanks work on all.
  std::fputc('\r', stream);
  for (int k = 0; k < width; ++k) std::fputc(' ', stream);
  std::fputc('\r', stream);
}

Arguments::Arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide) {
    for (int k = 0; k < count; ++k) store_.push_back(Utf8(wide[k]));
    LocalFree(wide);
  } else {
    store_.assign(argv, argv + argc);
  }
  for (std::string& arg : store_) pointers_.push_back(arg.data());
  pointers_.push_back(nullptr);
}

#else

void PrepareStandardStreams() {
  // A reader that goes away is not an error worth a signal's death; writes
  // see EPIPE and stop quietly instead.
  signal(SIGPIPE, SIG_IGN);
}

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

bool IsClosedPipe(int error) { return error == EPIPE; }

size_t ReadInput(char* buffer, size_t size, int& error) {
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, buffer, size);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) {
      error = errno;
      return 0;
    }
  }
}

void EraseLine(std::FILE* stream, int /*width*/) { std::fputs("\r\033[K", stream); }

Arguments::Arguments(int argc, char** argv) {
  store_.assign(argv, argv + argc);
  for (std::string& arg : store_) pointers_.push_back(arg.data());
  pointers_.push_back(nullptr);
}

#endif

}  // namespace hailstone::cli
