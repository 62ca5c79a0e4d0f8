// --check-shard: a worker's file judged as a scheduler needs it judged,
// against the part and, where given, the search of its run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "refusal.h"
#include "run_process.h"
#include "temp_dir.h"

namespace {

// Runs one shard command and returns its standard output, the shard line with its line break.
// Status 1 passes as well as 0, because a part that leaves an N undecided ends with 1 and still
// prints a sound line.
std::string PartLine(const std::vector<std::string>& search) {
  std::vector<std::string> args = search;
  const ProcessResult r = RunCli(args);
  EXPECT_TRUE(r.status == 0 || r.status == 1) << r.err;
  return r.out;
}

TEST(CliCheckShard, AcceptsTheLineOfItsPartAndSearchOnly) {
  // Part 1/2 of a check at limit 100 names 703 as undecided: still a sound line.
  const std::string limited =
      PartLine({"--verify", "--step-limit", "100", "--shard", "1/2", "1", "1000"});
  const std::string path = PartLine({"--path-records", "--shard", "2/3", "1", "5000"});
  const std::string wide = PartLine({"--wide", "--shard", "3/4", "1", "100000"});
  // Stops the test unless the line really holds 703 as undecided; the rows below would otherwise
  // pass on a line with nothing undecided in it.
  ASSERT_NE(limited.find(" undecided 1 703 "), std::string::npos) << limited;
  TempDir dir;
  const std::string v = dir.Write("v", limited);
  // As another system's tools might leave it: CRLF and blank lines.
  const std::string p = dir.Write("p", "\r\n" + path.substr(0, path.size() - 1) + "\r\n\n");
  const std::string w = dir.Write("w", wide);
  // Each row is what follows --check-shard: K/M and the file, then the search if one is given. The
  // step limit may stand before or after the operands, and 0001 is the same LOW as 1.
  const std::vector<std::string> good[] = {
      {"1/2", v},
      {"1/2", v, "verify", "1", "1000", "--step-limit", "100"},
      {"--step-limit", "100", "1/2", v},
      {"2/3", p, "path-records", "1", "5000"},
      // A path line carries no limit: any the run had is its.
      {"2/3", p, "path-records", "1", "5000", "--step-limit", "7"},
      {"3/4", w, "wide", "1", "100000"},
      {"3/4", w, "wide", "0001", "100000"},
  };
  // The loop takes a copy because it inserts the mode at the front. args[2] is then the file's
  // path, or 100 in the row that starts with --step-limit.
  for (std::vector<std::string> args : good) {
    args.insert(args.begin(), "--check-shard");
    const ProcessResult r = RunCli(args);
    EXPECT_EQ(r.status, 0) << args[2] << " " << r.err;
    // A sound file is accepted in silence; joining the two streams lets one comparison cover both.
    EXPECT_EQ(r.out + r.err, "");
  }
  // With - as FILE the line is read from standard input.
  EXPECT_EQ(RunCli({"--check-shard", "1/2", "-"}, limited).status, 0);

  // Sixty bytes keep the range and the part but lose the check at the end. The row below asks for
  // part 0/1 of this part 1/2 line and still gets "malformed": the form is judged before the part.
  const std::string cut = dir.Write("cut", limited.substr(0, 60));
  std::string altered = wide;
  // Flipping the lowest bit turns a digit into its neighbour, such as 6 into 7, so length and form
  // stay and the mismatch with the check is what is left to refuse.
  altered[altered.find(" at ") + 4] ^= 1;
  const Refusal refused[] = {
      {{"0/2", v}, "v':1: the line is verify 1..1000 part 1/2, not part 0/2"},
      {{"1/3", v}, "not part 1/3"},
      {{"1/2", v, "verify", "1", "1000"},
       "the line is verify 1..1000 part 1/2 with a step limit of 100, not verify 1..1000 part 1/2 "
       "with the default step limit"},
      {{"1/2", v, "verify", "1", "1000", "--step-limit", "101"},
       "not verify 1..1000 part 1/2 "
       "with a step limit of 101"},
      {{"--step-limit", "99", "1/2", v}, "not part 1/2 with a step limit of 99"},
      {{"1/2", v, "verify", "2", "1000", "--step-limit", "100"}, "not verify 2..1000 part 1/2"},
      {{"1/2", v, "wide", "1", "1000"}, "the line is verify 1..1000 part 1/2, not wide 1..1000"},
      {{"3/4", w, "records", "1", "100000"}, "not records 1..100000 part 3/4"},
      {{"0/1", cut}, "cut':1: malformed shard line"},
      {{"3/4", dir.Write("altered", altered)}, "does not match its check"},
      {{"0/4", dir.Write("two", wide + wide)}, "two':2: a second line; a shard file holds one"},
      {{"0/4", dir.Write("empty", "\n\n")}, "empty' holds no shard line"},
      {{"0/4", dir.Write("junk", "Between 1 and 2\n")}, "junk':1: not a shard line"},
      {{"0/4", dir.Write("x", "") + "-gone"}, "-gone': No such file or directory"},
      {{"0/4", dir.Write("long", std::string(2'000'000, 'h'))}, "longer than 1048576 bytes"},
      // Operands, refused before any file is read.
      {{"2/2", v}, "--check-shard takes K/M, whole numbers with 0 <= K < M"},
      {{"1/2", v, "verify", "1"}, "--check-shard needs K/M and FILE, then MODE LOW HIGH"},
      {{"1/2", v, "check", "1", "1000"},
       "'check' is not a search --shard splits: wide, records, path-records, glide-records or "
       "verify"},
      {{"1/2", v, "glide-records", "1", "1000"}, "'1' is not a whole number from 2 to"},
      {{"1/2", v, "wide", "1", "18446744073709551616"}, "a wide search needs LOW and HIGH there"},
      {{"1/2", v, "verify", "9", "8"}, "LOW 9 is greater than HIGH 8"},
      {{"1/2000", v, "verify", "1", "1000"}, "more parts than the 1000 N from 1 to 1000"},
      {{"1/2", v, "records", "1", "1000", "--step-limit", "9"},
       "a records search takes no --step-limit"},
      {{"1/2", v, "--shard", "1/2"}, "--shard needs"},
  };
  ExpectEachRefused(refused, {"--check-shard"});
  // --check reads the operands, not the file.
  EXPECT_EQ(RunCli({"--check", "--check-shard", "0/2", "no-such-file", "verify", "1", "9"}).status,
            0);
  // LOW 0 lies below the 1 that verify starts from, so the operands alone give status 2; the same
  // missing file passes with LOW 1.
  EXPECT_EQ(RunCli({"--check", "--check-shard", "0/2", "no-such-file", "verify", "0", "9"}).status,
            2);
}

}  // namespace
