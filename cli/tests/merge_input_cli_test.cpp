// The merge's input that never ends: the merge refuses at the first bad
// line, without waiting for the rest.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "refusal.h"
#include "run_process.h"

#ifndef _WIN32
#include <signal.h>

namespace {

// Runs hailstone-cli --merge on a pipe that text is written into, over and
// over, until the pipe breaks: the exit status, or -1 if it had not ended
// within 20 s (then it is killed).
int MergeOfEndless(const std::string& text) {
  signal(SIGPIPE, SIG_IGN);
  int in[2];
  if (pipe(in) != 0) return -2;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_addclose(&actions, in[0]);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>(HAILSTONE_CLI_PATH), const_cast<char*>("--merge"), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  if (spawned != 0) {
    close(in[1]);
    return -2;
  }
  std::thread writer([fd = in[1], &text] {
    while (write(fd, text.data(), text.size()) > 0) {
    }
    close(fd);
  });
  int raw = 0;
  int status = -1;
  for (int waited = 0; waited < 2000; ++waited) {
    if (waitpid(pid, &raw, WNOHANG) == pid) {
      status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      break;
    }
    usleep(10000);
  }
  if (status == -1) {
    kill(pid, SIGKILL);
    waitpid(pid, &raw, 0);
  }
  writer.join();
  return status;
}

TEST(CliMergeInput, StopsAtTheFirstBadLineOfAnInputThatNeverEnds) {
  EXPECT_EQ(MergeOfEndless("not a shard line\n"), 2);
  // One line that never ends: refused once it passes the limit.
  EXPECT_EQ(MergeOfEndless(std::string(65536, 'h')), 2);
  const ProcessResult zeros = RunCli({"--merge", "/dev/zero"});
  EXPECT_EQ(zeros.status, 2);
  EXPECT_EQ(zeros.err, "hailstone-cli: '/dev/zero':1: longer than 1048576 bytes\n");
}

// Read through one reader, the merge's inputs and a checked file alike.
TEST(CliMergeInput, AnInputThatCannotBeReadIsNamed) {
  const Refusal cases[] = {
      {{"--merge", "/"}, "cannot read '/': Is a directory"},
      {{"--check-shard", "0/2", "/"}, "cannot read '/': Is a directory"},
  };
  ExpectEachRefused(cases);
  // Standard input a directory.
  const std::vector<std::string> fromStdin[] = {{"--merge"}, {"--check-shard", "0/2", "-"}};
  for (const std::vector<std::string>& args : fromStdin) {
    ExpectRefused(RunCli(args, "", nullptr, "/"), "cannot read stdin: Is a directory", args[0]);
  }
}

}  // namespace
#endif
