/*
 * Checks how a range search is split into parts, how the result of a part becomes one text line
 * with a CRC-32 check, and how a set of such lines merges back into the answer of the unsplit
 * search. The usual path is SearchShard to compute a part, FormatShard to write it, ParseShard to
 * read it and Merge to combine the lines. Expected values are literal lines or come from the
 * unsplit searches in Unsharded. WithCheck gives hand-written lines a correct check, so that a
 * test reaches the refusal it is after and not a check mismatch.
 */
#include "hailstone/shard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "hailstone/search_command.h"

namespace hailstone::shard {
namespace {

constexpr uint64_t kMax = UINT64_MAX;
const U128 kTop = ~U128{0};  // 2^128 - 1
const U128 k2to64 = U128{1} << 64;

// Written out here from the definition, so the line format is checked
// against CRC-32 itself and not against the code under test.
std::string WithCheck(const std::string& body) {
  // CRC-32 starts from all ones and inverts the result at the end, so leading zero bytes change
  // the check too.
  uint32_t crc = 0xFFFFFFFFu;
  for (char c : body) {
    // char may be signed; without the cast a byte of 0x80 or more would be sign-extended and flip
    // the upper 24 bits of crc as well.
    crc ^= static_cast<unsigned char>(c);
    // The subtraction yields all ones when the low bit is set and 0 otherwise, so the polynomial
    // is mixed in only for a set bit, without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  char hex[9];
  // The zero padding matters: checks such as 0d9b1375 start with 0, and a written check takes
  // eight digits.
  std::snprintf(hex, sizeof hex, "%08x", crc ^ 0xFFFFFFFFu);
  return body + " check " + hex;
}

TEST(Shard, CheckIsCrc32) {
  // The standard check value of CRC-32.
  EXPECT_EQ(WithCheck("123456789"), "123456789 check cbf43926");
}

struct PartCase {
  Span whole;
  uint64_t count;
  std::vector<Span> parts;
};

// For 0..kMax in 3, part 1 starts at floor(2^64 / 3) = 6148914691236517205 and part 2 at
// floor(2^65 / 3) = 12297829382473034410. The size 2^64 itself does not fit in 64 bits, so these
// rows fail if PartOf computes it there.
TEST(Shard, PartsAreTheFloorSplit) {
  const PartCase cases[] = {
      {{1, 10}, 1, {{1, 10}}},
      {{1, 10}, 3, {{1, 3}, {4, 6}, {7, 10}}},
      {{5, 7}, 3, {{5, 5}, {6, 6}, {7, 7}}},
      {{kMax, kMax}, 1, {{kMax, kMax}}},
      {{kMax - 4, kMax}, 2, {{kMax - 4, kMax - 3}, {kMax - 2, kMax}}},
      // Size 2^64: the whole of unsigned 64 bits.
      {{0, kMax}, 2, {{0, (uint64_t{1} << 63) - 1}, {uint64_t{1} << 63, kMax}}},
      {{0, kMax},
       3,
       {{0, 6148914691236517204},
        {6148914691236517205, 12297829382473034409u},
        {12297829382473034410u, kMax}}},
      {{1, kMax}, 2, {{1, (uint64_t{1} << 63) - 1}, {uint64_t{1} << 63, kMax}}},
      // Past 64 bits, as a check's parts go: across 2^64, and all of 128 bits.
      {{kMax - 1, k2to64 + 1}, 2, {{kMax - 1, kMax}, {k2to64, k2to64 + 1}}},
      {{0, kTop}, 2, {{0, (U128{1} << 127) - 1}, {U128{1} << 127, kTop}}},
      {{1, kTop}, 3, {{1, kTop / 3}, {kTop / 3 + 1, kTop / 3 * 2}, {kTop / 3 * 2 + 1, kTop}}},
  };
  for (const PartCase& c : cases) {
    for (uint64_t k = 0; k < c.count; ++k) {
      EXPECT_EQ(PartOf(c.whole, k, c.count), c.parts[k])
          << c.whole.first << ".." << c.whole.last << " part " << k << "/" << c.count;
    }
  }
}

TEST(Shard, PartsTileAnyRangeInNearEqualPieces) {
  // The fixed seed repeats the same sequence on each run, so a failure can be reproduced.
  std::mt19937_64 random(11);
  std::vector<Span> ranges = {{0, kMax}, {1, kMax}, {kMax - 63, kMax}, {1, 64},
                              {0, kTop}, {1, kTop}, {kTop - 63, kTop}, {kMax - 5, U128{kMax} + 5}};
  for (int k = 0; k < 200; ++k) {
    // Ends of up to 64 bits, and of up to 128.
    const auto end = [&] {
      const U128 n = k % 2 == 0 ? U128{random()} : U128{random()} << 64 | random();
      // Shifting by 0 to 63 or 0 to 127 bits gives short numbers as well as long ones; a random
      // number left unshifted would nearly always be close to full length.
      return n >> (random() % (k % 2 == 0 ? 64 : 128));
    };
    const U128 a = end(), b = end();
    ranges.push_back({std::min(a, b), std::max(a, b)});
  }
  for (const Span& whole : ranges) {
    // The limit is written with both sides less 1: 0..kTop has 2^128 numbers, which U128 cannot
    // hold. For a range of a single number only count = 1 passes.
    for (uint64_t count = 1; count <= 64 && count - 1 <= SizeMinusOne(whole); ++count) {
      U128 next = whole.first, smallest = kTop, largest = 0;
      for (uint64_t k = 0; k < count; ++k) {
        const Span piece = PartOf(whole, k, count);
        ASSERT_EQ(piece.first, next)
            << whole.first << ".." << whole.last << " " << k << "/" << count;
        ASSERT_LE(piece.first, piece.last);
        smallest = std::min(smallest, SizeMinusOne(piece));
        largest = std::max(largest, SizeMinusOne(piece));
        next = piece.last + 1;  // wraps to 0 after the very last N
      }
      EXPECT_EQ(next, whole.last + 1);
      // Both values are sizes less 1, which does not alter their difference. 1..10 in 3 gives 3, 3
      // and 4 numbers, a difference of 1.
      EXPECT_LE(largest - smallest, 1u);
    }
  }
}

TEST(Shard, MorePartsThanNumbersIsRefused) {
  EXPECT_THROW(PartOf({1, 3}, 0, 4), std::invalid_argument);
  EXPECT_THROW(PartOf({1, 3}, 3, 3), std::invalid_argument);
  EXPECT_THROW(PartOf({5, 4}, 0, 1), std::invalid_argument);
  EXPECT_EQ(PartOf({1, 3}, 2, 3), (Span{3, 3}));
}

// Whole lines are compared, so the order, spacing and spelling of the fields are all fixed here.
// 1000000 * 11 / 16 = 687500, which is why part 11 starts at 687501.
TEST(Shard, LineFormatIsStable) {
  // Scripts and other machines' copies of the program read these lines.
  EXPECT_EQ(FormatShard(SearchShard(Kind::kWide, {1, 1000000}, 11, 16)),
            WithCheck("hailstone-shard 1 wide 1..1000000 part 11/16 687501..750000 largest 504 at "
                      "704623"));
  // Every N of this part has its double in the range, so none can win.
  EXPECT_EQ(FormatShard(SearchShard(Kind::kWide, {1, 1000000}, 3, 16)),
            WithCheck("hailstone-shard 1 wide 1..1000000 part 3/16 187501..250000 none"));
  ShardResult records = SearchShard(Kind::kRecords, {1, 30}, 1, 2);
  EXPECT_EQ(FormatShard(records),
            WithCheck("hailstone-shard 1 records 1..30 part 1/2 16..30 records 16:5,19:21,25:24,"
                      "27:112"));
}

// Lines as release 1.0.0.0 wrote them, check values included: every line
// a worker wrote then must still read, write back the same and merge.
struct WrittenLine {
  Kind kind;
  Span whole;
  uint64_t part, count;
  const char* line;
};

// The order counts: CopiesOfTheFirstReleasesFormAreComparedByWhatTheySay takes entry 5, the
// records line of part 1/3 of 1..100000, by its index. New entries belong at the end.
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

// Takes each old line three ways: read and written back, compared with a search run now, and
// checked against the search it names. Then it merges old lines, first among themselves and then
// beside new ones.
TEST(Shard, LinesWrittenByTheFirstReleaseStillHold) {
  for (const WrittenLine& written : kWrittenBefore) {
    const ShardResult computed =
        SearchShard(written.kind, written.whole, written.part, written.count);
    ShardResult back;
    std::string error;
    ASSERT_TRUE(ParseShard(written.line, back, error)) << written.line << ": " << error;
    EXPECT_EQ(FormatShard(back), written.line);
    // A records part lists the records of its part alone there; it now
    // leaves out what the N below it rule out, and either merges (below).
    if (written.kind != Kind::kRecords) {
      EXPECT_EQ(FormatShard(computed), written.line);
      EXPECT_EQ(back, computed) << written.line;
    }
    EXPECT_TRUE(CheckShardLine(written.line, written.kind, written.whole, written.part,
                               written.count, error))
        << written.line << ": " << error;
  }
  // Parts 0 and 1 end at or below 50000, half of HIGH, so the double of each of their N lies in
  // the range and they say none. Of the other two, 351 at 77031 beats 340 at 52527.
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
    // The old line comes first and the loop adds every part, so the part of the old line is there
    // twice. For the entry of 1..100000 that makes four lines for three parts.
    std::vector<SourceLine> lines = {{"old:1", written.line}};
    for (uint64_t k = 0; k < written.count; ++k) {
      lines.push_back({"new:" + std::to_string(k),
                       FormatShard(SearchShard(Kind::kRecords, written.whole, k, written.count))});
    }
    const MergeOutcome mixed = Merge(lines);
    ASSERT_TRUE(mixed.ok) << written.line << ": " << mixed.error;
    EXPECT_EQ(mixed.output, FormatRecords(wide::Records(static_cast<uint64_t>(written.whole.first),
                                                        static_cast<uint64_t>(written.whole.last))))
        << written.line;
  }
}

// Works on part 1/3 in several forms: today's line, the old line, and copies of the old line with
// one record taken out. Taking out a record of the whole range must be reported; taking out one
// that stands out only within its part must not.
TEST(ShardMerge, CopiesOfTheFirstReleasesFormAreComparedByWhatTheySay) {
  const Span whole{1, 100000};
  const std::string today = FormatShard(SearchShard(Kind::kRecords, whole, 1, 3));
  const std::string old = kWrittenBefore[5].line;
  ASSERT_NE(old.find("35655:324,"), std::string::npos);
  // Cuts off the old check, which no longer fits once a record is gone; WithCheck adds the right
  // one.
  std::string withoutRecord = old.substr(0, old.find(" check "));
  // Ten characters: five digits, a colon, three digits and the comma, so the list keeps its shape.
  withoutRecord.erase(withoutRecord.find("35655:324,"), 10);  // a record of the whole range
  std::string withoutOther = old.substr(0, old.find(" check "));
  withoutOther.erase(withoutOther.find("33336:117,"), 10);  // a record of the part alone
  const std::string first = FormatShard(SearchShard(Kind::kRecords, whole, 0, 3));
  const std::string last = FormatShard(SearchShard(Kind::kRecords, whole, 2, 3));
  // The positions are used below: index 3 is the copy that lacks 35655, index 0 the part before
  // the one in question. All three parts are present, which lets the merge tell records of the
  // whole range from others.
  std::vector<SourceLine> lines = {{"a:1", first},
                                   {"a:2", today},
                                   {"a:3", last},
                                   {"b:2", WithCheck(withoutRecord)},
                                   {"c:2", WithCheck(withoutOther)}};
  // 33336 is no record of 1..100000 (it has a smaller N at least as long):
  // leaving it out says the same.
  EXPECT_EQ(Merge(lines).error,
            "a:2 and b:2 disagree on part 1/3 (33334..66666): 8 records against 7, first "
            "difference 33337:91 against 33336:117");
  // With b:2 gone only the copy without 33336 is left beside today's line, and the merge accepts
  // the pair.
  lines.erase(lines.begin() + 3);
  EXPECT_TRUE(Merge(lines).ok) << Merge(lines).error;
  // Without the part before them, what they say is not yet known: only the
  // missing part is named.
  lines.erase(lines.begin());
  lines.push_back({"d:2", old});
  EXPECT_EQ(Merge(lines).error, "part 0/3 (1..33333) of records 1..100000 in 3 parts is missing");
}

// Round trip through text for both kinds, at the smallest range, at the top of 64 bits, and for a
// part without an answer: part 0/3 of 1..1000 is 1..333, whose doubles all lie in the range.
TEST(Shard, LinesReadBackAsWritten) {
  std::vector<ShardResult> results = {
      SearchShard(Kind::kWide, {1, 1}, 0, 1),
      SearchShard(Kind::kRecords, {1, 1000}, 2, 7),
      SearchShard(Kind::kWide, {kMax - 1000, kMax}, 9, 10),
      SearchShard(Kind::kWide, {1, 1000}, 0, 3),
      SearchShard(Kind::kRecords, {kMax - 1000, kMax}, 0, 3),
  };
  for (const ShardResult& result : results) {
    const std::string line = FormatShard(result);
    // A line taken from a file with CRLF ends keeps its carriage return, so the reader must accept
    // one at the end.
    for (const std::string& text : {line, line + "\r"}) {
      ShardResult back;
      std::string error;
      ASSERT_TRUE(ParseShard(text, back, error)) << text << ": " << error;
      EXPECT_EQ(back, result) << text;
    }
  }
}

// A changed byte in the body changes its CRC-32, which detects any error confined to 32 bits in a
// row; a changed byte in the check itself no longer matches the body.
TEST(Shard, EveryAlteredByteIsCaught) {
  const std::string line = FormatShard(SearchShard(Kind::kRecords, {1000, 5000}, 1, 3));
  for (size_t at = 0; at < line.size(); ++at) {
    for (char replacement : {'0', '7', ' ', ',', 'x'}) {
      if (line[at] == replacement) continue;
      std::string altered = line;
      altered[at] = replacement;
      ShardResult ignored;
      std::string error;
      EXPECT_FALSE(ParseShard(altered, ignored, error)) << altered;
    }
  }
  // Every proper prefix, from the empty text to the line without its last digit, as a write cut
  // short would leave.
  for (size_t size = 0; size < line.size(); ++size) {
    ShardResult ignored;
    std::string error;
    EXPECT_FALSE(ParseShard(line.substr(0, size), ignored, error)) << line.substr(0, size);
  }
}

struct BadLine {
  std::string line;
  // Text the error must contain; empty means the line is good and must be read.
  std::string errorPart;
};

// "501,503,...": count odd N of 501..1000, as a line names them.
std::string UndecidedList(int count) {
  std::string list;
  // The step of 2 keeps the list odd and ascending, and 101 entries end at 701, still inside
  // 501..1000, so only their number can be at fault.
  for (int k = 0; k < count; ++k) list += (k > 0 ? "," : "") + std::to_string(501 + 2 * k);
  return list;
}

// Apart from the first three, the lines carry a correct check, so what refuses them is their
// shape, their numbers or a contradiction within them. The good lines among them mark the exact
// border of a rule.
TEST(Shard, WellCheckedLinesOfTheWrongShapeAreRefused) {
  // Two borders traced. For 1..101 half of HIGH is 50: the double of 50 is 100 and lies in the
  // range, so an answer at 50 is refused, while 51 doubles to 102 and passes. With 100 as the most
  // N a line names, a count of 150 needs exactly 100 names, and a count of 2 needs both.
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
                 "undecided 2 9,11"),
       "not ascending within the part 1..10"},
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
    // The reason is compared as well, since a line refused for another fault would hide a rule
    // that no longer works.
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << c.line << "\n" << error;
  }
}

