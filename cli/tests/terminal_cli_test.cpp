// hailstone-cli with a terminal for one of its streams, as a person runs it:
// what it says to someone typing, and a long search's progress and Ctrl+C.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "run_process.h"

namespace {

// Someone typing pairs at a terminal is told what to type and how to end,
// and gets each answer before typing the next, not when the input ends.
TEST(CliFilter, AnswersATypedLineAtOnce) {
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const std::string errPath = testing::TempDir() + "typed_line_err.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, ptsname(terminal), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  char* argv[] = {const_cast<char*>(HAILSTONE_CLI_PATH), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);

  ASSERT_EQ(write(terminal, "1 10\n", 5), 5);
  pollfd ready{out[0], POLLIN, 0};
  std::string answer;
  while (answer.find('\n') == std::string::npos && poll(&ready, 1, 10000) == 1) {
    char buffer[64];
    const ssize_t got = read(out[0], buffer, sizeof buffer);
    if (got <= 0) break;
    answer.append(buffer, static_cast<size_t>(got));
  }
  EXPECT_EQ(answer, "1 10 20\n");

  ASSERT_EQ(write(terminal, "\x04", 1), 1);  // Ctrl+D ends the input
  int raw = 0;
  if (answer.empty()) kill(pid, SIGKILL);
  waitpid(pid, &raw, 0);
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << raw;
  close(out[0]);
  close(terminal);
  EXPECT_EQ(ReadWhole(errPath),
            "hailstone-cli: reading pairs \"LOW HIGH\", one a line, until Ctrl+D; for one range: "
            "hailstone-cli LOW HIGH\n");
  std::remove(errPath.c_str());
}

// A long search at a terminal shows its time, and a Ctrl+C ends it as ever
// (by the signal) once it has said how far it got and how to split the run.
TEST(CliProgress, ACtrlCSaysHowFarTheSearchGot) {
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, ptsname(terminal), O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  posix_spawnattr_setsigdefault(&attributes, &interrupt);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  // Hours on one thread: it is stopped long before.
  const char* args[] = {HAILSTONE_CLI_PATH, "--wide", "--threads", "1", "1",
                        "100000000000000",  nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, args[0], &actions, &attributes, const_cast<char**>(args), environ),
            0);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);

  std::string err;
  const auto readUntil = [&](const std::string& what) {
    pollfd ready{terminal, POLLIN, 0};
    while (err.find(what) == std::string::npos && poll(&ready, 1, 20000) == 1) {
      char buffer[256];
      const ssize_t got = read(terminal, buffer, sizeof buffer);
      if (got <= 0) break;
      err.append(buffer, static_cast<size_t>(got));
    }
    return err.find(what) != std::string::npos;
  };
  EXPECT_TRUE(readUntil(" left")) << err;
  EXPECT_NE(err.find("% of 100000000000000 N, 0:0"), std::string::npos) << err;
  kill(pid, SIGINT);
  EXPECT_TRUE(readUntil("--merge\r\n")) << err;
  int raw = 0;
  waitpid(pid, &raw, 0);
  EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGINT) << raw;
  close(terminal);
  const size_t stop = err.find("hailstone-cli: stopped after 0:0");
  ASSERT_NE(stop, std::string::npos) << err;
  EXPECT_NE(err.find("% of 100000000000000 N; nothing of this search is kept; to stop and go on "
                     "later, run it in parts, such as hailstone-cli --wide --shard K/16 1 "
                     "100000000000000 for each K from 0 to 15, and join their lines with "
                     "hailstone-cli --merge",
                     stop),
            std::string::npos)
      << err;
}

}  // namespace
