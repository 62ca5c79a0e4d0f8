// What every refused run looks like: status 2, nothing on standard output,
// and one short line on standard error, the program's name first, that
// says what was wrong.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "run_process.h"

struct Refusal {
  std::vector<std::string> args;
  std::string errPart;  // a piece of the one-line message
  bool bytes = false;   // arguments that are no text: POSIX passes them, Windows cannot
};

// what names the case in a failure's message.
inline void ExpectRefused(const ProcessResult& r, const std::string& errPart,
                          const std::string& what) {
  EXPECT_EQ(r.status, 2) << what << ": " << r.err;
  EXPECT_EQ(r.out, "") << what;
  EXPECT_NE(r.err.find(errPart), std::string::npos) << what << ": " << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  EXPECT_EQ(r.err.rfind("hailstone-cli: ", 0), 0u) << r.err;
  EXPECT_LT(r.err.size(), 200u) << "short: " << r.err;
}

// Each case run with the given arguments in front of its own.
inline void ExpectEachRefused(std::span<const Refusal> cases,
                              const std::vector<std::string>& before = {}) {
  for (const Refusal& c : cases) {
    if (c.bytes && !kPosix) continue;
    std::vector<std::string> args = before;
    args.insert(args.end(), c.args.begin(), c.args.end());
    ExpectRefused(RunCli(args), c.errPart, c.errPart);
  }
}