wide::WideOptions OneThread() {
  wide::WideOptions options;
  options.threads = 1;
  return options;
}

// Runs every part in order and returns one line per part. count must not be above the number of N
// in whole, or the split is refused with an exception.
std::vector<SourceLine> ShardLines(Kind kind, Span whole, uint64_t count) {
  std::vector<SourceLine> lines;
  for (uint64_t k = 0; k < count; ++k) {
    // The error texts expected below name these labels: the line of part 3 is shard-3:1.
    lines.push_back({"shard-" + std::to_string(k) + ":1",
                     FormatShard(SearchShard(kind, whole, k, count, OneThread()))});
  }
  return lines;
}

// The answer of one search over the whole range, in the form Merge gives its output, so tests can
// compare the two as text.
std::string Unsharded(Kind kind, Span whole) {
  // These casts drop the upper 64 bits, so first and last are good only for the four kinds with
  // 64-bit ranges; 2^64 would become 0. The verify case goes back to whole instead.
  const uint64_t first = static_cast<uint64_t>(whole.first);
  const uint64_t last = static_cast<uint64_t>(whole.last);
  switch (kind) {
    case Kind::kWide:
      // FormatWideLine gives no line end, and the merged output has one.
      return FormatWideLine(whole, wide::WideSearch(first, last, OneThread())) + '\n';
    case Kind::kRecords:
      return FormatRecords(wide::Records(first, last, OneThread()));
    case Kind::kGlide:
      return FormatGlideRecords(wide::GlideRecords(first, last));
    case Kind::kPath:
      return FormatPathRecords(wide::PathRecords(first, last));
    case Kind::kVerify: {
      // ToBig keeps all 128 bits, which ranges such as 2^64..2^64 + 1500 need.
      const wide::BigInt low = ToBig(whole.first), high = ToBig(whole.last);
      const wide::VerifyResult v = wide::Verify(low, high);
      return FormatVerifyLine(low, high, v.followed, v.highest);
    }
  }
  return {};
}

