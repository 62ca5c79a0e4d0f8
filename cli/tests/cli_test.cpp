#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "refusal.h"
#include "run_process.h"

namespace {

using std::literals::string_literals::operator""s;

#ifdef _WIN32
// A Windows command line holds at most 32767 characters.
constexpr size_t kLongArgumentBytes = 30000;
#else
constexpr size_t kLongArgumentBytes = 100000;
#endif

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
      {{"--threads", "1024", "1", "10"}, "Between 1 and 10 the max cycle length is 20 for N=9\n"},
      // The limit is on the value, not on the number of digits.
      {{"--threads", "00004", "1", "10"}, "Between 1 and 10 the max cycle length is 20 for N=9\n"},
      {{"--threads=0001024", "1", "10"}, "Between 1 and 10 the max cycle length is 20 for N=9\n"},
      {{"-t", "3", "-t2", "1", "10"}, "Between 1 and 10 the max cycle length is 20 for N=9\n"},
      {{"--threads", "3", "--threads", "2", "1", "10"},
       "Between 1 and 10 the max cycle length is 20 for N=9\n"},
      {{" 10", " 1"}, "Between 10 and 1 the max cycle length is 20 for N=9\n"},
      {{"2147483640", "2147483647"},
       "Between 2147483640 and 2147483647 the max cycle length is 451 for N=2147483644\n"},
      {{"-2147483648", "-2147483648"},
       "Between -2147483648 and -2147483648 the max cycle length is 1 for N=-2147483648\n"},
      {{"$FFFFFFFF", "1"}, "Between -1 and 1 the max cycle length is 1 for N=-1\n"},
  };
  for (const LineCase& c : cases) {
    const ProcessResult r = RunCli(c.args);
    EXPECT_EQ(r.status, 0) << c.args[0];
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

TEST(Cli, RefusesBadArgumentsWithStatus2) {
  const Refusal cases[] = {
      {{"abc", "5"}, "'abc' is not a valid integer bound"},
      {{"1", "10 "}, "'10 ' is not a valid integer bound"},
      {{"1", ""}, "'' is not a valid integer bound"},
      {{"1", "\t2"}, "'\\x092' is not a valid integer bound"},
      // Just past the 32-bit range, either way, in either base: the range is
      // named, and the mode that goes past it where it can.
      {{"2147483648", "1"},
       "'2147483648' is outside the 32-bit range, -2147483648 to 2147483647; "
       "--wide takes bounds up to 18446744073709551615"},
      {{"1", "3000000000"}, "'3000000000' is outside the 32-bit range"},
      {{"-2147483649", "1"},
       "'-2147483649' is outside the 32-bit range, -2147483648 to "
       "2147483647\n"},
      {{"1", "$100000000"},
       "'$100000000' is outside the 32-bit range: a hexadecimal bound has at most 8"},
      {{"1", "-0x100000000"}, "'-0x100000000' is outside the 32-bit range: a hexadecimal"},
      {{"4294967296", "1"}, "'4294967296' is outside the 32-bit range"},
      {{"99999999999999999999999999", "1"},
       "'99999999999999999999999999' is outside the 32-bit range"},
      {{"1", "3000000000x"}, "'3000000000x' is not a valid integer bound"},
      // Bytes that are no text at all: shown escaped, never passed through.
      {{"\xff\xfe", "1"}, "'\\xff\\xfe' is not a valid integer bound", true},
      {{"1", "\xc3\x28"}, "'\\xc3(' is not a valid integer bound", true},
      {{"1", "\x1b[2J"}, "'\\x1b[2J' is not a valid integer bound"},
      // A full-width digit is no digit, not even through a Windows code page.
      {{"\xef\xbc\x91", "9"}, "'\\xef\\xbc\\x91' is not a valid integer bound"},
      {{"1", "\xd9\xa1"}, "'\\xd9\\xa1' is not a valid integer bound"},
      // No shell or C library expands it into file names.
      {{"*", "1"}, "'*' is not a valid integer bound"},
      {{"1", std::string(kLongArgumentBytes, '9')},
       std::string("'").append(60, '9').append("...' is outside the 32-bit range")},
      {{"1"}, "expected two bounds"},
      {{"1", "2", "3"}, "expected two bounds"},
      {{"--frobnicate", "1", "2"}, "unknown option '--frobnicate' (see --help)"},
      // A slip names the option meant; a guess between two names none.
      {{"--thread", "4", "1", "2"}, "unknown option '--thread'; did you mean --threads?"},
      {{"--thraeds=4", "1", "2"}, "unknown option '--thraeds=4'; did you mean --threads?"},
      {{"--wdie", "1", "2"}, "did you mean --wide?"},
      {{"--path", "1", "2"}, "did you mean --path-records?"},
      {{"-v", "1", "2"}, "unknown option '-v' (see --help)"},
      // One minus and a letter is an option, never a bound.
      {{"-w", "1", "2"}, "unknown option '-w'; did you mean --wide?"},
      {{"-q", "1", "2"}, "unknown option '-q'"},
      {{"--merge", "-part.txt"}, "unknown option '-part.txt'"},
      {{"-t"}, "--threads needs a number"},
      {{"-t", "0", "1", "2"}, "--threads takes a whole number from 1 to 1024, not '0'"},
      {{"--\xff", "1", "2"}, "unknown option '--\\xff'", true},
      {{"--threads"}, "--threads needs a number"},
      {{"--threads", "0", "1", "2"}, "--threads takes a whole number from 1 to 1024, not '0'"},
      {{"--threads", "-1", "1", "2"}, "not '-1'"},
      {{"--threads", "abc", "1", "2"}, "not 'abc'"},
      {{"--threads", "1025", "1", "2"}, "not '1025'"},
      {{"--threads=99999999999", "1", "2"}, "not '99999999999'"},
      {{"--threads=18446744073709551617", "1", "2"}, "not '18446744073709551617'"},
      {{"--threads=", "1", "2"}, "not ''"},
      {{"--threads", "+4", "1", "2"}, "not '+4'"},
      {{"--threads", "4 ", "1", "2"}, "not '4 '"},
      {{"--threads", "\xff", "1", "2"}, "not '\\xff'", true},
      {{"--threads", "\xef\xbc\x94", "1", "2"}, "not '\\xef\\xbc\\x94'"},
      {{"--threads", "0001025", "1", "2"}, "not '0001025'"},
      // Every value given is read, not only the last.
      {{"--threads", "0", "--threads", "2", "1", "2"}, "not '0'"},
      {{"--threads=abc", "--threads=4", "1", "2"}, "not 'abc'"},
      // A flag takes no value, not even one that means yes.
      {{"--help=1"}, "unknown option '--help=1'"},
  };
  ExpectEachRefused(cases);
}

TEST(Cli, HelpAndVersion) {
  const ProcessResult help = RunCli({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: hailstone-cli"), std::string::npos);
  const ProcessResult version = RunCli({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("hailstone-cli ") + HAILSTONE_VERSION + "\n");
}

#ifndef _WIN32
// The manual page's description and its word on "--" name every mode that
// --help lists, so a new mode cannot be left out of them.
TEST(Cli, ManualPageNamesEveryMode) {
  const std::string here = __FILE__;  // the source tree's cli/tests/cli_test.cpp
  const std::string page =
      ReadWhole(here.substr(0, here.rfind("cli/tests/")) + "packaging/hailstone-cli.1.in");
  const size_t description = page.find(".SH DESCRIPTION");
  const size_t options = page.find(".SH OPTIONS");
  const size_t endOfOptions = page.find("\n.B \\-\\-\n");
  const size_t bounds = page.find(".SH BOUNDS");
  ASSERT_LT(description, options);
  ASSERT_LT(endOfOptions, bounds);
  const std::string help = RunCli({"--help"}).out;
  std::istringstream lines(help.substr(help.find("Modes:")));
  std::string line;
  std::getline(lines, line);
  int modes = 0;
  while (std::getline(lines, line) && line.starts_with("  --")) {
    std::string roff;
    for (char c : line.substr(2, line.find(' ', 2) - 2))
      roff += c == '-' ? "\\-" : std::string(1, c);
    ++modes;
    EXPECT_NE(page.substr(description, options - description).find(roff), std::string::npos)
        << roff << " in DESCRIPTION";
    EXPECT_NE(page.substr(endOfOptions, bounds - endOfOptions).find(roff), std::string::npos)
        << roff << " under --";
  }
  EXPECT_GE(modes, 8);
}
#endif

// Output lines end in "\n" alone on Windows as well: the same bytes as on
// Linux, whatever line ends the input had. Every comparison here is exact.
TEST(CliFilter, AnswersEachPairInJudgeFormat) {
  const ProcessResult r =
      RunCli({}, "1 10\n100 200\r\n\n   \n201\t210\n  900   1000  \n1000 900\n$1 x64\n");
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

// With both streams sent to one file, each message stands after the answers
// to the lines before it, as they happened.
TEST(CliFilter, MessagesKeepTheirPlaceAmongTheAnswers) {
  const std::string input = "1 10\nfoo\n2 3\n" + std::string(2'000'000, '9') + "\n5 5\n";
  const ProcessResult r = RunCli({}, input, nullptr, nullptr, kWithStdout);
  EXPECT_EQ(r.status, 1);
  const std::string cut = std::string("'").append(60, '9').append("...'");
  EXPECT_EQ(r.out,
            "1 10 20\n"
            "hailstone-cli: line 2: expected two integer bounds, got 'foo'\n"
            "2 3 8\n"
            "hailstone-cli: line 4: longer than 1048576 bytes: " +
                cut + "\n5 5 6\n");
}

std::string ManyNumbers(int count) {
  std::string line;
  for (int n = 1; n <= count; ++n) line += std::to_string(n) + ' ';
  return line;
}

struct HostileLines {
  const char* what;
  std::string input;
  std::string out;                    // the answers to the good lines, nothing else
  std::vector<std::string> errParts;  // each bad line reported by number and text
};

TEST(CliFilter, HostileLinesAreReportedAndTheGoodOnesAnswered) {
  const HostileLines cases[] = {
      {"NUL bytes",
       "1\0 2\n1 2\0\n\0\n3 4\n"s,
       "3 4 8\n",
       {"line 1: expected two integer bounds, got '1\\x00 2'", "line 2: got '1 2\\x00'",
        "line 3: got '\\x00'"}},
      {"invalid UTF-8 and control bytes",
       "\xff\xfe 1\n1 \xc3\x28\n1\v2\n\x1b[2J 1\n5 6\n",
       "5 6 9\n",
       {"line 1: got '\\xff\\xfe 1'", "line 2: got '1 \\xc3('", "line 3: got '1\\x0b2'",
        "line 4: got '\\x1b[2J 1'"}},
      {"just past the 32-bit range",
       "2147483648 1\n1 -2147483649\n$100000000 1\n4294967296 5\n"
       "2147483647 2147483647\n-2147483648 -2147483648\n",
       "2147483647 2147483647 451\n-2147483648 -2147483648 1\n",
       {"line 1: '2147483648' is outside the 32-bit range, -2147483648 to "
        "2147483647; --wide takes bounds up to 18446744073709551615",
        "line 2: '-2147483649' is outside the 32-bit range",
        "line 3: '$100000000' is outside the 32-bit range",
        "line 4: '4294967296' is outside the 32-bit range"}},
      {"a word that is no number is the fault, not the other's range",
       "1 3000000000x\n3000000000 1 2\n",
       "",
       {"line 1: got '1 3000000000x'", "line 2: got '3000000000 1 2'"}},
      {"many numbers on a line",
       ManyNumbers(100000) + "\n5 6\n",
       "5 6 9\n",
       {std::string("line 1: got '").append(ManyNumbers(100000), 0, 60).append("...'")}},
      {"one carriage return is dropped, not two",
       "1 2\r\r\n1 2\r\n",
       "1 2 2\n",
       {"line 1: got '1 2\\x0d'"}},
      // Piped input is read as bytes on Windows too, where text mode would
      // stop at the first Ctrl+Z.
      {"a Ctrl+Z byte is a byte, not the end of input",
       "1 2\x1a\n\x1a\n3 4\n",
       "3 4 8\n",
       {"line 1: got '1 2\\x1a'", "line 2: got '\\x1a'"}},
  };
  for (const HostileLines& c : cases) {
    const ProcessResult r = RunCli({}, c.input);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    for (const std::string& part : c.errParts) {
      // "line N: got" stands for "line N: expected two integer bounds, got".
      std::string full = part;
      const size_t got = full.find(": got ");
      if (got != std::string::npos) full.replace(got, 6, ": expected two integer bounds, got ");
      EXPECT_NE(r.err.find(full), std::string::npos) << c.what << ": " << full << "\n" << r.err;
    }
    size_t lines = 0;
    for (char ch : r.err) lines += ch == '\n';
    EXPECT_EQ(lines, c.errParts.size()) << c.what << ": one line per bad line\n" << r.err;
    EXPECT_LT(r.err.size(), 400 * c.errParts.size()) << c.what;
  }
}

struct LongLine {
  const char* what;
  std::string input;
  int status;
  std::string out;
  std::string errPart;
};

TEST(CliFilter, OverlongLinesAreReportedNotKept) {
  constexpr size_t kLimit = size_t{1} << 20;
  constexpr size_t kTenMegabytes = 10'000'000;
  const LongLine cases[] = {
      {"10 MB of digits", "1 2\n" + std::string(kTenMegabytes, '7') + "\n3 4\n", 1,
       "1 2 2\n3 4 8\n", "line 2: longer than 1048576 bytes: '777"},
      {"10 MB of NUL bytes, last line without a break", "1 2\n" + std::string(kTenMegabytes, '\0'),
       1, "1 2 2\n", "line 2: longer than 1048576 bytes: '\\x00\\x00"},
      {"exactly at the limit", std::string(kLimit - 3, ' ') + "1 2\n", 0, "1 2 2\n", ""},
      {"one byte past the limit", std::string(kLimit - 2, ' ') + "1 2\n5 6\n", 1, "5 6 9\n",
       "line 1: longer than 1048576 bytes: '   "},
  };
  const long baselineKb = RunCli({}, "1 2\n").maxRssKb;
  for (const LongLine& c : cases) {
    const ProcessResult r = RunCli({}, c.input);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    if (c.errPart.empty()) {
      EXPECT_EQ(r.err, "") << c.what;
    } else {
      EXPECT_NE(r.err.find(c.errPart), std::string::npos) << c.what << ": " << r.err;
      EXPECT_LT(r.err.size(), 400u) << c.what;  // 60 bytes shown, each at most 4 wide
    }
    // Holding on to a 10 MB line would show here; the limit's 1 MiB does not.
    if (r.maxRssKb >= 0) {
      EXPECT_LT(r.maxRssKb - baselineKb, 6 * 1024) << c.what;
    }
  }
}

struct OutputCase {
  const char* what;
  std::vector<std::string> args;
  std::string input;
  const char* stdoutPath;
  std::string err;         // the whole of standard error
  bool posixOnly = false;  // Windows has no /dev/full
};

TEST(Cli, FailedOutputIsReportedWithStatus1) {
  const std::string full = "hailstone-cli: cannot write output: No space left on device\n";
  const std::string closed = "hailstone-cli: cannot write output: Bad file descriptor\n";
  std::string manyPairs;
  for (int k = 0; k < 20000; ++k) manyPairs += "1 10\n";
  const OutputCase cases[] = {
      {"full disk", {"1", "100"}, "", "/dev/full", full, true},
      {"full disk, filter", {}, manyPairs, "/dev/full", full, true},
      {"full disk, help", {"--help"}, "", "/dev/full", full, true},
      {"full disk, version", {"--version"}, "", "/dev/full", full, true},
      {"no standard output", {"1", "100"}, "", kClosedStdout, closed},
      {"no standard output, filter", {}, "1 10\n", kClosedStdout, closed},
      // A reader that went away is the usual end of a pipeline: no message.
      {"closed pipe", {"1", "100"}, "", kBrokenPipe, ""},
      {"closed pipe, filter", {}, manyPairs, kBrokenPipe, ""},
      {"closed pipe, help", {"--help"}, "", kBrokenPipe, ""},
  };
  for (const OutputCase& c : cases) {
    if (c.posixOnly && !kPosix) continue;
    const ProcessResult r = RunCli(c.args, c.input, c.stdoutPath);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
  }
}

TEST(CliFilter, FailedInputIsReportedWithStatus1) {
  const ProcessResult closed = RunCli({}, "", nullptr, kClosedStdin);
  EXPECT_EQ(closed.status, 1);
  EXPECT_EQ(closed.out, "");
  EXPECT_EQ(closed.err, "hailstone-cli: cannot read input: Bad file descriptor\n");

  if (!kPosix) return;  // no directory opens as a file there
  const ProcessResult directory = RunCli({}, "", nullptr, "/");
  EXPECT_EQ(directory.status, 1);
  EXPECT_EQ(directory.out, "");
  EXPECT_EQ(directory.err, "hailstone-cli: cannot read input: Is a directory\n");
}

}  // namespace
