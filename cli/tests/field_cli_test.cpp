// --path-records, --glide-records and --verify as a user runs them: their
// answers, their shards through --merge, and their refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_process.h"

namespace {

TEST(CliField, PrintsWhatEachSearchAnswers) {
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"--path-records", "1", "1000"},
       "1 1\n2 2\n3 16\n7 52\n15 160\n27 9232\n255 13120\n447 39364\n639 41524\n703 250504\n"},
      // Records count within the range; past 2^64 the peak is exact.
      {{"--path-records", "--threads", "2", "1410123940", "1410123943"},
       "1410123940 7623267424\n1410123943 7125885122794452160\n"},
      {{"--path-records", "12327829503", "12327829503"}, "12327829503 20722398914405051728\n"},
      {{"--glide-records", "2", "1000"}, "2 1\n3 6\n7 11\n27 96\n703 132\n"},
      {{"--glide-records", "1000", "1100"}, "1000 1\n1001 3\n1003 8\n1007 34\n1051 39\n1055 130\n"},
      {{"--verify", "1", "1"}, "Every N from 1 to 1 falls below itself: 0 followed, highest value 1\n"},
      {{"--verify", "27", "27"},
       "Every N from 27 to 27 falls below itself: 1 followed, highest value 9232\n"},
      {{"--verify", "340282366920938463463374607431768211455",
        "340282366920938463463374607431768211455"},
       "Every N from 340282366920938463463374607431768211455 to "
       "340282366920938463463374607431768211455 falls below itself: 1 followed, highest value "
       "23580369155477166343041745722825037331356423184551682218193920\n"},
  };
  for (const auto& c : cases) {
    const ProcessResult r = RunCli(c.args);
    EXPECT_EQ(r.status, 0) << c.args[0] << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(r.err, "");
  }
  const ProcessResult r = RunCli({"--verify", "1", "1000000"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("Every N from 1 to 1000000 falls below itself: ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find(" followed, highest value 56991483520\n"), std::string::npos) << r.out;
}

TEST(CliField, ShardsMergeToTheWholeSearch) {
  for (const std::string mode : {"--path-records", "--glide-records", "--verify"}) {
    const std::vector<std::string> whole = {mode, "2", "300000"};
    std::string lines;
    for (const std::string part : {"2/3", "0/3", "1/3"}) {
      const ProcessResult r = RunCli({mode, "--shard", part, "2", "300000"});
      ASSERT_EQ(r.status, 0) << r.err;
      lines += r.out;
    }
    const ProcessResult merged = RunCli({"--merge"}, lines);
    EXPECT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(merged.out, RunCli(whole).out) << mode;
    // One digit of one line altered: caught by its check.
    std::string damaged = lines;
    damaged[damaged.find(mode == "--verify" ? "highest " : "records ") + 9] ^= 1;
    const ProcessResult bad = RunCli({"--merge"}, damaged);
    EXPECT_EQ(bad.status, 2) << mode;
    EXPECT_EQ(bad.out, "");
  }
}

TEST(CliField, RefusesBadArgumentsWithStatus2) {
  const struct {
    std::vector<std::string> args;
    std::string errPart;
  } cases[] = {
      {{"--glide-records", "1", "5"},
       "'1' is not a whole number from 2 to 18446744073709551615"},
      {{"--path-records", "0", "5"}, "'0' is not a whole number from 1 to 18446744073709551615"},
      {{"--path-records", "9", "5"}, "LOW 9 is greater than HIGH 5; --path-records needs LOW <= HIGH"},
      {{"--glide-records", "2", "18446744073709551616"}, "'18446744073709551616' is not"},
      {{"--path-records", "1"}, "--path-records needs two bounds, LOW and HIGH"},
      {{"--verify", "0", "5"}, "'0' is not a whole number from 1 to 2^128-1"},
      {{"--verify", "-3", "5"}, "'-3' is not a whole number from 1 to 2^128-1"},
      {{"--verify", "+3", "5"}, "'+3' is not a whole number from 1 to 2^128-1"},
      {{"--verify", "1", "340282366920938463463374607431768211456"},
       "'340282366920938463463374607431768211456' is not a whole number"},
      {{"--verify", "7", "6"}, "LOW 7 is greater than HIGH 6; --verify needs LOW <= HIGH"},
      {{"--length", "--shard", "0/2", "9"}, "--shard needs --wide or --records"},
      // A part's line holds 64-bit bounds.
      {{"--verify", "--shard", "0/2", "1", "18446744073709551616"},
       "18446744073709551616 is past 18446744073709551615; --verify --shard needs LOW and HIGH up "
       "to there"},
      {{"--verify", "--shard", "0/10", "2", "9"}, "--shard 0/10: more parts than the 8 N"},
      {{"--verify", "--records", "1", "9"}, "cannot be used together"},
      {{"--path-records", "--glide-records", "1", "9"}, "cannot be used together"},
      {{"--glide-records", "--shard", "0/10", "2", "9"}, "--shard 0/10: more parts than the 8 N"},
  };
  for (const auto& c : cases) {
    const ProcessResult r = RunCli(c.args);
    EXPECT_EQ(r.status, 2) << c.errPart;
    EXPECT_EQ(r.out, "") << c.errPart;
    EXPECT_NE(r.err.find(c.errPart), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  }
}

}  // namespace