TEST(ShardMerge, AllPartsInAnyOrderGiveTheUnshardedAnswer) {
  std::mt19937_64 random(2026);
  // size is at least count, so no part is empty.
  for (uint64_t count = 1; count <= 64; ++count) {
    // Mostly small N; now and then near the top, where values pass 2^64.
    const uint64_t size = count + random() % 3000;
    // Every eighth count takes a range that ends 0 to 999 below kMax, so first + size - 1 cannot
    // overflow. Otherwise first is at least 1 and at most 2^39, and the inner shift makes short
    // numbers turn up as well as long ones.
    const uint64_t first = count % 8 == 0 ? kMax - size + 1 - random() % 1000
                                          : 1 + random() % (uint64_t{1} << (random() % 40));
    const Span whole{first, first + size - 1};
    for (Kind kind : {Kind::kWide, Kind::kRecords, Kind::kGlide, Kind::kPath, Kind::kVerify}) {
      // Glide searches start at 2 and SearchShard throws below that, while a random first can be
      // 1.
      if (kind == Kind::kGlide && whole.first < 2) continue;
      std::vector<SourceLine> lines = ShardLines(kind, whole, count);
      std::shuffle(lines.begin(), lines.end(), random);
      // A line of blanks and a carriage return at a random place must be passed over. lines has at
      // least one entry, so the modulo never divides by 0.
      lines.insert(lines.begin() + static_cast<long>(random() % lines.size()), {"blank:1", " \r"});
      const MergeOutcome merged = Merge(lines);
      ASSERT_TRUE(merged.ok) << merged.error;
      EXPECT_EQ(merged.output, Unsharded(kind, whole))
          << whole.first << ".." << whole.last << " in " << count;
    }
  }
}

