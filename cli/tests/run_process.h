// Runs the built hailstone-cli as a user would, with files for its three
// standard streams so that nothing can block on a full pipe.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

// Cases that need POSIX (bytes that are no text as arguments, /dev/full,
// a directory as input) are skipped on Windows.
#ifdef _WIN32
inline constexpr bool kPosix = false;
#else
inline constexpr bool kPosix = true;
#endif

struct ProcessResult {
  int status = -1;     // exit status, or 128 + signal
  long maxRssKb = -1;  // the child's peak resident memory, where it can be known
  std::string out;
  std::string err;
};

inline std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Stand-ins for stdoutPath (compared by address): standard output not open
// at all, or a pipe whose reading end is already closed.
inline const char kClosedStdout[] = "(closed)";
inline const char kBrokenPipe[] = "(broken pipe)";
// Standard input not open at all.
inline const char kClosedStdin[] = "(closed)";
// Standard error into the same file as standard output, as "2>&1" does;
// what the program wrote to either comes back in out, in its order.
inline const char kWithStdout[] = "(with stdout)";

#ifdef _WIN32

// One argument as the C library's command-line parser reads it back:
// backslashes count only in front of a quote.
inline std::string QuoteArgument(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, '\\');
  return quoted + '"';
}

inline std::wstring Wide(const std::string& utf8) {
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}

// Arguments are UTF-8 and reach the program as the wide characters they
// encode, as typed into a console would. There is no /dev/full here, and
// stdinPath names a file only. The peak memory stays unknown: Wine cannot
// tell it for a process that has ended.
inline ProcessResult RunCli(const std::vector<std::string>& args, const std::string& input = "",
                            const char* stdoutPath = nullptr, const char* stdinPath = nullptr,
                            const char* stderrPath = nullptr) {
  static int runs = 0;
  char tempDir[MAX_PATH + 1] = {};
  if (GetTempPathA(sizeof tempDir, tempDir) == 0) return {};
  const std::string base = std::string(tempDir) + "hailstone-cli-test-" +
                           std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++runs);
  const std::string inPath = base + ".in", outPath = base + ".out", errPath = base + ".err";
  { std::ofstream(inPath, std::ios::binary) << input; }

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  auto open = [&](const std::string& path, bool write) {
    return CreateFileA(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput =
      stdinPath == kClosedStdin ? nullptr : open(stdinPath ? stdinPath : inPath, false);
  HANDLE pipeRead = nullptr;
  if (stdoutPath == kClosedStdout) {
    startup.hStdOutput = nullptr;
  } else if (stdoutPath == kBrokenPipe) {
    if (!CreatePipe(&pipeRead, &startup.hStdOutput, &inherit, 0)) return {};
    CloseHandle(pipeRead);  // nobody will ever read
  } else {
    startup.hStdOutput = open(stdoutPath ? stdoutPath : outPath, true);
  }
  startup.hStdError = stderrPath == kWithStdout ? startup.hStdOutput : open(errPath, true);

  std::string commandLine = QuoteArgument(HAILSTONE_CLI_PATH);
  for (const std::string& a : args) commandLine += ' ' + QuoteArgument(a);
  std::wstring wideCommandLine = Wide(commandLine);

  ProcessResult result;
  PROCESS_INFORMATION process{};
  if (CreateProcessW(Wide(HAILSTONE_CLI_PATH).c_str(), wideCommandLine.data(), nullptr, nullptr,
                     TRUE, 0, nullptr, nullptr, &startup, &process)) {
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    result.status = static_cast<int>(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  if (startup.hStdError == startup.hStdOutput)
    startup.hStdError = nullptr;  // one handle, closed once
  for (HANDLE h : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
    if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  result.out = ReadWhole(outPath);
  result.err = ReadWhole(errPath);
  std::remove(inPath.c_str());
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  return result;
}

#else

// stdoutPath lets a test hand over a special file such as /dev/full;
// stdinPath a special one such as a directory.
inline ProcessResult RunCli(const std::vector<std::string>& args, const std::string& input = "",
                            const char* stdoutPath = nullptr, const char* stdinPath = nullptr,
                            const char* stderrPath = nullptr) {
  char dir[] = "/tmp/hailstone-cli-test-XXXXXX";
  if (!mkdtemp(dir)) return {};
  const std::string base = dir;
  const std::string inPath = base + "/in", outPath = base + "/out", errPath = base + "/err";
  { std::ofstream(inPath, std::ios::binary) << input; }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdinPath == kClosedStdin) {
    posix_spawn_file_actions_addclose(&actions, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, stdinPath ? stdinPath : inPath.c_str(), O_RDONLY,
                                     0);
  }
  int pipeEnds[2] = {-1, -1};
  if (stdoutPath == kClosedStdout) {
    posix_spawn_file_actions_addclose(&actions, 1);
  } else if (stdoutPath == kBrokenPipe) {
    if (pipe(pipeEnds) != 0) return {};
    close(pipeEnds[0]);  // nobody will ever read
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, stdoutPath ? stdoutPath : outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  if (stderrPath == kWithStdout) {
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
  }
  std::vector<std::string> argvStore = {HAILSTONE_CLI_PATH};
  argvStore.insert(argvStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argvStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  ProcessResult result;
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int raw = 0;
    struct rusage usage {};
    wait4(pid, &raw, 0, &usage);
    result.maxRssKb = usage.ru_maxrss;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  }
  posix_spawn_file_actions_destroy(&actions);
  if (pipeEnds[1] >= 0) close(pipeEnds[1]);
  result.out = ReadWhole(outPath);
  result.err = ReadWhole(errPath);
  std::remove(inPath.c_str());
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  rmdir(dir);
  return result;
}

#endif
