// --path-records, --glide-records and --verify as a user runs them: their
// answers, their shards through --merge, and their refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "refusal.h"
#include "run_process.h"

namespace {

TEST(CliField, PrintsWhatEachSearchAnswers) {
  // In a path record line the second number is the highest value on the walk of N: 3, 10, 5, 16
  // gives "3 16". In a glide record line it is the steps until the walk is below N: 3, 10, 5, 16,
  // 8, 4, 2 gives "3 6". The last --verify row starts at 2^128-1 and its highest value needs 204
  // bits, so values on a walk must not be held to the width of N.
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
      {{"--verify", "1", "1"},
       "Every N from 1 to 1 falls below itself: 0 followed, highest value 1\n"},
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
  // The start and the end of this line are pinned; the count of N followed, which stands between
  // them, is left open.
  const ProcessResult r = RunCli({"--verify", "1", "1000000"});
  EXPECT_EQ(r.status, 0);
  // rfind with position 0 can match at the start alone, so this tests for a prefix.
  EXPECT_EQ(r.out.rfind("Every N from 1 to 1000000 falls below itself: ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find(" followed, highest value 56991483520\n"), std::string::npos) << r.out;
}

// For each mode the parts run in the order 2, 0, 1 and their lines are joined as they come, so
// --merge has to put them in order itself. Its output must equal that of the unsplit search byte
// for byte.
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
    // One damaged line spoils the set: nothing goes to standard output, so the two sound parts
    // cannot pass for an answer.
    EXPECT_EQ(bad.out, "");
  }
}

TEST(CliField, RefusesBadArgumentsWithStatus2) {
  // Bounds differ by mode. --path-records starts at 1 and --glide-records at 2, as a walk from 1
  // has nothing below it to fall to; both end at 2^64-1, --verify at 2^128-1. The number of parts
  // is held against HIGH - LOW + 1: 2 to 9 is 8 N and refuses 10 parts, and the 3 N that end at
  // 2^128-1 refuse 4. A step limit of 2^64 must be refused as written, not wrapped to a small
  // number.
  const Refusal cases[] = {
      {{"--glide-records", "1", "5"}, "'1' is not a whole number from 2 to 18446744073709551615"},
      {{"--path-records", "0", "5"}, "'0' is not a whole number from 1 to 18446744073709551615"},
      {{"--path-records", "9", "5"},
       "LOW 9 is greater than HIGH 5; --path-records needs LOW <= HIGH"},
      {{"--glide-records", "2", "18446744073709551616"}, "'18446744073709551616' is not"},
      {{"--path-records", "1"}, "--path-records needs two bounds, LOW and HIGH"},
      {{"--verify", "0", "5"}, "'0' is not a whole number from 1 to 2^128-1"},
      {{"--verify", "-3", "5"}, "'-3' is not a whole number from 1 to 2^128-1"},
      {{"--verify", "+3", "5"}, "'+3' is not a whole number from 1 to 2^128-1"},
      {{"--verify", "1", "340282366920938463463374607431768211456"},
       "'340282366920938463463374607431768211456' is not a whole number"},
      {{"--verify", "7", "6"}, "LOW 7 is greater than HIGH 6; --verify needs LOW <= HIGH"},
      {{"--length", "--shard", "0/2", "9"}, "--shard needs --wide or --records"},
      {{"--verify", "--shard", "0/10", "2", "9"}, "--shard 0/10: more parts than the 8 N"},
      {{"--verify", "--shard", "0/4", "340282366920938463463374607431768211453",
        "340282366920938463463374607431768211455"},
       "--shard 0/4: more parts than the 3 N from 340282366920938463463374607431768211453 to "
       "340282366920938463463374607431768211455"},
      {{"--verify", "--shard", "0/2", "1", "340282366920938463463374607431768211456"},
       "is not a whole number from 1 to 2^128-1"},
      {{"--verify", "--records", "1", "9"}, "cannot be used together"},
      {{"--path-records", "--glide-records", "1", "9"}, "cannot be used together"},
      {{"--glide-records", "--shard", "0/10", "2", "9"}, "--shard 0/10: more parts than the 8 N"},
      {{"--verify", "--step-limit", "0", "1", "9"},
       "--step-limit takes a whole number from 1 to 1000000000, not '0'"},
      {{"--verify", "--step-limit", "-5", "1", "9"}, "not '-5'"},
      {{"--path-records", "--step-limit", "1e3", "1", "9"}, "not '1e3'"},
      {{"--glide-records", "--step-limit", "1000000001", "2", "9"}, "not '1000000001'"},
      {{"--verify", "--step-limit", "18446744073709551616", "1", "9"},
       "not '18446744073709551616'"},
      {{"--verify", "--step-limit=", "1", "9"}, "not ''"},
      {{"--verify", "1", "9", "--step-limit"}, "--step-limit needs a number"},
      {{"--wide", "--step-limit", "5", "1", "9"},
       "--step-limit needs --path-records, --glide-records, --verify or --check-shard"},
      {{"--step-limit", "5", "1", "9"}, "--step-limit needs --path-records"},
  };
  ExpectEachRefused(cases);
}

constexpr const char* kTop = "340282366920938463463374607431768211455";  // 2^128 - 1

TEST(CliField, ChecksSplitPast64Bits) {
  // Near 2^64, across it, and at the end of 128 bits.
  const std::vector<std::vector<std::string>> ranges = {
      {"18446744073709550616", "18446744073709551615"},
      {"18446744073709551000", "18446744073709552000"},
      {"340282366920938463463374607431768210456", kTop},
  };
  // The ranges hold 1000, 1001 and 1000 N, none a multiple of 3, so the parts cannot all be of one
  // size. The last range ends at 2^128-1, where HIGH + 1 no longer fits in 128 bits.
  for (const std::vector<std::string>& range : ranges) {
    std::string lines;
    for (const std::string part : {"1/3", "2/3", "0/3"}) {
      const ProcessResult r = RunCli({"--verify", "--shard", part, range[0], range[1]});
      ASSERT_EQ(r.status, 0) << r.err;
      // Both bounds must stand in the shard line in full, past 64 bits too.
      EXPECT_EQ(r.out.rfind("hailstone-shard 1 verify " + range[0] + ".." + range[1] + " part ", 0),
                0u)
          << r.out;
      lines += r.out;
    }
    const ProcessResult whole = RunCli({"--verify", range[0], range[1]});
    ASSERT_EQ(whole.status, 0) << whole.err;
    const ProcessResult merged = RunCli({"--merge"}, lines);
    EXPECT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(merged.out, whole.out) << range[0];
  }
}

// Splits stderr into its lines, each without the program's name.
std::vector<std::string> Messages(const std::string& err) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < err.size();) {
    const size_t end = err.find('\n', start);
    // When no line break is left, end is npos and substr stops at the end of err by itself, so an
    // unfinished last line is kept.
    std::string line = err.substr(start, end - start);
    EXPECT_EQ(line.rfind("hailstone-cli: ", 0), 0u) << line;
    lines.push_back(line.substr(std::string("hailstone-cli: ").size()));
    // npos + 1 would wrap to 0 and read err again from the start, without end; the size ends the
    // loop instead.
    start = end == std::string::npos ? err.size() : end + 1;
  }
  return lines;
}