TEST(ShardMerge, TiesGoToTheLowestN) {
  // 8k+4 and 8k+5 share a cycle length: 12 and 13 both have 10, and part
  // 1/2 of 12..13 holds only 13.
  const MergeOutcome merged = Merge(ShardLines(Kind::kWide, {12, 13}, 2));
  ASSERT_TRUE(merged.ok) << merged.error;
  EXPECT_EQ(merged.output, "Between 12 and 13 the max cycle length is 10 for N=12\n");
}

// what names the case in a failure message, and errorPart is a piece of the error that Merge must
// give.
struct MergeFault {
  const char* what;
  std::vector<SourceLine> lines;
  std::string errorPart;
};

TEST(ShardMerge, EveryBadSetIsRefusedNamingTheLine) {
  // A complete set that would merge; the faults below are mostly made from copies of it. Its parts
  // are 1..250, 251..500, 501..750 and 751..1000, labelled shard-0:1 to shard-3:1.
  const std::vector<SourceLine> good = ShardLines(Kind::kWide, {1, 1000}, 4);
  const auto without = [&](size_t k) {
    std::vector<SourceLine> lines = good;
    lines.erase(lines.begin() + static_cast<long>(k));
    return lines;
  };
  const auto plus = [&](const SourceLine& extra) {
    std::vector<SourceLine> lines = good;
    lines.push_back(extra);
    return lines;
  };
  std::string altered = good[2].text;
  // The word and its space take 8 characters, so this overwrites the first digit of the length.
  // The old check stays, and the mismatch must be found.
  altered[altered.find("largest ") + 8] = '9';
  std::vector<SourceLine> alteredSet = good;
  alteredSet[2].text = altered;
  // Well formed and well checked, but the claimed cycle length is false.
  const std::string forged =
      WithCheck("hailstone-shard 1 wide 1..1000 part 3/4 751..1000 largest 200 at 871");
  // The check is right here, so only following N=871 again shows its true length of 179.
  std::vector<SourceLine> forgedSet = good;
  forgedSet[3].text = forged;
  // True, but not the best of its part: only a second copy can tell.
  const SourceLine underReported = {
      "node-b:3",
      WithCheck("hailstone-shard 1 wide 1..1000 part 3/4 751..1000 largest 174 at 937")};

  // The case with one line left shows how missing parts are written: 0 stands alone and the
  // neighbours 2 and 3 become 2-3. In the last three cases the extra line is good by itself and is
  // measured against the search of shard-0:1.
  const MergeFault cases[] = {
      {"empty", {}, "no shard lines"},
      {"blank only", {{"a:1", ""}, {"a:2", "  "}}, "no shard lines"},
      {"first missing", without(0), "part 0/4 (1..250) of wide 1..1000 in 4 parts is missing"},
      {"middle missing", without(2), "part 2/4 (501..750) of wide 1..1000 in 4 parts is missing"},
      {"last missing", without(3), "part 3/4 (751..1000)"},
      {"several missing", {good[1]}, "parts 0, 2-3 of wide 1..1000 in 4 parts are missing"},
      {"under-reported copy", plus(underReported),
       "shard-3:1 and node-b:3 disagree on part 3/4 (751..1000): largest 179 at 871 against "
       "largest 174 at 937"},
      {"altered", alteredSet, "shard-2:1: shard line does not match its check"},
      {"false claim", forgedSet, "shard-3:1: N=871 has cycle length 179, not 200"},
      {"junk", plus({"notes.txt:7", "Between 1 and 1000 the max"}), "notes.txt:7: not a shard"},
      {"other range", plus({"x:1", FormatShard(SearchShard(Kind::kWide, {1, 999}, 1, 4))}),
       "x:1: part of another search (wide 1..999 in 4 parts, not wide 1..1000 in 4 parts as at "
       "shard-0:1)"},
      {"other count", plus({"x:1", FormatShard(SearchShard(Kind::kWide, {1, 1000}, 1, 5))}),
       "x:1: part of another search (wide 1..1000 in 5 parts"},
      {"other kind", plus({"x:1", FormatShard(SearchShard(Kind::kRecords, {1, 1000}, 1, 4))}),
       "x:1: part of another search (records 1..1000 in 4 parts"},
  };
  for (const MergeFault& c : cases) {
    const MergeOutcome merged = Merge(c.lines);
    EXPECT_FALSE(merged.ok) << c.what;
    // A refused set gives no partial answer.
    EXPECT_EQ(merged.output, "") << c.what;
    EXPECT_NE(merged.error.find(c.errorPart), std::string::npos) << c.what << "\n" << merged.error;
  }
}

