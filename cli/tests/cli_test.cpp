#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_process.h"

namespace {

struct LineCase {
  std::vector<std::string> args;
  std::string out;
};

TEST(Cli, PrintsTheResultLine) {
  const LineCase cases[] = {
      {{"1", "100"}, "Between 1 and 100 the max cycle length is 119 for N=97\n"},
      {{"$1", "0x64"}, "Between 1 and 100 the max cycle length is 119 for N=97\n"},
      {{"-5", "5"}, "Between -5 and 5 the max cycle length is 8 for N=3\n"},
      {{"--", "-5", "5"}, "Between -5 and 5 the max cycle length is 8 for N=3\n"},
      {{"-x10", "-$1"}, "Between -16 and -1 the max cycle length is 1 for N=-16\n"},
      {{"--threads", "3", "1", "1000000"},
       "Between 1 and 1000000 the max cycle length is 525 for N=837799\n"},
      {{"--threads=1", "13", "12"}, "Between 13 and 12 the max cycle length is 10 for N=12\n"},
      {{" 10", " 1"}, "Between 10 and 1 the max cycle length is 20 for N=9\n"},
      {{"2147483640", "2147483647"},
       "Between 2147483640 and 2147483647 the max cycle length is 451 for N=2147483644\n"},
  };
  for (const LineCase& c : cases) {
    const ProcessResult r = RunCli(c.args);
    EXPECT_EQ(r.status, 0) << c.args[0];
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

struct ErrorCase {
  std::vector<std::string> args;
  std::string errPart;  // a piece of the one-line message
};

TEST(Cli, RefusesBadArgumentsWithStatus2) {
  const ErrorCase cases[] = {
      {{"abc", "5"}, "'abc' is not a valid integer bound"},
      {{"1", "10 "}, "'10 ' is not a valid integer bound"},
      {{"2147483648", "1"}, "'2147483648' is not a valid integer bound"},
      {{"1", ""}, "'' is not a valid integer bound"},
      {{"1", "\t2"}, "'\\x092' is not a valid integer bound"},
      {{"1"}, "expected two bounds"},
      {{"1", "2", "3"}, "expected two bounds"},
      {{"--frobnicate", "1", "2"}, "unknown option '--frobnicate'"},
      {{"--threads"}, "--threads needs a number"},
      {{"--threads", "0", "1", "2"}, "--threads takes a whole number from 1 to 1024, not '0'"},
      {{"--threads", "-1", "1", "2"}, "not '-1'"},
      {{"--threads", "abc", "1", "2"}, "not 'abc'"},
      {{"--threads=99999999999", "1", "2"}, "not '99999999999'"},
  };
  for (const ErrorCase& c : cases) {
    const ProcessResult r = RunCli(c.args);
    EXPECT_EQ(r.status, 2) << c.errPart;
    EXPECT_EQ(r.out, "") << c.errPart;
    EXPECT_NE(r.err.find(c.errPart), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  }
}

TEST(Cli, HelpAndVersion) {
  const ProcessResult help = RunCli({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: hailstone-cli"), std::string::npos);
  const ProcessResult version = RunCli({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("hailstone-cli ") + HAILSTONE_VERSION + "\n");
}

TEST(CliFilter, AnswersEachPairInJudgeFormat) {
  const ProcessResult r = RunCli({}, "1 10\n100 200\r\n\n   \n201\t210\n  900   1000  \n1000 900\n$1 x64\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "1 10 20\n100 200 125\n201 210 89\n900 1000 174\n1000 900 174\n1 100 119\n");
  EXPECT_EQ(r.err, "");
}

TEST(CliFilter, ReportsMalformedLinesAndGoesOn) {
  const ProcessResult r = RunCli({}, "1 10\nabc 5\n1 2 3\n7\n22 22");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "1 10 20\n22 22 16\n");  // the last line needs no line break
  EXPECT_NE(r.err.find("line 2: expected two integer bounds, got 'abc 5'"), std::string::npos);
  EXPECT_NE(r.err.find("line 3:"), std::string::npos);
  EXPECT_NE(r.err.find("line 4:"), std::string::npos);
  EXPECT_EQ(r.err.find("line 5"), std::string::npos);
}

TEST(CliFilter, OverlongLineIsReportedNotKept) {
  std::string input = "1 2\n" + std::string(3u << 20, '7') + "\n3 4\n";
  const ProcessResult r = RunCli({}, input);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "1 2 2\n3 4 8\n");
  EXPECT_NE(r.err.find("line 2: longer than"), std::string::npos);
  EXPECT_LT(r.err.size(), 200u);
}

TEST(Cli, FullOutputIsAnError) {
  const ProcessResult r = RunCli({"1", "100"}, "", "/dev/full");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot write output"), std::string::npos);
}

}  // namespace
