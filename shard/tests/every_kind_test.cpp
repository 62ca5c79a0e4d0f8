// What holds for the lines of every kind of search alike: they read back
// as written, any damage or truncation is caught, and copies of a part are
// one answer unless they say different things.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "hailstone/shard.h"
#include "shard_test_support.h"

namespace hailstone::shard {
namespace {

struct KindCase {
  const char* name;
  Kind kind;
  Span whole;
  uint64_t count;
  // Makes the last part's answer another true-looking one, well formed and
  // of its part, that joins to another answer; null where no such change
  // is simple (near the top a records part may hold no record of the whole
  // range, and any list a part writes then joins the same).
  void (*alter)(ShardResult& r);
};

// Test names say which case, not its bytes.
void PrintTo(const KindCase& c, std::ostream* out) { *out << c.name; }

void OtherBest(ShardResult& r) {
  const uint64_t n = static_cast<uint64_t>(r.piece.last);
  r.best = {wide::CycleLength64(n), n};
}
void DropLastRecord(ShardResult& r) { r.records.pop_back(); }
void DropLastGlide(ShardResult& r) { r.glides.pop_back(); }
void DropLastPeak(ShardResult& r) { r.paths.pop_back(); }
void OneFollowedLess(ShardResult& r) { r.followed -= 1; }

const KindCase kCases[] = {
    {"Wide", Kind::kWide, {1, 1000}, 3, OtherBest},
    {"WideAtTheTop", Kind::kWide, {kMax - 1000, kMax}, 10, OtherBest},
    {"WideOfOneN", Kind::kWide, {1, 1}, 1, nullptr},
    {"Records", Kind::kRecords, {1, 1000}, 3, DropLastRecord},
    {"RecordsAtTheTop", Kind::kRecords, {kMax - 1000, kMax}, 3, nullptr},
    {"Glide", Kind::kGlide, {2, 5000}, 3, DropLastGlide},
    {"Path", Kind::kPath, {1, 5000}, 3, DropLastPeak},
    {"PathAtTheTop", Kind::kPath, {kMax - 3000, kMax}, 2, DropLastPeak},
    {"Check", Kind::kVerify, {1, 5000}, 3, OneFollowedLess},
    {"CheckAtTheTop", Kind::kVerify, {kMax - 3000, kMax}, 2, OneFollowedLess},
    {"CheckPast64Bits", Kind::kVerify, {k2to64 - 1500, k2to64 + 1500}, 2, OneFollowedLess},
};

class EveryKind : public testing::TestWithParam<KindCase> {
 protected:
  std::vector<ShardResult> Parts() const {
    const KindCase& c = GetParam();
    std::vector<ShardResult> parts;
    for (uint64_t k = 0; k < c.count; ++k) {
      parts.push_back(SearchShard(c.kind, c.whole, k, c.count, OneThread()));
    }
    return parts;
  }
};

TEST_P(EveryKind, LinesReadBackAsWritten) {
  const KindCase& c = GetParam();
  for (const ShardResult& part : Parts()) {
    const std::string line = FormatShard(part);
    for (const std::string& text : {line, line + "\r"}) {
      ShardResult back;
      std::string error;
      ASSERT_TRUE(ParseShard(text, back, error)) << text << ": " << error;
      EXPECT_EQ(back, part) << text;
      EXPECT_TRUE(CheckShardLine(text, c.kind, c.whole, part.part, c.count, error)) << error;
    }
  }
}

TEST_P(EveryKind, EveryAlteredByteAndEveryCutIsCaught) {
  const std::string line = FormatShard(Parts().back());
  ShardResult ignored;
  std::string error;
  for (size_t at = 0; at < line.size(); ++at) {
    for (char replacement : {'0', '7', ' ', ',', ':', 'x'}) {
      if (line[at] == replacement) continue;
      std::string altered = line;
      altered[at] = replacement;
      EXPECT_FALSE(ParseShard(altered, ignored, error)) << altered;
    }
  }
  for (size_t size = 0; size < line.size(); ++size) {
    EXPECT_FALSE(ParseShard(line.substr(0, size), ignored, error)) << line.substr(0, size);
  }
  EXPECT_FALSE(ParseShard(line + " ", ignored, error));
}

TEST_P(EveryKind, CopiesAreOneAnswerUnlessTheyDiffer) {
  const KindCase& c = GetParam();
  std::vector<SourceLine> lines;
  for (const ShardResult& part : Parts()) {
    const std::string line = FormatShard(part);
    const std::string k = std::to_string(part.part);
    lines.push_back({"node-a/shard-" + k + ":1", line});
    lines.push_back({"node-b/shard-" + k + ":1", line});
  }
  lines.push_back(lines[1]);  // the very line twice in one file: a rerun appended to it
  std::shuffle(lines.begin(), lines.end(), std::mt19937_64(7));
  const MergeOutcome merged = Merge(lines);
  ASSERT_TRUE(merged.ok) << merged.error;
  EXPECT_EQ(merged.output, Unsharded(c.kind, c.whole));

  // A copy of the last part that says something else, in a line as sound
  // as the others, is named beside the first copy.
  if (c.alter == nullptr) return;
  ShardResult other = Parts().back();
  c.alter(other);
  std::string error;
  ASSERT_TRUE(ParseShard(FormatShard(other), other, error)) << error;
  lines = {};
  for (const ShardResult& part : Parts()) {
    lines.push_back({"a:" + std::to_string(part.part), FormatShard(part)});
  }
  lines.push_back({"b:1", FormatShard(other)});
  const std::string last = std::to_string(c.count - 1);
  const MergeOutcome refused = Merge(lines);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error.rfind("a:" + last + " and b:1 disagree on part " + last + '/' +
                                    std::to_string(c.count) + " (",
                                0),
            0u)
      << refused.error;
}

INSTANTIATE_TEST_SUITE_P(Shard, EveryKind, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<KindCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace hailstone::shard