TEST(ShardMerge, AgreeingCopiesOfAPartAreOneAnswer) {
  for (Kind kind : {Kind::kWide, Kind::kRecords}) {
    const Span whole{1, 50000};
    std::vector<SourceLine> lines = ShardLines(kind, whole, 16);
    std::vector<SourceLine> again = ShardLines(kind, whole, 16);
    for (SourceLine& line : again) line.where = "node-b/" + line.where;
    lines.insert(lines.end(), again.begin(), again.end());
    lines.push_back(lines[5]);  // the very line twice in one file: a rerun appended to it
    // With the two extra copies there are 34 lines for 16 parts, and part 5 occurs four times.
    lines.push_back(lines[5]);
    std::shuffle(lines.begin(), lines.end(), std::mt19937_64(7));
    const MergeOutcome merged = Merge(lines);
    ASSERT_TRUE(merged.ok) << merged.error;
    EXPECT_EQ(merged.output, Unsharded(kind, whole));
  }
}

TEST(ShardMerge, EveryDisagreementAndEveryMissingPartIsNamed) {
  const std::vector<SourceLine> wide = ShardLines(Kind::kWide, {1, 1000}, 4);
  // Part 3/4 has four copies and parts 0 and 2 have none. The copies are compared with the first
  // one given, b:1, not with the majority: c:5 is reported although it agrees with shard-3:1.
  std::vector<SourceLine> lines = {
      wide[1],
      {"b:1", WithCheck("hailstone-shard 1 wide 1..1000 part 3/4 751..1000 largest 174 at 937")},
      wide[3],
      {"c:4", WithCheck("hailstone-shard 1 wide 1..1000 part 3/4 751..1000 largest 153 at 763")},
      {"c:5", wide[3].text},
  };
  const MergeOutcome merged = Merge(lines);
  EXPECT_FALSE(merged.ok);
  EXPECT_EQ(merged.output, "");
  EXPECT_EQ(merged.error,
            "b:1 and shard-3:1 disagree on part 3/4 (751..1000): largest 174 at 937 against "
            "largest 179 at 871\n"
            "b:1 and c:4 disagree on part 3/4 (751..1000): largest 174 at 937 against largest 153 "
            "at 763\n"
            "b:1 and c:5 disagree on part 3/4 (751..1000): largest 174 at 937 against largest 179 "
            "at 871\n"
            "parts 0, 2 of wide 1..1000 in 4 parts are missing");

  // A record left out in each part.
  const std::vector<SourceLine> records = ShardLines(Kind::kRecords, {1, 30}, 2);
  lines = {records[0],
           records[1],
           {"b:1", WithCheck("hailstone-shard 1 records 1..30 part 1/2 16..30 records 16:5,19:21,"
                             "27:112")},
           {"b:2", WithCheck("hailstone-shard 1 records 1..30 part 0/2 1..15 records 1:1,2:2,6:9,"
                             "7:17,9:20")}};
  // Disagreements come in order of their parts: b:2 about part 0/2 is named before b:1 about part
  // 1/2, though b:1 was given first.
  EXPECT_EQ(Merge(lines).error,
            "shard-0:1 and b:2 disagree on part 0/2 (1..15): 6 records against 5, first "
            "difference 3:8 against 6:9\n"
            "shard-1:1 and b:1 disagree on part 1/2 (16..30): 4 records against 3, first "
            "difference 25:24 against 27:112");
}

TEST(ShardMerge, RecordClaimsAreRecomputed) {
  std::vector<SourceLine> lines = ShardLines(Kind::kRecords, {1, 100}, 2);
  // The text gets a fresh check, so the false 118 for N=97 can be found only by following 97
  // again. The label shard-1:1 stays and must appear in the error.
  lines[1].text = WithCheck(
      "hailstone-shard 1 records 1..100 part 1/2 51..100 records 51:25,54:113,"
      "73:116,97:118");
  const MergeOutcome merged = Merge(lines);
  EXPECT_FALSE(merged.ok);
  EXPECT_NE(merged.error.find("shard-1:1: N=97 has cycle length 119, not 118"), std::string::npos)
      << merged.error;
}

TEST(ShardMerge, GlideAndPeakClaimsAreRecomputed) {
  // Well-formed lines with a good check, one answer altered.
  std::vector<SourceLine> lines = ShardLines(Kind::kGlide, {2, 1000}, 2);
  ShardResult result;
  std::string error;
  ASSERT_TRUE(ParseShard(lines[1].text, result, error)) << error;
  // Part 1/2 of 2..1000 is 501..1000. Its last record is N=703 with glide 132, which becomes 131.
  result.glides.back().glide -= 1;
  // FormatShard computes a new check over the altered values, so the line reads well and Merge has
  // to recompute the claim.
  lines[1].text = FormatShard(result);
  MergeOutcome merged = Merge(lines);
  EXPECT_FALSE(merged.ok);
  EXPECT_NE(merged.error.find("shard-1:1: N=703 has glide 132, not 131"), std::string::npos)
      << merged.error;
  lines = ShardLines(Kind::kPath, {1, 1000}, 2);
  ASSERT_TRUE(ParseShard(lines[1].text, result, error)) << error;
  result.paths.back().peak += 1;
  lines[1].text = FormatShard(result);
  merged = Merge(lines);
  EXPECT_FALSE(merged.ok);
  EXPECT_NE(merged.error.find("N=703 has peak 250504, not 250505"), std::string::npos)
      << merged.error;
}

