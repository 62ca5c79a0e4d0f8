// The modes past 32 bits: single N of any size, wide and records searches,
// their shards and the merge, as a user runs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "refusal.h"
#include "run_process.h"
#include "temp_dir.h"

namespace {

// One successful run: `out` is the whole of standard output, compared exactly. Status 0 and an
// empty standard error go without saying here, because the loop below demands them of each case.
struct OutCase {
  std::vector<std::string> args;
  std::string out;
};

TEST(CliWide, PrintsWhatEachModeAnswers) {
  // Ties go to the lowest N: 12 (12 6 3 10 5 16 8 4 2 1) and 13 both have length 10, so 12..13
  // answers 12. The same rule keeps 21 out of the records of 20..30, since it merely equals the 8
  // of 20, and 23 out, since it equals the 16 of 22. A leading zero does not mean octal: "012" is
  // twelve.
  const OutCase cases[] = {
      {{"--length", "27", "1", "0", "-7", "+007", "-0", "00", "22"},
       "27 112\n1 1\n0 1\n-7 1\n7 17\n0 1\n0 1\n22 16\n"},
      // 2^64 - 1 and 2^100: past every fixed width.
      {{"--length", "18446744073709551615", "1267650600228229401496703205376"},
       "18446744073709551615 864\n1267650600228229401496703205376 101\n"},
      {{"--length", "-5", "--", "-6"}, "-5 1\n-6 1\n"},
      {{"--sequence", "6"}, "6\n3\n10\n5\n16\n8\n4\n2\n1\n"},
      {{"--sequence", "1"}, "1\n"},
      {{"--sequence", "-12"}, "-12\n"},
      {{"--sequence", "0003"}, "3\n10\n5\n16\n8\n4\n2\n1\n"},
      {{"--wide", "1", "100"}, "Between 1 and 100 the max cycle length is 119 for N=97\n"},
      {{"--wide", "--threads", "3", "1", "1000000"},
       "Between 1 and 1000000 the max cycle length is 525 for N=837799\n"},
      {{"--threads=2", "--wide", "012", "13"},
       "Between 12 and 13 the max cycle length is 10 for N=12\n"},
      {{"--wide", "18446744073709551615", "18446744073709551615"},
       "Between 18446744073709551615 and 18446744073709551615 the max cycle length is 864 for "
       "N=18446744073709551615\n"},
      {{"--records", "1", "30"}, "1 1\n2 2\n3 8\n6 9\n7 17\n9 20\n18 21\n25 24\n27 112\n"},
      {{"--records", "20", "30"}, "20 8\n22 16\n25 24\n27 112\n"},
      // Records count within the range: its first N always leads.
      {{"--records", "1000", "2000"}, "1000 112\n1001 143\n1017 156\n1055 169\n1161 182\n"},
      // The same mode or part given twice asks for one search.
      {{"--wide", "--wide", "1", "100"},
       "Between 1 and 100 the max cycle length is 119 for N=97\n"},
      {{"--wide", "--shard", "0/1", "--shard=00/1", "1", "100"},
       "hailstone-shard 1 wide 1..100 part 0/1 1..100 largest 119 at 97 check b2b9f7f0\n"},
      {{"--wide", "--shard", "0/1", "1", "100"},
       "hailstone-shard 1 wide 1..100 part 0/1 1..100 largest 119 at 97 check b2b9f7f0\n"},
      {{"--records", "--shard=1/2", "1", "30"},
       "hailstone-shard 1 records 1..30 part 1/2 16..30 records 16:5,19:21,25:24,27:112 "
       "check 8493c701\n"},
      {{"--merge"}, "Between 1 and 100 the max cycle length is 119 for N=97\n"},
  };
  for (const OutCase& c : cases) {
    // The merge case is the one that reads standard input. Its line is the very text that the
    // `--shard 0/1` cases above expect as output, so the two together show that a shard line fed
    // back gives the plain `--wide` answer. A change to the line format has to be made in all
    // these places, its check value included.
    const std::string input =
        c.args == std::vector<std::string>{"--merge"}
            ? "hailstone-shard 1 wide 1..100 part 0/1 1..100 largest 119 at 97 check b2b9f7f0\n"
            : "";
    const ProcessResult r = RunCli(c.args, input);
    EXPECT_EQ(r.status, 0) << c.args[0] << " " << c.args[1] << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[0] << " " << c.args[1];
    // A run that succeeds must also be silent: a stray warning or progress text fails the case
    // even when the answer is right.
    EXPECT_EQ(r.err, "");
  }
}

// The refusals cover three stages: a malformed value, values that are well formed but do not fit
// together (LOW above HIGH, more parts than N), and options that exclude one another.
TEST(CliWide, RefusesBadArgumentsWithStatus2) {
  // Shared by `--wide` and `--records`, whose bounds are stricter than the N of `--length`: there
  // "+007" and 2^100 are fine, while here a sign, a "$" marker, a trailing space, 0 and 2^64
  // (18446744073709551616, one past the top) all get this one message.
  const std::string range = " is not a whole number from 1 to 18446744073709551615";
  // An expected text may be a fragment of the message, such as "not '0/0'", which pins down the
  // value that is quoted back. Order matters where options repeat: a bad value is reported even if
  // a good one follows (`--threads 0 --threads 2`), and `0/2` with `2/2` is refused for the bad
  // `2/2`, not for the conflict. Parts count from 0, which is why 2/2 is out of range.
  const Refusal cases[] = {
      {{"--length"}, "--length needs at least one N"},
      {{"--length", "12", "1x", "5"}, "'1x' is not a decimal integer"},
      {{"--length", ""}, "'' is not a decimal integer"},
      {{"--length", "+"}, "'+' is not a decimal integer"},
      {{"--length", "--5"}, "unknown option '--5'"},
      {{"--length", "1e9"}, "'1e9' is not a decimal integer"},
      {{"--length", "0x10"}, "'0x10' is not a decimal integer"},
      {{"--length", " 5"}, "' 5' is not a decimal integer"},
      {{"--length", "5\xff"}, "'5\\xff' is not a decimal integer", true},
      {{"--sequence"}, "--sequence needs exactly one N"},
      {{"--sequence", "1", "2"}, "--sequence needs exactly one N"},
      {{"--sequence", "-"}, "'-' is not a decimal integer"},
      {{"--wide", "1"}, "--wide needs two bounds, LOW and HIGH"},
      {{"--records", "1", "2", "3"}, "--records needs two bounds, LOW and HIGH"},
      {{"--wide", "0", "5"}, "'0'" + range},
      {{"--wide", "1", "18446744073709551616"}, "'18446744073709551616'" + range},
      {{"--wide", "1", "99999999999999999999999"}, "'99999999999999999999999'" + range},
      {{"--records", "-1", "5"}, "'-1'" + range},
      {{"--wide", "+1", "5"}, "'+1'" + range},
      {{"--wide", "$10", "20"}, "'$10'" + range},
      {{"--wide", "1", "2 "}, "'2 '" + range},
      {{"--wide", "10", "9"}, "LOW 10 is greater than HIGH 9; --wide needs LOW <= HIGH"},
      {{"--records", "5", "4"}, "LOW 5 is greater than HIGH 4; --records needs LOW <= HIGH"},
      {{"--wide", "--shard", "2/2", "1", "9"}, "--shard takes K/M, whole numbers with 0 <= K < M"},
      {{"--wide", "--shard", "3/18446744073709551617", "1", "9"},
       "--shard takes K/M, whole numbers with 0 <= K < M <= 18446744073709551615, not "
       "'3/18446744073709551617'"},
      {{"--wide", "--shard", "0/0", "1", "9"}, "not '0/0'"},
      {{"--wide", "--shard", "1", "1", "9"}, "not '1'"},
      {{"--wide", "--shard", "-1/2", "1", "9"}, "not '-1/2'"},
      {{"--wide", "--shard", "1/2/3", "1", "9"}, "not '1/2/3'"},
      {{"--wide", "--shard", " 1/2", "1", "9"}, "not ' 1/2'"},
      {{"--wide", "--shard", "0/18446744073709551616", "1", "9"}, "not '0/18446744073709551616'"},
      {{"--wide", "--shard"}, "--shard needs K/M"},
      {{"--records", "--shard", "0/10", "1", "9"}, "--shard 0/10: more parts than the 9 N"},
      {{"--shard", "0/2", "1", "9"}, "--shard needs --wide or --records"},
      {{"--length", "--shard", "0/2", "9"}, "--shard needs --wide or --records"},
      {{"--wide", "--records", "1", "9"}, "--wide and --records cannot be used together"},
      {{"--merge", "--length", "9"}, "--length and --merge cannot be used together"},
      {{"--wide=1", "1", "9"}, "unknown option '--wide=1'"},
      {{"--wide=", "1", "9"}, "unknown option '--wide='"},
      {{"--records=true", "1", "9"}, "unknown option '--records=true'"},
      // What is searched is said once: two parts, or two modes, are refused.
      {{"--wide", "--shard", "2/4", "--shard", "3/4", "1", "100"},
       "--shard '2/4' and --shard '3/4' cannot be used together"},
      {{"--records", "--merge", "--records", "1", "9"},
       "--records and --merge cannot be used together"},
      {{"--wide", "--threads", "0", "--threads", "2", "1", "10"},
       "--threads takes a whole number from 1 to 1024, not '0'"},
      {{"--wide", "--shard", "0/2", "--shard", "2/2", "1", "9"}, "not '2/2'"},
      {{"--wide", "--threads", "0", "1", "9"}, "--threads takes a whole number from 1 to 1024"},
  };
  ExpectEachRefused(cases);
}

// Runs the parts 0/count to count-1/count one after another and returns their output, so that
// element k is the line of part k. Callers index the result by part number and rely on this order.
std::vector<std::string> ShardLines(const std::string& mode, int count, const std::string& low,
                                    const std::string& high) {
  std::vector<std::string> lines;
  for (int k = 0; k < count; ++k) {
    const std::string shard = std::to_string(k) + "/" + std::to_string(count);
    const ProcessResult r = RunCli({mode, "--threads", "2", "--shard", shard, low, high});
    // EXPECT, not ASSERT, because a gtest ASSERT can stand only in a function returning void. A
    // failed part still adds its output, so the vector has `count` elements either way.
    EXPECT_EQ(r.status, 0) << r.err;
    lines.push_back(r.out);  // with its line break
  }
  return lines;
}

// The unsharded run is the reference, so no expected answers are written here. The same shuffled
// lines are merged three ways: from standard input by default, from standard input named "-", and
// from files.
TEST(CliMerge, ShardsFromFilesOrAPipeGiveTheUnshardedOutput) {
  // A fixed seed gives the same shuffles on each run of one build, so a failure can be repeated.
  // Another standard library may shuffle differently from the same seed.
  std::mt19937 random(7);
  struct Search {
    std::string mode, low, high;
    int count;
  };
  // The third search is the last 1000 N that fit 64 bits, where stepping past the final N would
  // wrap to 0. The fourth gives each of its five parts a single N, which is trivially a record of
  // its own part; the merge must drop those that do not lead overall, leaving 1000 (112) and 1001
  // (143).
  const Search searches[] = {
      {"--wide", "1", "300000", 7},
      {"--records", "1", "300000", 5},
      {"--wide", "18446744073709550616", "18446744073709551615", 3},
      {"--records", "1000", "1004", 5},
  };
  for (const Search& s : searches) {
    const ProcessResult whole = RunCli({s.mode, s.low, s.high});
    // Without a good reference there is nothing to compare with, so the test stops here.
    ASSERT_EQ(whole.status, 0) << whole.err;
    std::vector<std::string> lines = ShardLines(s.mode, s.count, s.low, s.high);
    // Parts finish in any order in practice, so the merge must sort out the order itself.
    std::shuffle(lines.begin(), lines.end(), random);

    std::string piped;
    // The lines can simply be joined because each one still ends in its own line break.
    for (const std::string& line : lines) piped += line;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--merge"}, std::vector<std::string>{"--merge", "-"}}) {
      const ProcessResult fromPipe = RunCli(args, piped);
      EXPECT_EQ(fromPipe.status, 0) << fromPipe.err;
      EXPECT_EQ(fromPipe.out, whole.out) << s.mode << " " << s.low;
    }

    // Two parts in one file, the rest one file each, with CRLF line ends and
    // blank lines as another system's tools might leave them.
    TempDir dir;
    // Names outside any one code page open too, wherever the system can
    // hold them; where it cannot, the message says what to do.
    const std::string unicode = "part-\xc3\xa9\xe4\xb8\x80-";
    // Asks about a probe name first, so that a file system or locale unable to hold the name leads
    // to the branch below and not to a failed write.
    const bool unicodeNames = dir.CanHold(unicode + "probe");
    if (!unicodeNames) {
      // This file is never written: the point is that the refusal is an ordinary status 2 with a
      // readable message. The merge itself is still tested afterwards, under plain "part-" names.
      const ProcessResult refused = RunCli({"--merge", dir.Path(unicode + "0")});
      EXPECT_EQ(refused.status, 2);
      EXPECT_NE(refused.err.find("No such file or directory"), std::string::npos) << refused.err;
#ifdef _WIN32
      EXPECT_NE(refused.err.find("needs a UTF-8 locale"), std::string::npos) << refused.err;
#endif
    }
    std::vector<std::string> args = {"--merge"};
    // Starts with a blank line, so a reader that expects a shard line at the very top of a file
    // fails here.
    std::string first = "\r\n";
    for (size_t k = 0; k < lines.size(); ++k) {
      std::string line = lines[k];
      // Takes off the "\n" that the run printed; otherwise the line would end in "\n\r\n", not in
      // one CRLF.
      line.pop_back();
      line.append("\r\n");
      // Counts positions after the shuffle, so which two parts share a file varies between
      // searches. The smallest count is 3, so at least one part gets a file of its own.
      if (k < 2) {
        first.append(line).append("\r\n");
      } else {
        args.push_back(dir.Write((unicodeNames ? unicode : "part-") + std::to_string(k), line));
      }
    }
    // Named last although it holds the first two lines, so file order does not match line order
    // either.
    args.push_back(dir.Write("first", first));
    const ProcessResult fromFiles = RunCli(args);
    EXPECT_EQ(fromFiles.status, 0) << fromFiles.err;
    EXPECT_EQ(fromFiles.out, whole.out) << s.mode << " " << s.low;
  }
}

