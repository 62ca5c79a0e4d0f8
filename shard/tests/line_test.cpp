// Shard lines as written and read: their format, the first release's lines,
// and lines that are well checked but say what no search says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hailstone/search_command.h"
#include "hailstone/shard.h"
#include "shard_test_support.h"

namespace hailstone::shard {
namespace {

// The tests below build their expected lines with WithCheck, so it is first held to a value known
// outside this code. An error in the helper would otherwise look like an error in FormatShard or
// ParseShard.
TEST(Shard, CheckIsCrc32) {
  // The standard check value of CRC-32.
  EXPECT_EQ(WithCheck("123456789"), "123456789 check cbf43926");
}

// Whole lines are compared, so a changed space, word or bound fails as surely as a changed answer.
// The bounds can be worked by hand: 1000000 N in 16 parts are 62500 each, and part 11, counted
// from 0, starts at 11 * 62500 + 1 = 687501 and ends at 750000.
TEST(Shard, LineFormatIsStable) {
  // Scripts and other machines' copies of the program read these lines.
  EXPECT_EQ(FormatShard(SearchShard(Kind::kWide, {1, 1000000}, 11, 16)),
            WithCheck("hailstone-shard 1 wide 1..1000000 part 11/16 687501..750000 largest 504 at "
                      "704623"));
  // Every N of this part has its double in the range, so none can win.
  EXPECT_EQ(FormatShard(SearchShard(Kind::kWide, {1, 1000000}, 3, 16)),
            WithCheck("hailstone-shard 1 wide 1..1000000 part 3/16 187501..250000 none"));
  // The list has to open with the part's first N, so 16:5 stands there although 9 already has
  // length 20. 17 is left out: its length 13 is more than 5, but 7, below the part, has 17.
  ShardResult records = SearchShard(Kind::kRecords, {1, 30}, 1, 2);
  EXPECT_EQ(FormatShard(records),
            WithCheck("hailstone-shard 1 records 1..30 part 1/2 16..30 records 16:5,19:21,25:24,"
                      "27:112"));
}

// Lines as release 1.0.0.0 wrote them, check values included: every line
// a worker wrote then must still read, write back the same and merge.
struct WrittenLine {
  // Kind, range, part and count are given beside the text, not taken from it, so that the test can
  // run the same search again and ask CheckShardLine whether the line answers it.
  Kind kind;
  Span whole;
  // Parts count from 0, so part is less than count; the reader refuses 1/1 and 0/0 alike.
  uint64_t part, count;
  // The check value is part of the literal and does not come from WithCheck. A change to the
  // check, to the spacing or to the numbers therefore shows up against text that cannot change
  // along with the code.
  const char* line;
};

// The rows take in the borders: a part with no candidate, a range of one N, ranges that end at
// kMax, and one that starts at 2^32. In that one 30001 N do not divide by 7: part 5 starts 30001 *
// 5 / 7 = 21429 past the first N, rounded down, and ends just before offset 25715. A change in
// that rounding would make the written bounds wrong. The u suffix is needed where a literal passes
// the largest signed 64-bit number.
constexpr WrittenLine kWrittenBefore[] = {
    {Kind::kWide,
     {1, 1000000},
     11,
     16,
     "hailstone-shard 1 wide 1..1000000 part 11/16 687501..750000 largest 504 at 704623 check "
     "372f78f6"},
    {Kind::kWide,
     {1, 1000000},
     3,
     16,
     "hailstone-shard 1 wide 1..1000000 part 3/16 187501..250000 none check fe37ff99"},
    {Kind::kWide,
     {18446744073709550616u, kMax},
     7,
     8,
     "hailstone-shard 1 wide 18446744073709550616..18446744073709551615 part 7/8 "
     "18446744073709551491..18446744073709551615 largest 864 at 18446744073709551520 check "
     "0d9b1375"},
    {Kind::kWide,
     {1, 1},
     0,
     1,
     "hailstone-shard 1 wide 1..1 part 0/1 1..1 largest 1 at 1 check c8304444"},
    {Kind::kWide,
     {4294967296, 4294997296},
     5,
     7,
     "hailstone-shard 1 wide 4294967296..4294997296 part 5/7 4294988725..4294993010 largest 527 "
     "at 4294989947 check f164dea7"},
    {Kind::kRecords,
     {1, 100000},
     1,
     3,
     "hailstone-shard 1 records 1..100000 part 1/3 33334..66666 records 33334:55,33336:117,"
     "33342:161,33371:236,33554:267,34239:311,35655:324,52527:340 check f1fe749c"},
    {Kind::kRecords,
     {18446744073709551000u, kMax},
     2,
     5,
     "hailstone-shard 1 records 18446744073709551000..18446744073709551615 part 2/5 "
     "18446744073709551246..18446744073709551368 records 18446744073709551246:621,"
     "18446744073709551300:864 check 1043846f"},
    {Kind::kRecords,
     {1, 30},
     0,
     2,
     "hailstone-shard 1 records 1..30 part 0/2 1..15 records 1:1,2:2,3:8,6:9,7:17,9:20 check "
     "8373885d"},
};

// Each old line is taken through reading, writing back and the check against its search. Then old
// lines are merged, first a whole set of them and after that one old line among lines computed
// now.
TEST(Shard, LinesWrittenByTheFirstReleaseStillHold) {
  for (const WrittenLine& written : kWrittenBefore) {
    const ShardResult computed =
        SearchShard(written.kind, written.whole, written.part, written.count);
    ShardResult back;
    std::string error;
    ASSERT_TRUE(ParseShard(written.line, back, error)) << written.line << ": " << error;
    // The text is compared, not only the fields, so the check value that FormatShard works out
    // must also equal the one in the old line.
    EXPECT_EQ(FormatShard(back), written.line);
    // A records part lists the records of its part alone there; it now
    // leaves out what the N below it rule out, and either merges (below).
    if (written.kind != Kind::kRecords) {
      // For the other kinds the search must still give the very same line, in text and in fields.
      // A records line is held only to its meaning, by CheckShardLine here and by the mixed merge
      // at the end.
      EXPECT_EQ(FormatShard(computed), written.line);
      EXPECT_EQ(back, computed) << written.line;
    }
    EXPECT_TRUE(CheckShardLine(written.line, written.kind, written.whole, written.part,
                               written.count, error))
        << written.line << ": " << error;
  }
  // A full set of four parts in the old form. The first two end at or below 100000 / 2 = 50000 and
  // so say none; the answer is the larger of 340 at 52527 and 351 at 77031.
  const MergeOutcome merged = Merge({
      {"parts:1", "hailstone-shard 1 wide 1..100000 part 0/4 1..25000 none check abab25ea"},
      {"parts:2", "hailstone-shard 1 wide 1..100000 part 1/4 25001..50000 none check 6cbf40ec"},
      {"parts:3",
       "hailstone-shard 1 wide 1..100000 part 2/4 50001..75000 largest 340 at 52527 check "
       "e525a216"},
      {"parts:4",
       "hailstone-shard 1 wide 1..100000 part 3/4 75001..100000 largest 351 at 77031 check "
       "f5f8dbcf"},
  });
  ASSERT_TRUE(merged.ok) << merged.error;
  EXPECT_EQ(merged.output, "Between 1 and 100000 the max cycle length is 351 for N=77031\n");
  // Records lines of the first release beside today's parts of the same
  // search, today's copy of their own part among them: two true copies.
  for (const WrittenLine& written : kWrittenBefore) {
    if (written.kind != Kind::kRecords) continue;
    // The old line goes in first, so it is the copy that today's line for the same part is
    // compared with. For 1..30 in 2 parts the merge gets three lines: old part 0, new part 0 and
    // new part 1.
    std::vector<SourceLine> lines = {{"old:1", written.line}};
    for (uint64_t k = 0; k < written.count; ++k) {
      lines.push_back({"new:" + std::to_string(k),
                       FormatShard(SearchShard(Kind::kRecords, written.whole, k, written.count))});
    }
    const MergeOutcome mixed = Merge(lines);
    ASSERT_TRUE(mixed.ok) << written.line << ": " << mixed.error;
    // The expected text comes from one search over the whole range, without parts. The casts lose
    // nothing, because a records range ends at or below 2^64 - 1.
    EXPECT_EQ(mixed.output, FormatRecords(wide::Records(static_cast<uint64_t>(written.whole.first),
                                                        static_cast<uint64_t>(written.whole.last))))
        << written.line;
  }
}

struct BadLine {
  // The full text given to ParseShard, with its check where the case has one.
  std::string line;
  // A piece of the message that must appear, not all of it. Empty means that the line is good and
  // has to be read.
  std::string errorPart;
};

// "501,503,...": count odd N of 501..1000, as a line names them.
std::string UndecidedList(int count) {
  std::string list;
  for (int k = 0; k < count; ++k) {
    if (k > 0) list += ',';
    // Entry k is 501 + 2k, so 100 entries end at 699 and 101 at 701. Both lists ascend and stay
    // within the part 501..1000, which leaves the count as the only thing that can be wrong with
    // them.
    list += std::to_string(501 + 2 * k);
  }
  return list;
}

// Apart from the first three, these lines carry a correct check, so a refusal must come from what
// they say. Good lines stand next to bad ones to fix each border from both sides: without them a
// reader that refused too much would pass as well.
TEST(Shard, WellCheckedLinesOfTheWrongShapeAreRefused) {
  // Worked borders: with HIGH = 101, half is 50 rounded down, so N=50 is refused, its double 100
  // being in the range, and N=51 is read. For 5..10, the part 5..6 may not say none, since 6
  // doubles to 12, past the end. Reading does not judge whether an answer is the best of its part:
  // 25 at 51 is accepted though 54, in the same part, has length 113.
  const BadLine cases[] = {
      {"hello", "not a shard line"},
      {"", "not a shard line"},
      {"hailstone-shard 1 wide 1..100 part 0/1 1..100 largest 119 at 97", "no check"},
      {WithCheck("hailstone-shard 2 wide 1..100 part 0/1 1..100 largest 119 at 97"),
       "another format version"},
      {WithCheck("hailstone-shard 1 wide 1..100 part 0/1 1..100 largest 119 at 97 extra"),
       "malformed"},
      {WithCheck("hailstone-shard 1 wide 1..100 part 0/1 1..100  largest 119 at 97"), "malformed"},
      {WithCheck("hailstone-shard 1 wide 1..100 part 0/1 01..100 largest 119 at 97"), "malformed"},
      {WithCheck("hailstone-shard 1 wide 1..100 part 0/1 +1..100 largest 119 at 97"), "malformed"},
      {WithCheck("hailstone-shard 1 wide 1..100 part 0/1 1..100 largest 119 at -97"), "malformed"},
      {WithCheck("hailstone-shard 1 wide 1..100 part 0/1 1..100 largest 4294967296 at 97"),
       "malformed"},
      // Only a check's N pass 2^64 - 1, and none passes 2^128 - 1.
      {WithCheck("hailstone-shard 1 wide 1..18446744073709551616 part 0/1 1..100 largest 1 at 1"),
       "range 1..18446744073709551616 is past 18446744073709551615, where a wide search ends"},
      {WithCheck("hailstone-shard 1 records 18446744073709551616..18446744073709551616 part 0/1 "
                 "18446744073709551616..18446744073709551616 records 1:1"),
       "where a records search ends"},
      {WithCheck("hailstone-shard 1 verify 1..340282366920938463463374607431768211456 part 0/1 "
                 "1..340282366920938463463374607431768211456 followed 0 highest 1 at 1"),
       "malformed"},
      // A check's step limit is written only where it is not the default,
      // and its undecided N are counted, then named in order within the part.
      {WithCheck("hailstone-shard 1 verify 1..9 part 0/1 1..9 limit 1000000 followed 2 highest 52 "
                 "at 7"),
       "malformed"},
      {WithCheck("hailstone-shard 1 verify 1..9 part 0/1 1..9 limit 0 followed 2 highest 52 at 7"),
       "step limit of 0"},
      {WithCheck("hailstone-shard 1 verify 1..9 part 0/1 1..9 limit 5 followed 2 highest 52 at 7 "
                 "undecided 0 7"),
       "malformed"},
      {WithCheck("hailstone-shard 1 verify 1..9 part 0/1 1..9 limit 5 followed 2 highest 52 at 7 "
                 "undecided 1 "),
       "malformed"},
      {WithCheck("hailstone-shard 1 verify 1..9 part 0/1 1..9 limit 5 followed 2 highest 52 at 7 "
                 "undecided 3 7,9"),
       "more N undecided than followed"},
      {WithCheck("hailstone-shard 1 verify 1..9 part 0/1 1..9 limit 5 followed 3 highest 52 at 7 "
                 "undecided 1 7,9"),
       "counts 1 N undecided but names 2, not the 1 a line names"},
      // A line names the lowest of its count, up to kUndecidedNamed: no
      // fewer, and no more.
      {WithCheck("hailstone-shard 1 verify 1..1000 part 1/2 501..1000 limit 100 followed 279 "
                 "highest 190996 at 871 undecided 2 703"),
       "counts 2 N undecided but names 1, not the 2 a line names"},
      {WithCheck("hailstone-shard 1 verify 1..1000 part 1/2 501..1000 limit 100 followed 279 "
                 "highest 190996 at 871 undecided 150 703"),
       "counts 150 N undecided but names 1, not the 100 a line names"},
      {WithCheck("hailstone-shard 1 verify 1..1000 part 1/2 501..1000 limit 100 followed 279 "
                 "highest 190996 at 871 undecided 101 " +
                 UndecidedList(101)),
       "counts 101 N undecided but names 101, not the 100 a line names"},
      {WithCheck("hailstone-shard 1 verify 1..1000 part 1/2 501..1000 limit 100 followed 279 "
                 "highest 190996 at 871 undecided 150 " +
                 UndecidedList(100)),
       ""},
      {WithCheck("hailstone-shard 1 verify 1..9 part 0/1 1..9 limit 5 followed 3 highest 52 at 7 "
                 "undecided 2 9,7"),
       "not ascending"},
      {WithCheck("hailstone-shard 1 verify 1..20 part 0/2 1..10 limit 5 followed 3 highest 52 at 7 "
                 "undecided 2 9,21"),
       "not ascending within the part 1..10"},
      {WithCheck("hailstone-shard 1 verify 1..20 part 1/2 11..20 limit 5 followed 2 highest 52 at "
                 "11 undecided 2 7,15"),
       "not ascending within the part 11..20"},
      {WithCheck("hailstone-shard 1 verify 1..20 part 1/2 11..20 limit 5 followed 2 highest none "
                 "undecided 1 11"),
       "names no N for its highest value"},
      {WithCheck("hailstone-shard 1 verify 1..20 part 1/2 11..20 limit 5 followed 2 highest none "
                 "undecided 2 11,15"),
       ""},
      {WithCheck("hailstone-shard 1 verify 1..20 part 1/2 11..20 limit 5 followed 9 highest 52 at "
                 "11 undecided 200 11,15"),
       "more N undecided than followed"},
      {WithCheck("hailstone-shard 1 sum 1..100 part 0/1 1..100 largest 119 at 97"), "malformed"},
      {WithCheck("hailstone-shard 1 records 1..100 part 0/1 1..100 largest 119 at 97"),
       "malformed"},
      {WithCheck("hailstone-shard 1 records 1..9 part 0/1 1..9 records 1:1,,9:20"), "malformed"},
      {WithCheck("hailstone-shard 1 records 1..9 part 0/1 1..9 records 1:1,9"), "malformed"},
      {WithCheck("hailstone-shard 1 records 1..9 part 0/1 1..9 records "), "malformed"},
      {WithCheck("hailstone-shard 1 wide 0..100 part 0/1 0..100 largest 119 at 97"),
       "not 1 <= LOW <= HIGH"},
      {WithCheck("hailstone-shard 1 wide 100..1 part 0/1 100..1 largest 119 at 97"),
       "not 1 <= LOW <= HIGH"},
      {WithCheck("hailstone-shard 1 wide 1..100 part 1/1 1..100 largest 119 at 97"), "K < M"},
      {WithCheck("hailstone-shard 1 wide 1..100 part 0/0 1..100 largest 119 at 97"), "K < M"},
      {WithCheck("hailstone-shard 1 wide 1..3 part 0/4 1..1 largest 1 at 1"), "more parts than N"},
      {WithCheck("hailstone-shard 1 wide 1..100 part 0/2 1..51 largest 112 at 27"),
       "part 0/2 of 1..100 is 1..50, not 1..51"},
      {WithCheck("hailstone-shard 1 wide 1..100 part 1/2 51..100 largest 112 at 27"),
       "outside its part"},
      {WithCheck("hailstone-shard 1 wide 1..100 part 1/2 51..100 largest 0 at 97"), "malformed"},
      // At or below HIGH/2 a double beats every N: the search writes none
      // for a part wholly there, and never names such an N.
      {WithCheck("hailstone-shard 1 wide 1..100000 part 1/4 25001..50000 largest 324 at 35655"),
       "answer N=35655 is at most HIGH/2 = 50000"},
      {WithCheck("hailstone-shard 1 wide 1..100 part 0/2 1..50 largest 112 at 27"),
       "answer N=27 is at most HIGH/2 = 50"},
      {WithCheck("hailstone-shard 1 wide 1..100 part 1/3 34..66 largest 25 at 50"),
       "answer N=50 is at most HIGH/2 = 50"},
      {WithCheck("hailstone-shard 1 wide 1..100 part 1/3 34..66 largest 25 at 51"), ""},
      {WithCheck("hailstone-shard 1 wide 1..101 part 1/3 34..67 largest 25 at 50"),
       "answer N=50 is at most HIGH/2 = 50"},
      {WithCheck("hailstone-shard 1 wide 1..101 part 1/3 34..67 largest 25 at 51"), ""},
      {WithCheck("hailstone-shard 1 wide 1..100 part 0/2 1..50 none"), ""},
      {WithCheck("hailstone-shard 1 wide 1..101 part 0/2 1..50 none"), ""},
      {WithCheck("hailstone-shard 1 wide 1..99 part 0/2 1..49 none"), ""},
      {WithCheck("hailstone-shard 1 wide 1..100 part 1/2 51..100 none"),
       "claims no candidate, but 100 has no double in the range"},
      {WithCheck("hailstone-shard 1 wide 5..10 part 0/3 5..6 none"),
       "claims no candidate, but 6 has no double in the range"},
      {WithCheck("hailstone-shard 1 records 1..100 part 1/2 51..100 records 54:113"),
       "do not start at the part's first N 51"},
      {WithCheck("hailstone-shard 1 records 1..100 part 0/2 1..50 records 1:1,3:8,2:2"),
       "not ascending"},
      {WithCheck("hailstone-shard 1 records 1..100 part 0/2 1..50 records 1:1,2:2,3:2"),
       "not ascending"},
      {WithCheck("hailstone-shard 1 records 1..100 part 0/2 1..50 records 1:1,97:119"),
       "not ascending"},
  };
  for (const BadLine& c : cases) {
    ShardResult ignored;
    std::string error;
    if (c.errorPart.empty()) {  // a good line beside the bad ones, for the border
      EXPECT_TRUE(ParseShard(c.line, ignored, error)) << c.line << ": " << error;
      continue;
    }
    EXPECT_FALSE(ParseShard(c.line, ignored, error)) << c.line;
    // The reason is tested as well as the refusal; otherwise a line turned away for some other
    // mistake in it would hide that its own rule is no longer kept.
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << c.line << "\n" << error;
  }
}

// A sound line is not enough here: it must also be the answer to the very search and part asked
// for. The same line is accepted for its own part and refused when one of the part, kind, range or
// count differs.
TEST(Shard, CheckingOneLineNamesItsSearchAndPart) {
  const std::string line = FormatShard(SearchShard(Kind::kRecords, {1, 1000}, 1, 3));
  std::string error;
  EXPECT_TRUE(CheckShardLine(line, Kind::kRecords, {1, 1000}, 1, 3, error)) << error;
  // A trailing carriage return, as left by a file with Windows line ends, does not count as
  // damage.
  EXPECT_TRUE(CheckShardLine(line + "\r", Kind::kRecords, {1, 1000}, 1, 3, error)) << error;
  struct Asked {
    Kind kind;
    Span whole;
    uint64_t part, count;
    std::string line, errorPart;
  };
  // The first four rows ask for something else than the sound line says. Cutting at 60 characters
  // ends the text right after the second "records ", so both the list and the check are gone. The
  // last row matches its search and has a good check, but its cycle length is false, which shows
  // that CheckShardLine computes the claim again.
  const Asked cases[] = {
      {Kind::kRecords,
       {1, 1000},
       2,
       3,
       line,
       "the line is records 1..1000 part 1/3, not records 1..1000 part 2/3"},
      {Kind::kWide, {1, 1000}, 1, 3, line, "not wide 1..1000 part 1/3"},
      {Kind::kRecords, {1, 999}, 1, 3, line, "not records 1..999 part 1/3"},
      {Kind::kRecords, {1, 1000}, 1, 4, line, "not records 1..1000 part 1/4"},
      {Kind::kRecords, {1, 1000}, 1, 3, line.substr(0, 60), "malformed"},
      {Kind::kRecords, {1, 1000}, 1, 3, "", "not a shard line"},
      {Kind::kWide,
       {1, 1000},
       3,
       4,
       WithCheck("hailstone-shard 1 wide 1..1000 part 3/4 751..1000 largest 200 at 871"),
       "N=871 has cycle length 179, not 200"},
  };
  for (const Asked& c : cases) {
    EXPECT_FALSE(CheckShardLine(c.line, c.kind, c.whole, c.part, c.count, error)) << c.line;
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << c.line << "\n" << error;
  }
}

// Both programs' result lines must read the same wherever both can write them. 2147483647 is the
// largest int32_t, and the lengths and N used here lie below it, so the casts to the narrow form
// change no value.
TEST(Shard, TheWideLineIsTheNarrowLineWithWideNumbers) {
  // A WideResult holds the length first and then its N: {119, 97} says that 97 has cycle length
  // 119.
  const wide::WideResult cases[] = {{119, 97}, {1, 1}, {525, 837799}};
  for (const wide::WideResult& best : cases) {
    EXPECT_EQ(FormatWideLine({1, 2147483647}, best),
              FormatResultLine(1, 2147483647, static_cast<int32_t>(best.largest),
                               static_cast<int32_t>(best.at)));
  }
  // Here the numbers do not fit the narrow form, so the text is written out. The result is only
  // formatted, not searched for; it puts the largest 32-bit length beside the largest 64-bit N to
  // catch a number cut short or printed as negative.
  EXPECT_EQ(FormatWideLine({kMax, kMax}, {4294967295u, kMax}),
            "Between 18446744073709551615 and 18446744073709551615 the max cycle length is "
            "4294967295 for N=18446744073709551615");
}

}  // namespace
}  // namespace hailstone::shard