TEST(ShardMerge, CheckClaimsAreRecomputed) {
  std::vector<SourceLine> lines = ShardLines(Kind::kVerify, {1, 1000}, 2);
  EXPECT_EQ(lines[1].text, WithCheck("hailstone-shard 1 verify 1..1000 part 1/2 501..1000 "
                                     "followed 279 highest 250504 at 703"));
  ShardResult result;
  std::string error;
  ASSERT_TRUE(ParseShard(lines[1].text, result, error)) << error;
  struct Damage {
    uint64_t followed;
    const char* highest;
    uint64_t at;
    const char* error;
  };
  // The first two rows are found by following the N again: 704 is even and falls to 352 at once,
  // so it never gets above itself. The others contradict the part: 400 lies outside it, 501
  // followed is one more than the 500 N it holds, 0 names no N, and a highest value of 1 lies
  // below its own N.
  const Damage damages[] = {
      {279, "250505", 703,
       "shard-1:1: N=703 reaches 250504 before it falls below itself, not "
       "250505"},
      {279, "250504", 704, "shard-1:1: N=704 reaches 704 before it falls below itself, not 250504"},
      {279, "250504", 400, "shard-1:1: N=400 of the highest value lies outside its part 501..1000"},
      {501, "250504", 703, "shard-1:1: part 501..1000 claims more N followed than it holds"},
      {279, "0", 0, "shard-1:1: part 501..1000 names no N for its highest value"},
      {279, "1", 703,
       "shard-1:1: part 501..1000 names N=703 for highest value 1, which no "
       "check does"},
  };
  for (const Damage& d : damages) {
    ShardResult damaged = result;
    damaged.followed = d.followed;
    damaged.highest = wide::BigInt(d.highest);
    damaged.highestAt = d.at;
    lines[1].text = FormatShard(damaged);
    const MergeOutcome merged = Merge(lines);
    EXPECT_FALSE(merged.ok) << lines[1].text;
    EXPECT_EQ(merged.error, d.error);
  }
  // A part whose every N goes with a smaller N below it says none.
  const ShardResult none = SearchShard(Kind::kVerify, {3, 5}, 1, 2);
  EXPECT_EQ(FormatShard(none),
            WithCheck("hailstone-shard 1 verify 3..5 part 1/2 4..5 followed 0 highest none"));
  // 3..5 in 2 splits into 3 and 4..5. Only 3 is followed, by 3, 10, 5, 16, 8, 4, 2, which gives
  // the highest value 16; the part without one adds nothing.
  const MergeOutcome merged = Merge(ShardLines(Kind::kVerify, {3, 5}, 2));
  ASSERT_TRUE(merged.ok) << merged.error;
  EXPECT_EQ(merged.output,
            "Every N from 3 to 5 falls below itself: 1 followed, highest value 16\n");
}

TEST(ShardMerge, ChecksPast64BitsMergeToTheUnshardedCheck) {
  // Near 2^64, across it, from it, and at the end of 128 bits.
  const Span ranges[] = {{kMax - 2000, kMax},
                         {kMax - 700, k2to64 + 700},
                         {k2to64, k2to64 + 1500},
                         {kTop - 2500, kTop},
                         {kTop, kTop}};
  for (const Span& whole : ranges) {
    for (uint64_t count : {1, 2, 5}) {
      if (count - 1 > SizeMinusOne(whole)) continue;
      std::vector<SourceLine> lines = ShardLines(Kind::kVerify, whole, count);
      for (const SourceLine& line : lines) {
        ShardResult back;
        std::string error;
        ASSERT_TRUE(ParseShard(line.text, back, error)) << line.text << ": " << error;
        // Numbers past 64 bits must survive the text in both directions, not only merge well.
        EXPECT_EQ(FormatShard(back), line.text);
      }
      std::shuffle(lines.begin(), lines.end(), std::mt19937_64(count));
      const MergeOutcome merged = Merge(lines);
      ASSERT_TRUE(merged.ok) << merged.error;
      EXPECT_EQ(merged.output, Unsharded(Kind::kVerify, whole))
          << whole.first << ".." << whole.last << " in " << count;
    }
  }
  // Only a check goes there.
  EXPECT_THROW(SearchShard(Kind::kWide, {kMax, k2to64}, 0, 1), std::invalid_argument);
}

TEST(ShardMerge, CheckLinesWrittenBeforeTheirSpansGrewStillMerge) {
  // As the release before 128-bit spans wrote them, check values included.
  const std::vector<SourceLine> lines = {
      {"old:1",
       "hailstone-shard 1 verify 18446744073709550616..18446744073709551615 part 0/3 "
       "18446744073709550616..18446744073709550948 followed 20 highest 3407786659953311086852 at "
       "18446744073709550895 check ebb93b8e"},
      {"old:2",
       "hailstone-shard 1 verify 18446744073709550616..18446744073709551615 part 1/3 "
       "18446744073709550949..18446744073709551281 followed 18 highest 5111679989929966696708 at "
       "18446744073709551135 check 96869c9a"},
      {"old:3",
       "hailstone-shard 1 verify 18446744073709550616..18446744073709551615 part 2/3 "
       "18446744073709551282..18446744073709551615 followed 19 highest "
       "6867367640585024969315698178560 at 18446744073709551615 check a5cd57f3"},
  };
  // 1000 numbers in three parts: 333, 333 and 334. The offsets floor(1000 / 3) = 333 and
  // floor(2000 / 3) = 666, added to the first N, give the starts of old:2 and old:3.
  const Span whole{18446744073709550616u, kMax};
  for (const SourceLine& line : lines) {
    ShardResult back;
    std::string error;
    ASSERT_TRUE(ParseShard(line.text, back, error)) << line.text << ": " << error;
    EXPECT_EQ(FormatShard(back), line.text);
    // The part number is taken from the line read, so each old line is compared with the same part
    // searched now.
    EXPECT_EQ(back, SearchShard(Kind::kVerify, whole, back.part, 3));
  }
  const MergeOutcome merged = Merge(lines);
  ASSERT_TRUE(merged.ok) << merged.error;
  EXPECT_EQ(merged.output, Unsharded(Kind::kVerify, whole));
}

