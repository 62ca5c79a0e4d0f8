// The merge of every kind: any order, ties, bad sets, disagreements,
// missing parts and claims computed again.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "hailstone/search_command.h"
#include "hailstone/shard.h"
#include "shard_test_support.h"

namespace hailstone::shard {
namespace {

// For each count from 1 to 64 one random range is searched by each kind in parts, shuffled and
// merged, and the output must equal that of the search without parts.
TEST(ShardMerge, AllPartsInAnyOrderGiveTheUnshardedAnswer) {
  // The seed is fixed, so a failing range comes back on the next run. One generator serves sizes,
  // starts and shuffles, so an added or removed draw changes the ranges after it.
  std::mt19937_64 random(2026);
  for (uint64_t count = 1; count <= 64; ++count) {
    // Mostly small N; now and then near the top, where values pass 2^64.
    const uint64_t size = count + random() % 3000;
    // When count is a multiple of 8 the range ends at kMax less 0 to 999, so first + size - 1
    // cannot wrap. Otherwise first is at most 2^39, and the random exponent makes small starts
    // common. size is at least count, which keeps parts from being empty.
    const uint64_t first = count % 8 == 0 ? kMax - size + 1 - random() % 1000
                                          : 1 + random() % (uint64_t{1} << (random() % 40));
    const Span whole{first, first + size - 1};
    for (Kind kind : {Kind::kWide, Kind::kRecords, Kind::kGlide, Kind::kPath, Kind::kVerify}) {
      // A glide counts the steps until a value falls below its start, which 1 never does, so glide
      // ranges begin at 2.
      if (kind == Kind::kGlide && whole.first < 2) continue;
      std::vector<SourceLine> lines = ShardLines(kind, whole, count);
      std::shuffle(lines.begin(), lines.end(), random);
      // A line of only blanks must be passed over wherever it stands. count is at least 1, so the
      // remainder is never taken by 0.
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
  // Part 0 holds only 12. A merge that let an equal length replace the one it has, or that chose
  // by part order reversed, would print 13.
  EXPECT_EQ(merged.output, "Between 12 and 13 the max cycle length is 10 for N=12\n");
}

struct MergeFault {
  // Names the case in a failure message; it is not given to the merge.
  const char* what;
  std::vector<SourceLine> lines;
  // A piece of the expected error, mostly with the source label, since the label is what leads a
  // user to the bad line.
  std::string errorPart;
};

TEST(ShardMerge, EveryBadSetIsRefusedNamingTheLine) {
  // Four sound lines, labelled shard-0:1 to shard-3:1. The two helpers below change copies of
  // them, so each case differs from a good set in one known way.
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
  // The 8 is the length of "largest ", so this overwrites the first digit of the answer, 171
  // becoming 971. The check is left as it was, and that is what has to give the change away.
  altered[altered.find("largest ") + 8] = '9';
  std::vector<SourceLine> alteredSet = good;
  alteredSet[2].text = altered;
  // Well formed and well checked, but the claimed cycle length is false.
  const std::string forged =
      WithCheck("hailstone-shard 1 wide 1..1000 part 3/4 751..1000 largest 200 at 871");
  std::vector<SourceLine> forgedSet = good;
  forgedSet[3].text = forged;
  // True, but not the best of its part: only a second copy can tell.
  const SourceLine underReported = {
      "node-b:3",
      WithCheck("hailstone-shard 1 wide 1..1000 part 3/4 751..1000 largest 174 at 937")};

  // Missing parts that follow each other are named as one run: with only part 1 present, the error
  // says 0, 2-3. The under-reported copy is true in itself, as 937 does have length 174, so only
  // the sound copy beside it exposes it.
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
    // A refused merge gives no output at all, so a partial answer cannot be taken for the whole.
    EXPECT_EQ(merged.output, "") << c.what;
    EXPECT_NE(merged.error.find(c.errorPart), std::string::npos) << c.what << "\n" << merged.error;
  }
}

TEST(ShardMerge, EveryDisagreementAndEveryMissingPartIsNamed) {
  const std::vector<SourceLine> wide = ShardLines(Kind::kWide, {1, 1000}, 4);
  // b:1 comes first for part 3/4, so later copies are held against it and not against each other.
  // c:5 repeats shard-3:1 word for word but is still named, because it too differs from b:1.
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
  // b:1 leaves out 25:24 and b:2 leaves out 3:8. b:1 stands earlier in the input, yet the error
  // about part 0 comes first: disagreements are listed by part.
  lines = {records[0],
           records[1],
           {"b:1", WithCheck("hailstone-shard 1 records 1..30 part 1/2 16..30 records 16:5,19:21,"
                             "27:112")},
           {"b:2", WithCheck("hailstone-shard 1 records 1..30 part 0/2 1..15 records 1:1,2:2,6:9,"
                             "7:17,9:20")}};
  EXPECT_EQ(Merge(lines).error,
            "shard-0:1 and b:2 disagree on part 0/2 (1..15): 6 records against 5, first "
            "difference 3:8 against 6:9\n"
            "shard-1:1 and b:1 disagree on part 1/2 (16..30): 4 records against 3, first "
            "difference 25:24 against 27:112");
}

// Two records lists for one part may differ in text and still say the same about the whole range.
// The merge must refuse only a difference that matters there, and that depends on the parts
// before.
TEST(ShardMerge, CopiesOfTheFirstReleasesFormAreComparedByWhatTheySay) {
  const Span whole{1, 100000};
  const std::string today = FormatShard(SearchShard(Kind::kRecords, whole, 1, 3));
  const std::string old =
      "hailstone-shard 1 records 1..100000 part 1/3 33334..66666 records 33334:55,33336:117,"
      "33342:161,33371:236,33554:267,34239:311,35655:324,52527:340 check f1fe749c";
  // If the text were not found, find would give npos and the erase below would throw; this stops
  // the test with a clear failure first.
  ASSERT_NE(old.find("35655:324,"), std::string::npos);
  std::string withoutRecord = old.substr(0, old.find(" check "));
  // 10 is the length of "35655:324,", its comma included, so the list stays well formed. The old
  // check was cut off above, and WithCheck adds a new one later.
  withoutRecord.erase(withoutRecord.find("35655:324,"), 10);  // a record of the whole range
  std::string withoutOther = old.substr(0, old.find(" check "));
  withoutOther.erase(withoutOther.find("33336:117,"), 10);  // a record of the part alone
  const std::string first = FormatShard(SearchShard(Kind::kRecords, whole, 0, 3));
  const std::string last = FormatShard(SearchShard(Kind::kRecords, whole, 2, 3));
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
  // Takes out b:2, the copy without a true record. c:2 stays and lacks only 33336, so the set now
  // merges.
  lines.erase(lines.begin() + 3);
  EXPECT_TRUE(Merge(lines).ok) << Merge(lines).error;
  // Without the part before them, what they say is not yet known: only the
  // missing part is named.
  lines.erase(lines.begin());
  // With part 0 gone, the lines left for part 1 are today's, c:2 and the full old form, three
  // different texts. None of them may be called a disagreement yet.
  lines.push_back({"d:2", old});
  EXPECT_EQ(Merge(lines).error, "part 0/3 (1..33333) of records 1..100000 in 3 parts is missing");

  // Every part twice, once in each form, over many parts.
  const Span many{1, 300000};
  lines = ShardLines(Kind::kRecords, many, 12);
  size_t differ = 0;
  for (uint64_t k = 0; k < 12; ++k) {
    ShardResult first = SearchShard(Kind::kRecords, many, k, 12, OneThread());
    // Puts the line into the first release's form, which lists the records of the part as if it
    // were a range of its own.
    first.records = wide::Records(static_cast<uint64_t>(first.piece.first),
                                  static_cast<uint64_t>(first.piece.last));
    differ += FormatShard(first) != lines[k].text;
    lines.push_back({"old-" + std::to_string(k) + ":1", FormatShard(first)});
  }
  // Guards the test itself: if the two forms were mostly the same text, merging them would prove
  // little. More than 6 of the 12 parts must differ.
  EXPECT_GT(differ, 6u);
  std::shuffle(lines.begin(), lines.end(), std::mt19937_64(5));
  const MergeOutcome both = Merge(lines);
  ASSERT_TRUE(both.ok) << both.error;
  EXPECT_EQ(both.output, Unsharded(Kind::kRecords, many));
}

TEST(ShardMerge, EveryListsClaimedValuesAreRecomputed) {
  {
    std::vector<SourceLine> lines = ShardLines(Kind::kRecords, {1, 100}, 2);
    // 97 has length 119; 118 still ascends after 116 and the check is made anew, so form and check
    // hold. Only computing the length again can refuse this line.
    lines[1].text = WithCheck(
        "hailstone-shard 1 records 1..100 part 1/2 51..100 records 51:25,54:113,"
        "73:116,97:118");
    const MergeOutcome merged = Merge(lines);
    EXPECT_FALSE(merged.ok);
    EXPECT_NE(merged.error.find("shard-1:1: N=97 has cycle length 119, not 118"), std::string::npos)
        << merged.error;
  }
  {
    // Well-formed lines with a good check, one answer altered.
    std::vector<SourceLine> lines = ShardLines(Kind::kGlide, {2, 1000}, 2);
    ShardResult result;
    std::string error;
    ASSERT_TRUE(ParseShard(lines[1].text, result, error)) << error;
    // The last glide record of this part is 703 with 132, which becomes 131. FormatShard then
    // writes a matching check, so the false value reaches the merge in a sound line.
    result.glides.back().glide -= 1;
    lines[1].text = FormatShard(result);
    MergeOutcome merged = Merge(lines);
    EXPECT_FALSE(merged.ok);
    EXPECT_NE(merged.error.find("shard-1:1: N=703 has glide 132, not 131"), std::string::npos)
        << merged.error;
    // Starts again from sound lines of another kind. The peak of 703 is raised from 250504 to
    // 250505, so a claim that is too high by one is caught just as one too low was above.
    lines = ShardLines(Kind::kPath, {1, 1000}, 2);
    ASSERT_TRUE(ParseShard(lines[1].text, result, error)) << error;
    result.paths.back().peak += 1;
    lines[1].text = FormatShard(result);
    merged = Merge(lines);
    EXPECT_FALSE(merged.ok);
    EXPECT_NE(merged.error.find("N=703 has peak 250504, not 250505"), std::string::npos)
        << merged.error;
  }
}

}  // namespace
}  // namespace hailstone::shard
