#include "terminal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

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
namespace {

// Two copies of the note, so that a Ctrl+C always finds a whole one: the
// other is written, then made current.
struct Note {
  char text[1024];
  size_t size;
};
Note notes[2];
std::atomic<int> currentNote{0};
static_assert(std::atomic<int>::is_always_lock_free, "read from a signal handler");

void StoreNote(std::string_view text) {
  const int next = 1 - currentNote.load();
  Note& note = notes[next];
  note.size = std::min(text.size(), sizeof note.text);
  std::memcpy(note.text, text.data(), note.size);
  currentNote.store(next);
}

}  // namespace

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

std::string EraseLineText(int width) {
  // Older consoles show escape sequences as they are; blanks work on all.
  return '\r' + std::string(static_cast<size_t>(width > 0 ? width : 0), ' ') + '\r';
}

namespace {

BOOL WINAPI OnControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  const Note& note = notes[currentNote.load()];
  DWORD written = 0;
  if (note.size > 0) {
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), note.text, static_cast<DWORD>(note.size), &written,
              nullptr);
  }
  return FALSE;  // the system's own handler then ends the program
}

}  // namespace

void SetInterruptNote(std::string_view text) {
  static const bool installed = SetConsoleCtrlHandler(OnControl, TRUE) != 0;
  (void)installed;
  StoreNote(text);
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

std::string EraseLineText(int /*width*/) { return "\r\033[K"; }

namespace {

void OnInterrupt(int signal) {
  const Note& note = notes[currentNote.load()];
  if (note.size > 0) {
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, note.text, note.size);
  }
  // The handler was reset on the way in: the signal ends the program as if
  // none had been there, with the status a shell expects.
  raise(signal);
}

}  // namespace

void SetInterruptNote(std::string_view text) {
  static const bool installed = [] {
    struct sigaction old {};
    if (sigaction(SIGINT, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return false;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    return sigaction(SIGINT, &action, nullptr) == 0;
  }();
  (void)installed;
  StoreNote(text);
}

Arguments::Arguments(int argc, char** argv) {
  store_.assign(argv, argv + argc);
  for (std::string& arg : store_) pointers_.push_back(arg.data());
  pointers_.push_back(nullptr);
}

#endif

void EraseLine(std::FILE* stream, int width) { std::fputs(EraseLineText(width).c_str(), stream); }

}  // namespace hailstone::cli