// A check of 2^27 N lifts its 2^18 sieve by 6 levels: its lines say so,
// merge to the unsplit check, and do not merge with lines that counted
// with the sieve as it was before (no sieve field).
TEST(ShardMerge, ACheckCountedWithALiftedSieveSaysSo) {
  const Span whole{U128{1} << 40, (U128{1} << 40) + (U128{1} << 27) - 1};
  const std::vector<SourceLine> lines = ShardLines(Kind::kVerify, whole, 3);
  for (const SourceLine& line : lines) {
    EXPECT_NE(line.text.find(" part "), std::string::npos);
    // 24 is the 18 bits of the sieve plus the 6 levels, and the field stands just before the
    // followed count.
    EXPECT_NE(line.text.find(" sieve 24 followed "), std::string::npos) << line.text;
    ShardResult back;
    std::string error;
    ASSERT_TRUE(ParseShard(line.text, back, error)) << error;
    EXPECT_EQ(back.sieveBits, 24u);
    EXPECT_EQ(FormatShard(back), line.text);
  }
  const MergeOutcome merged = Merge(lines);
  ASSERT_TRUE(merged.ok) << merged.error;
  EXPECT_EQ(merged.output, Unsharded(Kind::kVerify, whole));

  // Changes one field of a line and gives it a new check. The literal serves only for its length:
  // 7 characters of label and 8 digits. from must occur in the body, or replace throws.
  auto rewritten = [](const std::string& text, const std::string& from, const std::string& to) {
    std::string body = text.substr(0, text.size() - std::string(" check 01234567").size());
    body.replace(body.find(from), from.size(), to);
    return WithCheck(body);
  };
  std::vector<SourceLine> mixed = lines;
  // An empty replacement drops the field, which leaves a well-formed line counted with another
  // sieve.
  mixed[1].text = rewritten(mixed[1].text, " sieve 24", "");
  // Merging them would add counts of followed N that were taken by different rules, so the set is
  // refused instead of giving a sum.
  const MergeOutcome refused = Merge(mixed);
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.error.find("part of another search"), std::string::npos) << refused.error;
  EXPECT_NE(refused.error.find("counted with a 2^24 sieve"), std::string::npos) << refused.error;
  ShardResult back;
  std::string error;
  EXPECT_FALSE(ParseShard(rewritten(lines[0].text, " sieve 24", " sieve 0"), back, error));
}

// Passes a step limit to a verify search of one part; an N still not below itself after that many
// steps is left undecided.
ShardResult LimitedPart(Span whole, uint64_t part, uint64_t count, uint64_t stepLimit) {
  return SearchShard(Kind::kVerify, whole, part, count, OneThread(), stepLimit);
}

TEST(ShardMerge, UndecidedNAreNamedAndNeverMergedIntoAnAnswer) {
  // Limit 20 leaves some hundreds of the N of 1..20000 undecided, more
  // than a line names in some parts.
  const Span whole{1, 20000};
  wide::FieldOptions field;
  field.stepLimit = 20;
  // Keeps every candidate, since the test needs the full list to work out what each part must name
  // and count.
  field.candidatesKept = UINT64_MAX;
  const wide::VerifyResult all = wide::Verify(1, 20000, field);
  // More than three lines can name together, so at least one of the three parts must count more N
  // than it names.
  ASSERT_GT(all.candidates.size(), 3 * kUndecidedNamed);

  std::vector<SourceLine> lines;
  wide::BigInt counted = 0;
  bool cut = false;  // some part counts more N than its line names
  for (uint64_t k = 0; k < 3; ++k) {
    const ShardResult r = LimitedPart(whole, k, 3, 20);
    // Each part names the lowest of its own, at most kUndecidedNamed.
    std::vector<wide::BigInt> own;
    for (const wide::BigInt& n : all.candidates) {
      if (n >= ToBig(r.piece.first) && n <= ToBig(r.piece.last)) own.push_back(n);
    }
    EXPECT_EQ(r.undecidedCount, own.size());
    // min keeps resize from growing a short list with zeros. The candidates come in ascending
    // order, so the lowest remain.
    own.resize(std::min<size_t>(own.size(), kUndecidedNamed));
    EXPECT_EQ(r.undecided, own);
    counted += r.undecidedCount;
    cut = cut || r.undecidedCount > own.size();
    const std::string line = FormatShard(r);
    ShardResult back;
    std::string error;
    ASSERT_TRUE(ParseShard(line, back, error)) << line << ": " << error;
    EXPECT_EQ(back, r);
    lines.push_back({"shard-" + std::to_string(k) + ":1", line});
  }
  EXPECT_EQ(counted, all.candidateCount);
  ASSERT_TRUE(cut);
  // The merge says what the unsplit check says: the lowest of the whole
  // range, then the count of the rest.
  std::string expected;
  for (size_t k = 0; k < kUndecidedNamed; ++k) {
    expected += UndecidedMessage(all.candidates[k], 20) + '\n';
  }
  // candidateCount less the N named above; the last line gives only this number.
  expected += UnnamedAboveMessage(all.candidateCount - kUndecidedNamed, 20, kUndecidedNamed) + '\n';
  std::shuffle(lines.begin(), lines.end(), std::mt19937_64(3));
  MergeOutcome merged = Merge(lines);
  EXPECT_FALSE(merged.ok);
  // undecided sets this outcome apart from a bad set: the lines fit together, but the check has no
  // answer.
  EXPECT_TRUE(merged.undecided);
  EXPECT_EQ(merged.output, "");
  EXPECT_TRUE(merged.error + '\n' == expected) << merged.error;
  // Fewer than a line names, over several parts: every one of them, no count.
  lines = {{"a:1", FormatShard(LimitedPart({1, 1000}, 0, 2, 100))},
           {"a:2", FormatShard(LimitedPart({1, 1000}, 1, 2, 100))}};
  EXPECT_EQ(Merge(lines).error, UndecidedMessage(703, 100));
  field.stepLimit = 100;
  std::string few;
  // The loop binds to a member of the returned object, which keeps that object alive until the
  // loop ends. field still keeps every candidate.
  for (const wide::BigInt& n : wide::Verify(1, 3000, field).candidates) {
    few += (few.empty() ? "" : "\n") + UndecidedMessage(n, 100);
  }
  // a:2 holds part 2/3 and a:3 part 1/3, so the messages must be put in order of N, not of lines.
  lines = {{"a:1", FormatShard(LimitedPart({1, 3000}, 0, 3, 100))},
           {"a:2", FormatShard(LimitedPart({1, 3000}, 2, 3, 100))},
           {"a:3", FormatShard(LimitedPart({1, 3000}, 1, 3, 100))}};
  EXPECT_EQ(Merge(lines).error, few);

  // A limit no walk reaches: the same line as the default's, but for the
  // limit it names, and the same answer.
  lines = {};
  for (uint64_t k = 0; k < 2; ++k) {
    lines.push_back({"p:" + std::to_string(k), FormatShard(LimitedPart({1, 1000}, k, 2, 500))});
  }
  EXPECT_EQ(lines[1].text, WithCheck("hailstone-shard 1 verify 1..1000 part 1/2 501..1000 limit "
                                     "500 followed 279 highest 250504 at 703"));
  merged = Merge(lines);
  ASSERT_TRUE(merged.ok) << merged.error;
  EXPECT_FALSE(merged.undecided);
  EXPECT_EQ(merged.output, Unsharded(Kind::kVerify, {1, 1000}));

  // Copies that differ in what they leave undecided disagree; parts of
  // another limit are another check.
  lines = {{"a:1", FormatShard(LimitedPart({1, 1000}, 0, 2, 100))},
           {"a:2", FormatShard(LimitedPart({1, 1000}, 1, 2, 100))}};
  // At limit 100 the walk of 703 is not finished, so the highest value of this part is 190996 at
  // 871 and not 250504 at 703.
  ShardResult hidden = LimitedPart({1, 1000}, 1, 2, 100);
  ASSERT_EQ(hidden.undecided, std::vector<wide::BigInt>{703});
  // The list and the count go together: a line with a count above its names would be refused on
  // reading, before the copies are compared.
  hidden.undecided.clear();
  hidden.undecidedCount = 0;
  lines.push_back({"b:2", FormatShard(hidden)});
  merged = Merge(lines);
  // A disagreement is a fault of the set, so undecided stays false although a:2 leaves 703 open.
  EXPECT_FALSE(merged.undecided);
  EXPECT_EQ(merged.error,
            "a:2 and b:2 disagree on part 1/2 (501..1000): followed 279 highest 190996 at 871 "
            "undecided 1 703 against followed 279 highest 190996 at 871");
  lines.back() = {"c:2", FormatShard(LimitedPart({1, 1000}, 1, 2, 101))};
  EXPECT_EQ(Merge(lines).error,
            "c:2: part of another search (verify 1..1000 in 2 parts with a step limit of 101, not "
            "verify 1..1000 in 2 parts with a step limit of 100 as at a:1)");

  // Each named N is followed again: one that falls within the limit (703
  // at 132 steps, 871 at 57) is no candidate, and the line is refused.
  for (const auto& [limit, named] :
       {std::pair{uint64_t{132}, 703}, std::pair{uint64_t{100}, 871}}) {
    // For limit 132 part 1/2 leaves 703 decided, since it falls at exactly step 132; the limit
    // itself still counts as within. For 100 the forged list names 871 in place of 703.
    lines = {{"a:1", FormatShard(LimitedPart({1, 1000}, 0, 2, limit))}};
    ShardResult forged = LimitedPart({1, 1000}, 1, 2, limit);
    forged.undecided = {named};
    forged.undecidedCount = 1;
    lines.push_back({"f:2", FormatShard(forged)});
    merged = Merge(lines);
    EXPECT_FALSE(merged.ok);
    // A false claim of an undecided N makes the set bad; the merge must not pass it on as an open
    // question.
    EXPECT_FALSE(merged.undecided);
    EXPECT_EQ(merged.error, "f:2: N=" + std::to_string(named) + " falls below itself within " +
                                std::to_string(limit) + " steps: it is not undecided");
  }
}

