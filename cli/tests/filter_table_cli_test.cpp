// The filter, which keeps a table of cycle lengths up to 2^24 between its
// lines, answers each line as the two-bound command, which searches afresh:
// around the table's edge, past it, and at the 32-bit ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_process.h"

namespace {

// The largest cycle length from the two-bound command's result line.
std::string LargestFromCommand(const std::string& i, const std::string& j) {
  const ProcessResult r = RunCli({"--", i, j});
  EXPECT_EQ(r.status, 0) << i << ' ' << j << ": " << r.err;
  const std::string marker = " the max cycle length is ";
  const size_t start = r.out.find(marker);
  if (start == std::string::npos) return "(no result line: " + r.out + ")";
  const size_t from = start + marker.size();
  return r.out.substr(from, r.out.find(' ', from) - from);
}

TEST(CliFilterTable, AnswersAsTheTwoBoundCommandDoes) {
  const std::vector<std::pair<std::string, std::string>> lines = {
      {"1", "100"},
      {"16777215", "16777216"},
      {"16777216", "16777215"},
      {"16777000", "16777500"},
      {"16777216", "16777216"},
      {"16770000", "17000000"},
      {"1", "16777215"},
      {"837799", "837799"},
      {"10", "0"},
      {"-5", "1"},
      {"2147483647", "2147483547"},
      {"-2147483648", "-2147483000"},
      {"-2147483648", "20"},
  };
  std::string input;
  std::string expected;
  for (const auto& [i, j] : lines) {
    input += i + ' ' + j + '\n';
    expected += i + ' ' + j + ' ' + LargestFromCommand(i, j) + '\n';
  }
  const ProcessResult filter = RunCli({}, input);
  EXPECT_EQ(filter.status, 0) << filter.err;
  EXPECT_EQ(filter.err, "");
  EXPECT_EQ(filter.out, expected);
}

}  // namespace
