// The path and glide record searches: against the published records from
// 1, an independent oracle's windows past 2^32, 2^63 and 2^64 (and the
// check's there), and following every N with each shortcut on and off.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "field_test_support.h"

#ifndef HAILSTONE_FIELD_LIMIT
#define HAILSTONE_FIELD_LIMIT 10000000
#endif

namespace hailstone::wide {
namespace {

using namespace fieldtest;

constexpr uint64_t kRecordsLimit = HAILSTONE_FIELD_LIMIT;

std::vector<PathRecord> PathFixture(uint64_t end) {
  std::vector<PathRecord> records;
  for (const auto& w : Lines(HAILSTONE_FIELD_DATA "/path_records.txt")) {
    if (std::stoull(w[0]) <= end) records.push_back({std::stoull(w[0]), BigInt(w[1])});
  }
  return records;
}

std::vector<GlideRecord> GlideFixture(uint64_t end) {
  std::vector<GlideRecord> records;
  for (const auto& w : Lines(HAILSTONE_FIELD_DATA "/glide_records.txt")) {
    if (std::stoull(w[0]) <= end) records.push_back({std::stoull(w[0]), std::stoull(w[1])});
  }
  return records;
}

TEST(FieldRecords, FixturesHoldThePublishedValues) {
  const std::vector<PathRecord> path = PathFixture(UINT64_MAX);
  ASSERT_EQ(path.size(), 47u);
  EXPECT_EQ(path[5], (PathRecord{27, 9232}));
  EXPECT_EQ(path[44], (PathRecord{1410123943, BigInt("7125885122794452160")}));
  EXPECT_EQ(path[46], (PathRecord{12327829503, BigInt("20722398914405051728")}));
  const std::vector<GlideRecord> glide = GlideFixture(UINT64_MAX);
  ASSERT_EQ(glide.size(), 24u);
  const std::vector<GlideRecord> first = {{2, 1}, {3, 6}, {7, 11}, {27, 96}, {703, 132}};
  EXPECT_EQ(std::vector<GlideRecord>(glide.begin(), glide.begin() + 5), first);
  EXPECT_EQ(glide.back(), (GlideRecord{12235060455, 892}));
}

TEST(FieldRecords, FromOneTheyAreThePublishedLists) {
  EXPECT_EQ(PathRecords(1, kRecordsLimit), PathFixture(kRecordsLimit));
  EXPECT_EQ(GlideRecords(2, kRecordsLimit), GlideFixture(kRecordsLimit));
}

TEST(FieldRecords, MatchEveryNWithEachShortcutOnOrOff) {
  ForEachRangeAndShortcut(
      [](const Range& r, const Expected& e, const FieldOptions& options, const FieldShortcuts& s) {
        if (r.lo >= 2) {
          EXPECT_EQ(detail::GlideRecordsWith(r.lo, r.hi, options, s), e.glide);
        }
        EXPECT_EQ(detail::PathRecordsWith(r.lo, r.hi, options, s), e.path);
      });
}

// A part of a path record search sees the N below it as smaller N of the
// range: its parts joined are the whole search, and every value it reports
// is a peak.
TEST(FieldRecords, PathRecordPartsJoinToTheWholeSearch) {
  std::mt19937_64 rng(0x9a7);
  for (int i = 0; i < 30; ++i) {
    const unsigned bits = 1 + static_cast<unsigned>(rng() % 44);
    const uint64_t lo = 1 + rng() % (uint64_t{1} << bits);
    const uint64_t hi = lo + rng() % (i % 5 == 0 ? 400000 : 5000);
    const unsigned parts = 1 + static_cast<unsigned>(rng() % 9);
    std::vector<PathRecord> joined;
    BigInt best = 0;
    for (unsigned p = 0; p < parts; ++p) {
      const uint64_t from = lo + (hi - lo + 1) * p / parts;
      const uint64_t to = lo + (hi - lo + 1) * (p + 1) / parts - 1;
      if (from > to) continue;
      FieldOptions options;
      options.threads = 1 + p % 3;
      for (const PathRecord& r : PathRecordsOfPart(lo, from, to, options)) {
        EXPECT_EQ(r.peak, Peak(r.n)) << r.n;
        if (r.peak > best) {
          best = r.peak;
          joined.push_back(r);
        }
      }
    }
    EXPECT_EQ(joined, PathRecords(lo, hi)) << lo << ".." << hi << " in " << parts;
  }
  EXPECT_THROW(PathRecordsOfPart(5, 4, 9), std::invalid_argument);
  EXPECT_THROW(PathRecordsOfPart(0, 4, 9), std::invalid_argument);
}

TEST(FieldRecords, OneGlideAndOnePeak) {
  EXPECT_EQ(Glide(2), 1u);
  EXPECT_EQ(Glide(27), 96u);
  EXPECT_EQ(Glide(UINT64_MAX), Follow(UINT64_MAX).glide);
  EXPECT_EQ(Peak(1), 1);
  EXPECT_EQ(Peak(27), 9232);
  EXPECT_EQ(Peak(12327829503), BigInt("20722398914405051728"));
  EXPECT_EQ(Peak(UINT64_MAX), Follow(UINT64_MAX).peak);
  EXPECT_THROW(Glide(1), std::invalid_argument);
}

// The oracle's windows (wide/tests/oracle/field_oracle.py), each searched
// as a whole by the public functions and the check with its 2^12 sieve.
TEST(FieldRecords, OracleWindows) {
  const auto lines = Lines(HAILSTONE_FIELD_DATA "/field_windows.txt");
  size_t windows = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    ASSERT_EQ(lines[i][0], "window");
    const std::string kind = lines[i][1];
    const BigInt lo(lines[i][2]);
    const BigInt hi(lines[i][3]);
    std::vector<std::vector<std::string>> body;
    for (++i; lines[i][0] != "end"; ++i) body.push_back(lines[i]);
    ++windows;
    SCOPED_TRACE(kind + " " + lines[i - body.size() - 1][2]);
    if (kind == "glide") {
      std::vector<GlideRecord> expected;
      for (const auto& w : body) expected.push_back({std::stoull(w[0]), std::stoull(w[1])});
      EXPECT_EQ(GlideRecords(static_cast<uint64_t>(lo), static_cast<uint64_t>(hi)), expected);
    } else if (kind == "path") {
      std::vector<PathRecord> expected;
      for (const auto& w : body) expected.push_back({std::stoull(w[0]), BigInt(w[1])});
      EXPECT_EQ(PathRecords(static_cast<uint64_t>(lo), static_cast<uint64_t>(hi)), expected);
    } else {
      ASSERT_EQ(kind, "verify");
      const VerifyResult v = detail::VerifyWith(detail::FromBig(lo), detail::FromBig(hi),
                                                FieldOptions{}, FieldShortcuts{12, true, true});
      EXPECT_EQ(v.followed, BigInt(body[0][0]));
      EXPECT_EQ(v.highest, BigInt(body[0][1]));
      EXPECT_EQ(Verify(lo, hi).highest, BigInt(body[0][1]));
    }
  }
  EXPECT_EQ(windows, 13u);
}

// The record searches refuse to guess past the limit. Where many N of a
// range pass it, on pieces run at once, the one named is the lowest, on
// every run and any number of threads.
TEST(FieldRecords, NameTheLowestNAtTheStepLimit) {
  {
    FieldOptions options;
    options.stepLimit = 50;
    try {
      GlideRecords(2, 1000, options);
      ADD_FAILURE() << "no error";
    } catch (const StepLimitReached& e) {
      EXPECT_EQ(e.n(), 27u);
    }
    EXPECT_THROW(PathRecords(1, 1000, options), StepLimitReached);
  }
  const uint64_t lo = 1000000000000, hi = lo + (1 << 22);
  FieldOptions options;
  options.stepLimit = 120;
  uint64_t pathNamed = 0;
  for (const unsigned threads : {1u, 2u, 3u, 15u}) {
    options.threads = threads;
    for (int run = 0; run < 10; ++run) {
      try {
        GlideRecords(lo, hi, options);
        ADD_FAILURE() << "no error";
      } catch (const StepLimitReached& e) {
        EXPECT_EQ(e.n(), lo + 1263) << threads << " threads";
      }
      // Its walks to 1 pass the limit sooner: the same N on every run.
      try {
        PathRecords(lo, hi, options);
        ADD_FAILURE() << "no error";
      } catch (const StepLimitReached& e) {
        if (pathNamed == 0) pathNamed = e.n();
        EXPECT_EQ(e.n(), pathNamed) << threads << " threads";
      }
    }
  }
}

TEST(FieldRecords, RejectRangesOutsideTheirDomain) {
  EXPECT_THROW(GlideRecords(1, 5), std::invalid_argument);
  EXPECT_THROW(GlideRecords(9, 8), std::invalid_argument);
  EXPECT_THROW(PathRecords(0, 1), std::invalid_argument);
  EXPECT_THROW(PathRecords(5, 4), std::invalid_argument);
}

}  // namespace
}  // namespace hailstone::wide