TEST(Shard, GlideAndPathLinesReadBackAndCatchDamage) {
  // Glide, path and check results, the latter two also near kMax, where values on the walk pass
  // 2^64.
  const std::vector<ShardResult> results = {
      SearchShard(Kind::kGlide, {2, 5000}, 1, 3),
      SearchShard(Kind::kPath, {1, 5000}, 2, 3),
      SearchShard(Kind::kPath, {kMax - 3000, kMax}, 1, 2),
      SearchShard(Kind::kVerify, {1, 5000}, 1, 3),
      SearchShard(Kind::kVerify, {kMax - 3000, kMax}, 1, 2),
  };
  for (const ShardResult& result : results) {
    const std::string line = FormatShard(result);
    ShardResult back;
    std::string error;
    ASSERT_TRUE(ParseShard(line, back, error)) << line << ": " << error;
    EXPECT_EQ(back, result) << line;
    for (size_t at = 0; at < line.size(); at += 3) {
      std::string altered = line;
      // Picks a digit that differs from the byte there, so the line is always changed.
      altered[at] = altered[at] == '7' ? '8' : '7';
      EXPECT_FALSE(ParseShard(altered, back, error)) << altered;
    }
  }
  EXPECT_THROW(SearchShard(Kind::kGlide, {1, 100}, 0, 2), std::invalid_argument);
}

TEST(Shard, CheckingOneLineNamesItsSearchAndPart) {
  const std::string line = FormatShard(SearchShard(Kind::kRecords, {1, 1000}, 1, 3));
  std::string error;
  EXPECT_TRUE(CheckShardLine(line, Kind::kRecords, {1, 1000}, 1, 3, error)) << error;
  EXPECT_TRUE(CheckShardLine(line + "\r", Kind::kRecords, {1, 1000}, 1, 3, error)) << error;
  // kind, whole, part and count are what was asked for; line is what came back.
  struct Asked {
    Kind kind;
    Span whole;
    uint64_t part, count;
    std::string line, errorPart;
  };
  // The first four rows offer a good line for another question, each differing from it in one
  // thing: part, kind, range or count. The next two fail on reading. In the last the question
  // fits, and the claimed 200 for N=871 is refuted by following it.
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

TEST(Shard, TheWideLineIsTheNarrowLineWithWideNumbers) {
  // The length comes first and its N second: 97 has cycle length 119.
  const wide::WideResult cases[] = {{119, 97}, {1, 1}, {525, 837799}};
  for (const wide::WideResult& best : cases) {
    // 2147483647 is the highest value of int32_t and so the highest end both functions can write;
    // the lengths and N of the cases fit the casts.
    EXPECT_EQ(FormatWideLine({1, 2147483647}, best),
              FormatResultLine(1, 2147483647, static_cast<int32_t>(best.largest),
                               static_cast<int32_t>(best.at)));
  }
  // The other end: the highest 32-bit length and the highest 64-bit N must be written as unsigned,
  // not as -1.
  EXPECT_EQ(FormatWideLine({kMax, kMax}, {4294967295u, kMax}),
            "Between 18446744073709551615 and 18446744073709551615 the max cycle length is "
            "4294967295 for N=18446744073709551615");
}

}  // namespace
}  // namespace hailstone::shard