// One input that the merge must refuse: `what` labels a failure, `input` goes to standard input,
// and `errPart` is the text to look for in the message.
struct BadMerge {
  const char* what;
  std::string input;
  std::string errPart;
};

TEST(CliMerge, BadSetsAreRefusedNamingTheLine) {
  // 100000 N in 3 parts make 1..33333, 33334..66666 and 66667..100000, the last one taking the N
  // left over. The messages expected below spell out these limits.
  const std::vector<std::string> lines = ShardLines("--records", 3, "1", "100000");
  // An intact line for the same mode and range, differing in the number of parts (4, not 3). It
  // shows that the part count alone makes it another search.
  const std::string foreign = ShardLines("--records", 4, "1", "100000")[1];
  std::string altered = lines[2];
  // The character before the first comma is the last digit of a length. Flipping its lowest bit
  // turns 0 into 1, 7 into 6 or 8 into 9, so it stays a digit and the line stays well formed; the
  // check value is what gives it away. This needs a part with at least two records, or there is no
  // comma to find.
  altered[altered.find(',') - 1] ^= 1;  // one digit of the first record's length
  // The made-up copy of part 0/3 carries a check that fits its text, otherwise it would be refused
  // as altered before being compared. The cut at 40 characters falls right after the word "part":
  // the line still opens like a shard line, so it is called malformed, while the junk line is not
  // taken for a shard line at all.
  const BadMerge cases[] = {
      {"nothing", "", "no shard lines in the input"},
      {"missing", lines[0] + lines[2], "part 1/3 (33334..66666) of records 1..100000 in 3 parts"},
      {"disagreeing copy",
       lines[0] + lines[1] + lines[2] +
           "hailstone-shard 1 records 1..100000 part 0/3 1..33333 records 1:1 check ef71cfa3\n",
       "stdin:1 and stdin:4 disagree on part 0/3 (1..33333): 31 records against 1, first "
       "difference 2:2 against none"},
      {"altered", lines[0] + lines[1] + altered, "stdin:3: shard line does not match its check"},
      {"foreign", lines[0] + foreign + lines[1] + lines[2],
       "stdin:2: part of another search (records 1..100000 in 4 parts, not records 1..100000 in "
       "3 parts as at stdin:1)"},
      {"cut short", lines[0] + lines[1] + lines[2].substr(0, 40), "stdin:3: malformed"},
      {"junk", "Between 1 and 2 the max cycle length is 2 for N=2\n", "stdin:1: not a shard line"},
      {"overlong line", std::string(2'000'000, 'h') + "\n", "stdin:1: longer than 1048576 bytes"},
  };
  for (const BadMerge& c : cases) ExpectRefused(RunCli({"--merge"}, c.input), c.errPart, c.what);

  TempDir dir;
  const std::string good = dir.Write("good", lines[0] + lines[1]);
  // Repeats part 1 behind a blank line. Being identical to the copy in "good", it must cause no
  // complaint.
  const std::string bad = dir.Write("bad", "\n" + lines[1]);
  const ProcessResult named = RunCli({"--merge", good, bad});
  EXPECT_EQ(named.status, 2);
  // Compares the whole of standard error, so the missing part is proved to be the sole complaint
  // and the repeated part 1 to have passed without a word.
  EXPECT_EQ(named.err,
            "hailstone-cli: part 2/3 (66667..100000) of records 1..100000 in 3 parts is "
            "missing\n")
      << named.err;
  // A part run twice agrees with itself; each other problem has a line.
  const ProcessResult twice = RunCli({"--merge", good, bad, dir.Write("last", lines[2])});
  EXPECT_EQ(twice.status, 0) << twice.err;
  // The third file completes the set, and the part present twice must not change the answer.
  EXPECT_EQ(twice.out, RunCli({"--records", "1", "100000"}).out);
  // Two faults at once, a disagreement and a missing part: both are reported in one run, in this
  // order, and no partial answer reaches standard output.
  const ProcessResult several = RunCli(
      {"--merge"},
      lines[0] + lines[1] +
          "hailstone-shard 1 records 1..100000 part 0/3 1..33333 records 1:1 check ef71cfa3\n");
  EXPECT_EQ(several.status, 2);
  EXPECT_EQ(several.out, "");
  EXPECT_EQ(several.err,
            "hailstone-cli: stdin:1 and stdin:3 disagree on part 0/3 (1..33333): 31 records "
            "against 1, first difference 2:2 against none\n"
            "hailstone-cli: part 2/3 (66667..100000) of records 1..100000 in 3 parts is missing\n");
  // Names alike for their first 60 bytes and more are still two files.
  const std::string longName(80, 'n');
  const std::string copyA = dir.Write(longName + "-a", lines[0]);
  const std::string copyB = dir.Write(
      longName + "-b",
      "hailstone-shard 1 records 1..100000 part 0/3 1..33333 records 1:1 check ef71cfa3\n");
  // Parts 1 and 2 are missing here as well, so the message is searched for the disagreement and
  // not compared as a whole.
  const ProcessResult alike = RunCli({"--merge", copyA, copyB});
  EXPECT_NE(alike.err.find("'" + copyA + "':1 and '" + copyB + "':1 disagree"), std::string::npos)
      << alike.err;
  // Adds a suffix to the path of a file that was written, which gives an absent name inside a
  // directory that exists.
  const ProcessResult absent = RunCli({"--merge", good, dir.Write("x", "") + "-gone"});
  EXPECT_EQ(absent.status, 2);
  EXPECT_NE(absent.err.find("-gone': No such file or directory"), std::string::npos) << absent.err;
}

