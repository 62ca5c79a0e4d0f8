#include "hailstone/shard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace hailstone::shard {
namespace {

constexpr uint64_t kMax = UINT64_MAX;

// Written out here from the definition, so the line format is checked
// against CRC-32 itself and not against the code under test.
std::string WithCheck(const std::string& body) {
  uint32_t crc = 0xFFFFFFFFu;
  for (char c : body) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  char hex[9];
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
  };
  for (const PartCase& c : cases) {
    for (uint64_t k = 0; k < c.count; ++k) {
      EXPECT_EQ(PartOf(c.whole, k, c.count), c.parts[k])
          << c.whole.first << ".." << c.whole.last << " part " << k << "/" << c.count;
    }
  }
}

TEST(Shard, PartsTileAnyRangeInNearEqualPieces) {
  std::mt19937_64 random(11);
  std::vector<Span> ranges = {{0, kMax}, {1, kMax}, {kMax - 63, kMax}, {1, 64}};
  for (int k = 0; k < 200; ++k) {
    const uint64_t a = random() >> (random() % 64), b = random() >> (random() % 64);
    ranges.push_back({std::min(a, b), std::max(a, b)});
  }
  for (const Span whole : ranges) {
    for (uint64_t count = 1; count <= 64 && count - 1 <= whole.last - whole.first; ++count) {
      uint64_t next = whole.first, smallest = kMax, largest = 0;
      for (uint64_t k = 0; k < count; ++k) {
        const Span piece = PartOf(whole, k, count);
        ASSERT_EQ(piece.first, next)
            << whole.first << ".." << whole.last << " " << k << "/" << count;
        ASSERT_LE(piece.first, piece.last);
        smallest = std::min(smallest, piece.last - piece.first);
        largest = std::max(largest, piece.last - piece.first);
        next = piece.last + 1;  // wraps to 0 after the very last N
      }
      EXPECT_EQ(next, whole.last + 1);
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
            WithCheck("hailstone-shard 1 records 1..30 part 1/2 16..30 records 16:5,17:13,18:21,"
                      "25:24,27:112"));
}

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
    for (const std::string& text : {line, line + "\r"}) {
      ShardResult back;
      std::string error;
      ASSERT_TRUE(ParseShard(text, back, error)) << text << ": " << error;
      EXPECT_EQ(back, result) << text;
    }
  }
}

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
  for (size_t size = 0; size < line.size(); ++size) {
    ShardResult ignored;
    std::string error;
    EXPECT_FALSE(ParseShard(line.substr(0, size), ignored, error)) << line.substr(0, size);
  }
}

struct BadLine {
  std::string line;
  std::string errorPart;
};

TEST(Shard, WellCheckedLinesOfTheWrongShapeAreRefused) {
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
      {WithCheck("hailstone-shard 1 wide 1..18446744073709551616 part 0/1 1..100 largest 1 at 1"),
       "malformed"},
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
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << c.line << "\n" << error;
  }
}

wide::WideOptions OneThread() {
  wide::WideOptions options;
  options.threads = 1;
  return options;
}

std::vector<SourceLine> ShardLines(Kind kind, Span whole, uint64_t count) {
  std::vector<SourceLine> lines;
  for (uint64_t k = 0; k < count; ++k) {
    lines.push_back({"shard-" + std::to_string(k) + ":1",
                     FormatShard(SearchShard(kind, whole, k, count, OneThread()))});
  }
  return lines;
}

std::string Unsharded(Kind kind, Span whole) {
  return kind == Kind::kWide
             ? FormatWideLine(whole, wide::WideSearch(whole.first, whole.last, OneThread())) + '\n'
             : FormatRecords(wide::Records(whole.first, whole.last, OneThread()));
}

TEST(ShardMerge, AllPartsInAnyOrderGiveTheUnshardedAnswer) {
  std::mt19937_64 random(2026);
  for (uint64_t count = 1; count <= 64; ++count) {
    // Mostly small N; now and then near the top, where values pass 2^64.
    const uint64_t size = count + random() % 3000;
    const uint64_t first = count % 8 == 0 ? kMax - size + 1 - random() % 1000
                                          : 1 + random() % (uint64_t{1} << (random() % 40));
    const Span whole{first, first + size - 1};
    for (Kind kind : {Kind::kWide, Kind::kRecords}) {
      std::vector<SourceLine> lines = ShardLines(kind, whole, count);
      std::shuffle(lines.begin(), lines.end(), random);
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

struct MergeFault {
  const char* what;
  std::vector<SourceLine> lines;
  std::string errorPart;
};

TEST(ShardMerge, EveryBadSetIsRefusedNamingTheLine) {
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
  altered[altered.find("largest ") + 8] = '9';
  std::vector<SourceLine> alteredSet = good;
  alteredSet[2].text = altered;
  // Well formed and well checked, but the claimed cycle length is false.
  const std::string forged =
      WithCheck("hailstone-shard 1 wide 1..1000 part 3/4 751..1000 largest 200 at 871");
  std::vector<SourceLine> forgedSet = good;
  forgedSet[3].text = forged;

  const MergeFault cases[] = {
      {"empty", {}, "no shard lines"},
      {"blank only", {{"a:1", ""}, {"a:2", "  "}}, "no shard lines"},
      {"first missing", without(0), "part 0/4 (1..250) of wide 1..1000 in 4 parts is missing"},
      {"middle missing", without(2), "part 2/4 (501..750) of wide 1..1000 in 4 parts is missing"},
      {"last missing", without(3), "part 3/4 (751..1000)"},
      {"duplicated", plus(good[1]), "shard-1:1: part 1/4 again (first at shard-1:1)"},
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
    EXPECT_EQ(merged.output, "") << c.what;
    EXPECT_NE(merged.error.find(c.errorPart), std::string::npos) << c.what << "\n" << merged.error;
  }
}

TEST(ShardMerge, RecordClaimsAreRecomputed) {
  std::vector<SourceLine> lines = ShardLines(Kind::kRecords, {1, 100}, 2);
  lines[1].text = WithCheck(
      "hailstone-shard 1 records 1..100 part 1/2 51..100 records 51:25,54:113,"
      "73:116,97:118");
  const MergeOutcome merged = Merge(lines);
  EXPECT_FALSE(merged.ok);
  EXPECT_NE(merged.error.find("shard-1:1: N=97 has cycle length 119, not 118"), std::string::npos)
      << merged.error;
}

}  // namespace
}  // namespace hailstone::shard
