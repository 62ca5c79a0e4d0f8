// What only a check's lines carry: counts past 64 bits, the sieve, the
// step limit and the N left undecided.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "hailstone/search_command.h"
#include "hailstone/shard.h"
#include "shard_test_support.h"

namespace hailstone::shard {
namespace {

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
  const Span whole{18446744073709550616u, kMax};
  for (const SourceLine& line : lines) {
    ShardResult back;
    std::string error;
    ASSERT_TRUE(ParseShard(line.text, back, error)) << line.text << ": " << error;
    EXPECT_EQ(FormatShard(back), line.text);
    EXPECT_EQ(back, SearchShard(Kind::kVerify, whole, back.part, 3));
  }
  const MergeOutcome merged = Merge(lines);
  ASSERT_TRUE(merged.ok) << merged.error;
  EXPECT_EQ(merged.output, Unsharded(Kind::kVerify, whole));
}

// A check of 2^27 N lifts its 2^22 sieve by 6 levels: its lines say so,
// merge to the unsplit check, and do not merge with lines that counted
// with the sieve as it was before (no sieve field).
TEST(ShardMerge, ACheckCountedWithALiftedSieveSaysSo) {
  const Span whole{U128{1} << 40, (U128{1} << 40) + (U128{1} << 27) - 1};
  const std::vector<SourceLine> lines = ShardLines(Kind::kVerify, whole, 3);
  for (const SourceLine& line : lines) {
    EXPECT_NE(line.text.find(" part "), std::string::npos);
    EXPECT_NE(line.text.find(" sieve 28 followed "), std::string::npos) << line.text;
    ShardResult back;
    std::string error;
    ASSERT_TRUE(ParseShard(line.text, back, error)) << error;
    EXPECT_EQ(back.sieveBits, 28u);
    EXPECT_EQ(FormatShard(back), line.text);
  }
  const MergeOutcome merged = Merge(lines);
  ASSERT_TRUE(merged.ok) << merged.error;
  EXPECT_EQ(merged.output, Unsharded(Kind::kVerify, whole));

  auto rewritten = [](const std::string& text, const std::string& from, const std::string& to) {
    std::string body = text.substr(0, text.size() - std::string(" check 01234567").size());
    body.replace(body.find(from), from.size(), to);
    return WithCheck(body);
  };
  std::vector<SourceLine> mixed = lines;
  mixed[1].text = rewritten(mixed[1].text, " sieve 28", "");
  const MergeOutcome refused = Merge(mixed);
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.error.find("part of another search"), std::string::npos) << refused.error;
  EXPECT_NE(refused.error.find("counted with a 2^28 sieve"), std::string::npos) << refused.error;
  ShardResult back;
  std::string error;
  EXPECT_FALSE(ParseShard(rewritten(lines[0].text, " sieve 28", " sieve 0"), back, error));
}

TEST(ShardMerge, UndecidedNAreNamedAndNeverMergedIntoAnAnswer) {
  // Limit 20 leaves some hundreds of the N of 1..20000 undecided, more
  // than a line names in some parts.
  const Span whole{1, 20000};
  wide::FieldOptions field;
  field.stepLimit = 20;
  field.candidatesKept = UINT64_MAX;
  const wide::VerifyResult all = wide::Verify(1, 20000, field);
  ASSERT_GT(all.candidates.size(), 3 * kUndecidedNamed);

  std::vector<SourceLine> lines;
  wide::BigInt counted = 0;
  bool cut = false;  // some part counts more N than its line names
  for (uint64_t k = 0; k < 3; ++k) {
    const ShardResult r = LimitedPart(whole, k, 3, 20);
    // Each part names the lowest of its own, at most kUndecidedNamed: an N
    // whose 3q+2 or 9q+4 witness is undecided too is the witness's part's.
    std::vector<wide::BigInt> own;
    for (const wide::BigInt& n : all.candidates) {
      wide::BigInt root = n;
      while ((root % 3 == 2 && root > 2) || root % 9 == 4) {
        root = root % 3 == 2 ? (2 * root - 1) / 3 : (8 * root - 5) / 9;
      }
      if (root >= ToBig(r.piece.first) && root <= ToBig(r.piece.last)) own.push_back(n);
    }
    EXPECT_EQ(r.undecidedCount, own.size());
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
  expected += UnnamedAboveMessage(all.candidateCount - kUndecidedNamed, 20, kUndecidedNamed) + '\n';
  std::shuffle(lines.begin(), lines.end(), std::mt19937_64(3));
  MergeOutcome merged = Merge(lines);
  EXPECT_FALSE(merged.ok);
  EXPECT_TRUE(merged.undecided);
  EXPECT_EQ(merged.output, "");
  EXPECT_TRUE(merged.error + '\n' == expected) << merged.error;
  // Fewer than a line names, over several parts: every one of them, no count.
  lines = {{"a:1", FormatShard(LimitedPart({1, 1000}, 0, 2, 100))},
           {"a:2", FormatShard(LimitedPart({1, 1000}, 1, 2, 100))}};
  EXPECT_EQ(Merge(lines).error, UndecidedMessage(703, 100));
  field.stepLimit = 100;
  std::string few;
  for (const wide::BigInt& n : wide::Verify(1, 3000, field).candidates) {
    few += (few.empty() ? "" : "\n") + UndecidedMessage(n, 100);
  }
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
  ShardResult hidden = LimitedPart({1, 1000}, 1, 2, 100);
  ASSERT_EQ(hidden.undecided, std::vector<wide::BigInt>{703});
  hidden.undecided.clear();
  hidden.undecidedCount = 0;
  lines.push_back({"b:2", FormatShard(hidden)});
  merged = Merge(lines);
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
    lines = {{"a:1", FormatShard(LimitedPart({1, 1000}, 0, 2, limit))}};
    ShardResult forged = LimitedPart({1, 1000}, 1, 2, limit);
    forged.undecided = {named};
    forged.undecidedCount = 1;
    lines.push_back({"f:2", FormatShard(forged)});
    merged = Merge(lines);
    EXPECT_FALSE(merged.ok);
    EXPECT_FALSE(merged.undecided);
    EXPECT_EQ(merged.error, "f:2: N=" + std::to_string(named) + " falls below itself within " +
                                std::to_string(limit) + " steps: it is not undecided");
  }
}

}  // namespace
}  // namespace hailstone::shard