TEST(CliWide, FailedOutputIsReportedWithStatus1) {
  // 2^200 + 1 has a long sequence: far more than any output buffer.
  const std::string big = "1606938044258990275541962092341162602522202993782792835301377";
  // `--length` and `--wide` print one short line, which may sit in a buffer until the end, so
  // their failure may surface only when that is flushed. `--sequence` with the large N fails while
  // output is still being produced. Both moments have to lead to status 1.
  const std::vector<std::vector<std::string>> runs = {
      {"--length", big}, {"--sequence", big}, {"--wide", "1", "1000"}, {"--records", "1", "1000"}};
  for (const std::vector<std::string>& args : runs) {
    if (kPosix) {  // Windows has no /dev/full
      // /dev/full opens normally but refuses each write for lack of space, so the error comes from
      // writing and not from opening.
      const ProcessResult full = RunCli(args, "", "/dev/full");
      EXPECT_EQ(full.status, 1) << args[0];
      EXPECT_EQ(full.err, "hailstone-cli: cannot write output: No space left on device\n");
    }
    const ProcessResult closed = RunCli(args, "", kBrokenPipe);
    EXPECT_EQ(closed.status, 1) << args[0];
    // A reader that has gone away is no news to the user: the status still says that the output is
    // incomplete, but unlike the full device there is no message.
    EXPECT_EQ(closed.err, "") << args[0];
  }
}

}  // namespace