// The exit status tells three outcomes apart: 0 when all N fell, 1 when some N stand undecided, 2
// when the set of parts is bad.
TEST(CliField, NAtTheStepLimitAreNamedWithStatus1) {
  // The glide records from 2 to 1000 show why it is 703 alone: 27 needs 96 steps and passes a
  // limit of 100, 703 needs 132 and does not.
  const std::string at100 =
      "703 has not fallen below itself after 100 steps: a candidate for a person to look at";
  // No line of success, one line for the N a person must look at.
  ProcessResult r = RunCli({"--verify", "--step-limit", "100", "1", "1000"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Messages(r.err), std::vector<std::string>{at100});

  // A part's line carries it; the parts without any end as before.
  std::string lines;
  for (const std::string part : {"0/3", "1/3", "2/3"}) {
    r = RunCli({"--verify", "--shard", part, "--step-limit", "100", "1", "1000"});
    // Part 0/3 is 1..333, and 703 lies in the last third.
    const bool holds703 = part == "2/3";
    EXPECT_EQ(r.status, holds703 ? 1 : 0) << part << "\n" << r.err;
    EXPECT_EQ(r.out.rfind("hailstone-shard 1 verify 1..1000 part " + part + ' ', 0), 0u) << r.out;
    EXPECT_NE(r.out.find(" limit 100 followed "), std::string::npos) << r.out;
    // After the word undecided comes how many N there are, then the N themselves: here 1 and 703.
    EXPECT_EQ(r.out.find(" undecided 1 703 check ") != std::string::npos, holds703) << r.out;
    EXPECT_EQ(Messages(r.err),
              holds703 ? std::vector<std::string>{at100} : std::vector<std::string>{});
    lines += r.out;
  }
  r = RunCli({"--merge"}, lines);
  // --merge sees the lines and not how the parts ended, so status 1 and the message have to come
  // from the undecided N written in the line.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Messages(r.err), std::vector<std::string>{at100});
  // A part missing is still a bad set; the default limit's lines are
  // another check.
  r = RunCli({"--merge"}, lines.substr(lines.find('\n') + 1));
  // The two lines left still name 703, which by itself would give status 1; the missing part
  // outweighs it.
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("part 0/3 (1..333) of verify 1..1000 in 3 parts with a step limit of 100 "
                       "is missing"),
            std::string::npos)
      << r.err;
  // The first three lines are a full set. The fourth has the same range and number of parts and
  // differs in its limit, so the limit belongs to what identifies a search.
  r = RunCli({"--merge"}, lines + RunCli({"--verify", "--shard", "0/3", "1", "1000"}).out);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("part of another search (verify 1..1000 in 3 parts, not verify 1..1000 in "
                       "3 parts with a step limit of 100"),
            std::string::npos)
      << r.err;

  // 1055 = 3*351+2 and 1583 (behind 1055) go with 703, 2111 with 1407: a
  // witness that has not fallen vouches for nothing, in one run or in parts
  // (a part names those its witnesses leave open past its end).
  std::vector<std::string> named;
  // 703 goes to 2110 and 1055, and 1055 to 3166 and 1583, so once 703 is known to fall below
  // itself the other two are settled with it. In the same way 1407 goes to 4222 and 2111. The list
  // is in rising order, as the unsplit run names them.
  for (const char* n : {"703", "1055", "1407", "1583", "2111"}) {
    named.push_back(std::string(n) +
                    " has not fallen below itself after 100 steps: a candidate "
                    "for a person to look at");
  }
  r = RunCli({"--verify", "--step-limit", "100", "1", "3000"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Messages(r.err), named);
  lines.clear();
  // The thirds end at 1000, 2000 and 3000, so 1055 stands in part 1/3 while its witness 703 stands
  // in part 0/3.
  for (const std::string part : {"0/3", "1/3", "2/3"}) {
    lines += RunCli({"--verify", "--shard", part, "--step-limit", "100", "1", "3000"}).out;
  }
  r = RunCli({"--merge"}, lines);
  EXPECT_EQ(r.status, 1) << r.err;
  std::vector<std::string> merged = Messages(r.err);
  // The order in which --merge names them is not pinned. Both lists are sorted as text, which puts
  // 703 last in each; a repeated N would survive the sort and fail the comparison.
  std::sort(merged.begin(), merged.end());
  std::sort(named.begin(), named.end());
  EXPECT_EQ(merged, named);

  // At a limit that leaves most N undecided, parts follow more N past their
  // end than they hold, and still merge: to as many N as one run counts.
  auto counted = [](const std::vector<std::string>& messages) {
    uint64_t n = 0;
    for (const std::string& m : messages) {
      const size_t more = m.find(" more N have not fallen");
      // A message stands for one N unless it gives a number of further ones. That number starts
      // after the last space before " more N"; when it opens the message, rfind finds no space and
      // npos + 1 is 0, the start. stoull stops at the first character that is no digit, so "178
      // more N" adds 178.
      n += more == std::string::npos ? 1 : std::stoull(m.substr(m.rfind(' ', more - 1) + 1));
    }
    return n;
  };
  r = RunCli({"--verify", "--step-limit", "3", "1", "3000"});
  // Even N fall in one step, and N = 4k+1 above 1 in three, as 5, 16, 8, 4. N = 4k+3 are still
  // above themselves then, as 3, 10, 5, 16, and there are 750 of those up to 3000.
  EXPECT_EQ(counted(Messages(r.err)), 750u) << r.err;
  lines.clear();
  for (const std::string part : {"0/3", "1/3", "2/3"}) {
    lines += RunCli({"--verify", "--shard", part, "--step-limit", "3", "1", "3000"}).out;
  }
  r = RunCli({"--merge"}, lines);
  EXPECT_EQ(r.status, 1) << r.err;
  // An N that two parts leave open must count once here, or the sum would pass 750.
  EXPECT_EQ(counted(Messages(r.err)), 750u) << r.err;

  // Past 100 of them, the lowest 100 are named and the rest counted.
  r = RunCli({"--verify", "--step-limit", "20", "1", "5000"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  const std::vector<std::string> unsplit = Messages(r.err);
  // 100 lines name an N and one counts the rest, 278 N in all. An ASSERT, because the indexes
  // below need those lines to exist.
  ASSERT_EQ(unsplit.size(), 101u) << r.err;
  EXPECT_EQ(unsplit[0],
            "27 has not fallen below itself after 20 steps: a candidate for a person to look at");
  EXPECT_EQ(unsplit[100],
            "178 more N have not fallen below themselves after 20 steps, past the 100 named above: "
            "check smaller ranges to name them");
  // In two parts, each names its lowest 100: the merge says what the
  // unsplit check says, and so does a part of them all.
  lines = RunCli({"--verify", "--shard", "0/2", "--step-limit", "20", "1", "5000"}).out +
          RunCli({"--verify", "--shard", "1/2", "--step-limit=20", "1", "5000"}).out;
  // The merge of two halves has to pick the lowest 100 out of both lists together and count all
  // the others, to arrive at the same 178.
  for (const std::string& input :
       {lines, RunCli({"--verify", "--shard", "0/1", "--step-limit", "20", "1", "5000"}).out}) {
    r = RunCli({"--merge"}, input);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Messages(r.err), unsplit);
  }

  // The record searches name the first and give no records.
  r = RunCli({"--glide-records", "--threads", "1", "--step-limit", "50", "2", "1000"});
  // The glide records go from 7 with 11 steps straight to 27 with 96, so 27 is the lowest N that a
  // limit of 50 stops.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Messages(r.err), std::vector<std::string>{
                                 "27 has not fallen below itself after 50 steps: a candidate for "
                                 "a person to look at; no record is given"});
  r = RunCli(
      {"--path-records", "--threads", "1", "--shard", "0/2", "--step-limit", "50", "1", "1000"});
  EXPECT_EQ(r.status, 1);
  // A --verify part prints its line with the undecided N in it; a part of a record search prints
  // none, so there is nothing to hand to --merge.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Messages(r.err), std::vector<std::string>{
                                 "27 was still being followed after 50 steps, its peak unknown: a "
                                 "candidate for a person to look at; no record is given"});
  // A limit every walk stays within changes no answer.
  r = RunCli({"--glide-records", "--step-limit", "200", "2", "1000"});
  // The longest glide from 2 to 1000 is the 132 steps of 703, within the limit of 200.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, RunCli({"--glide-records", "2", "1000"}).out);
}

}  // namespace
