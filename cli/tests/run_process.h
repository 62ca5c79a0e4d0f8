// Runs the built hailstone-cli as a user would, with files for its three
// standard streams so that nothing can block on a full pipe.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

struct ProcessResult {
  int status = -1;    // exit status, or 128 + signal
  long maxRssKb = 0;  // the child's peak resident memory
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

// stdoutPath lets a test hand over a special file such as /dev/full;
// stdinPath a special one such as a directory.
inline ProcessResult RunCli(const std::vector<std::string>& args, const std::string& input = "",
                            const char* stdoutPath = nullptr, const char* stdinPath = nullptr) {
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
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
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