namespace {

// --check reads the arguments exactly as the run would and stops before the
// work: nothing on standard output, no input or file read, and the run's own
// message and status 2 when the run would refuse. It may stand anywhere
// among the options.
TEST(CliCheck, AnswersWhatTheRunWouldWithoutRunning) {
  // Several of these would show at once if the check went on to the work: the `--wide` search up
  // to 2^64 - 1 would not end in any useful time, and "no-such-file" would be refused on opening.
  // Part 3/4 of 1..4 sits on the limit, as many parts as N; part 0/10 of 1..9 in the next list is
  // beyond it.
  const std::vector<std::vector<std::string>> valid = {
      {"1", "100"},
      {"--threads", "0004", "--", "-5", "$1F"},
      {},
      {"--length", "27", "-0"},
      {"--sequence", "7"},
      {"--wide", "--threads", "2", "1", "18446744073709551615"},
      {"--records", "--shard", "3/4", "1", "4"},
      {"--merge", "no-such-file"},
      {"--help"},
      {"--version"},
  };
  // Only arguments that the run refuses before any work belong here, since each is run without
  // `--check` too. No message is written down: the run supplies it.
  const std::vector<std::vector<std::string>> refused = {
      {"1", "1x0"},
      {"1"},
      {"--length", "1e9"},
      {"--sequence"},
      {"--wide", "0", "5"},
      {"--records", "5", "4"},
      {"--wide", "--shard", "4/4", "1", "9"},
      {"--records", "--shard", "0/10", "1", "9"},
      {"--wide", "--shard", "0/2", "--shard", "1/2", "1", "9"},
      {"--threads", "0", "--threads", "2", "1", "9"},
      {"--threads", "1025", "1", "9"},
      {"--shard", "0/2", "1", "9"},
      {"--wide", "--records", "1", "9"},
      {"--frobnicate"},
  };
  // Takes `args` by value, so the lists stay unchanged. In last position the option goes before
  // "--", because what follows that is an operand: `--threads 0004 -- -5 $1F` becomes `--threads
  // 0004 --check -- -5 $1F`. Without a "--", `find` returns the end and the option is appended.
  const auto withCheck = [](std::vector<std::string> args, bool last) {
    const auto end = std::find(args.begin(), args.end(), "--");
    args.insert(last ? end : args.begin(), "--check");
    return args;
  };
  for (const bool last : {false, true}) {
    for (const std::vector<std::string>& args : valid) {
      // Input is supplied so that a check which went on to answer it would be caught by the empty
      // output expected below.
      const ProcessResult check = RunCli(withCheck(args, last), "1 10\n");
      const std::string what = ::testing::PrintToString(withCheck(args, last));
      EXPECT_EQ(check.status, 0) << what << "\n" << check.err;
      EXPECT_EQ(check.out, "") << what;
      EXPECT_EQ(check.err, "") << what;
    }
    for (const std::vector<std::string>& args : refused) {
      const ProcessResult run = RunCli(args);
      const ProcessResult check = RunCli(withCheck(args, last));
      const std::string what = ::testing::PrintToString(withCheck(args, last));
      // Guards the list itself: an entry that the run accepts would make the comparison with the
      // check meaningless, so the test stops there.
      ASSERT_EQ(run.status, 2) << what;
      EXPECT_EQ(check.status, 2) << what;
      EXPECT_EQ(check.out, "") << what;
      // The messages must match byte for byte, so adding `--check` may not alter what is quoted or
      // which of several problems is named.
      EXPECT_EQ(check.err, run.err) << what;
    }
  }
}

}  // namespace
