// The convergence check and the path and glide record searches: against
// the published records from 1, an independent oracle's windows past 2^32,
// 2^63 and 2^64, and following every N with each shortcut on and off.
#include "field.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "hailstone/field.h"

#ifndef HAILSTONE_FIELD_LIMIT
#define HAILSTONE_FIELD_LIMIT 10000000
#endif

namespace hailstone::wide {
namespace {

using detail::FieldShortcuts;
using detail::U128;

constexpr uint64_t kRecordsLimit = HAILSTONE_FIELD_LIMIT;

std::vector<std::vector<std::string>> Lines(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  std::vector<std::vector<std::string>> lines;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::vector<std::string> words;
    for (std::string w; fields >> w;) words.push_back(w);
    lines.push_back(words);
  }
  return lines;
}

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

// ---- Following every N, in multiprecision, one step at a time. ----

struct Walk {
  uint64_t glide = 0;
  BigInt high;  // before the first value below n
  BigInt peak;  // down to 1
};

Walk Follow(const BigInt& n) {
  Walk w;
  BigInt v = n;
  w.high = n;
  while (v >= n && n > 1) {
    v = (v & 1) != 0 ? BigInt(3 * v + 1) : BigInt(v / 2);
    if (v > w.high) w.high = v;
    ++w.glide;
  }
  w.peak = w.high;
  while (v > 1) {
    v = (v & 1) != 0 ? BigInt(3 * v + 1) : BigInt(v / 2);
    if (v > w.peak) w.peak = v;
  }
  return w;
}

struct Expected {
  std::vector<GlideRecord> glide;
  std::vector<PathRecord> path;
  BigInt highest = 1;
  BigInt highestAt;  // the lowest N >= 2 that reaches highest (1 for 1..1)
};

Expected EveryN(uint64_t lo, uint64_t hi) {
  Expected e;
  e.highestAt = lo == 1 ? 1 : 0;
  uint64_t bestGlide = 0;
  BigInt bestPeak = 0;
  for (uint64_t n = lo;; ++n) {
    const Walk w = Follow(n);
    if (n >= 2 && w.glide > bestGlide) {
      bestGlide = w.glide;
      e.glide.push_back({n, w.glide});
    }
    if (w.peak > bestPeak) {
      bestPeak = w.peak;
      e.path.push_back({n, w.peak});
    }
    if (n >= 2 && w.high > e.highest) {
      e.highest = w.high;
      e.highestAt = n;
    }
    if (n == hi) break;
  }
  return e;
}

// Residue r of a 2^k sieve is left out when some prefix of its first k
// steps (n/2, or (3n+1)/2 counted as one) has fewer 3s than 2s can undo.
bool FallsWithin(uint64_t r, unsigned k) {
  uint64_t v = r;
  BigInt three = 1;
  BigInt two = 1;
  for (unsigned i = 1; i <= k; ++i) {
    if (v % 2 != 0) {
      v = (3 * v + 1) / 2;
      three *= 3;
    } else {
      v /= 2;
    }
    two *= 2;
    if (three < two) return true;
  }
  return false;
}

// N = 3q+2 and 9q+4 go with the smaller N that leads to them, where that
// is in the range and at least 2.
bool Covered(const BigInt& n, const BigInt& lo, bool mod9) {
  const BigInt least = lo < 2 ? BigInt(2) : lo;
  return mod9 &&
         ((n % 3 == 2 && (2 * n - 1) / 3 >= least) || (n % 9 == 4 && (8 * n - 5) / 9 >= least));
}

// The plain walk the batched tests check against: N until its first
// value below N, with the highest value (every 3v+1) and the steps.
struct FallWalk {
  U128 high;
  uint64_t glide;
};

FallWalk WalkToFall(const U128& n) {
  U128 v = n;
  FallWalk w{n, 0};
  while (v >= n) {
    if ((static_cast<uint64_t>(v) & 1) != 0) {
      v = 3 * v + 1;
      if (v > w.high) w.high = v;
    } else {
      v >>= 1;
    }
    ++w.glide;
  }
  return w;
}

// The N the check follows with a 2^k sieve (lifted by `lift` levels) and
// the 3q+2 and 9q+4 rules.
BigInt FollowedCount(const BigInt& lo, const BigInt& hi, unsigned k, bool mod9, unsigned lift = 0) {
  auto drops = [](const BigInt& n, unsigned bits) {
    return bits != 0 && (n >> bits) >= 1 &&
           FallsWithin(static_cast<uint64_t>(n & ((BigInt(1) << bits) - 1)), bits);
  };
  BigInt count = 0;
  for (BigInt n = lo < 2 ? BigInt(2) : lo; n <= hi; ++n) {
    if (Covered(n, lo, mod9)) continue;
    if (drops(n, k) || (k != 0 && lift != 0 && drops(n, k + lift))) continue;
    ++count;
  }
  return count;
}

struct Range {
  uint64_t lo;
  uint64_t hi;
};

// Where the rules' edges lie: the smallest N, ends that cut a witness off
// (3q+2 and 9q+4 without their smaller N, a sieve block entered part way,
// w below the low end), block and piece borders, and the top of 64 bits.
std::vector<Range> MakeRanges() {
  std::vector<Range> ranges = {
      {1, 1},
      {1, 2},
      {2, 2},
      {2, 3},
      {1, 100},
      {5, 5},
      {3, 40},
      {27, 27},
      {26, 60},
      {255, 300},
      {700, 720},
      {1, 5000},
      {4000, 9000},
      {4095, 4097},
      {8191, 8300},
      {1 << 16, (1 << 16) + 70000},
      {(uint64_t{1} << 40) - 3000, (uint64_t{1} << 40) + 3000},
      {UINT64_MAX - 1500, UINT64_MAX},
      {(uint64_t{1} << 63) - 300, (uint64_t{1} << 63) + 300},
  };
  std::mt19937_64 rng(0xf1e1d);
  for (int i = 0; i < 16; ++i) {
    const unsigned bits = 2 + static_cast<unsigned>(rng() % 40);
    const uint64_t lo = 2 + rng() % (uint64_t{1} << bits);
    ranges.push_back({lo, lo + rng() % (i % 4 == 0 ? 20000 : 2000)});
  }
  return ranges;
}

const std::vector<FieldShortcuts> kVariants = {
    {0, false, false},    {0, false, true},     {6, true, true},   {6, false, false},
    {12, true, true},     {12, false, true},    {16, true, false}, {6, true, true, 6},
    {10, false, true, 3}, {12, true, false, 6},
};

TEST(FieldSearch, MatchesEveryNWithEachShortcutOnOrOff) {
  for (const Range& r : MakeRanges()) {
    const Expected e = EveryN(r.lo, r.hi);
    for (unsigned threads : {1u, 3u}) {
      FieldOptions options;
      options.threads = threads;
      for (const FieldShortcuts& s : kVariants) {
        SCOPED_TRACE(testing::Message()
                     << r.lo << ".." << r.hi << " threads " << threads << " sieve " << s.sieveBits
                     << " jump " << s.jump << " mod9 " << s.mod9 << " lift " << s.liftBits);
        if (r.lo >= 2) {
          EXPECT_EQ(detail::GlideRecordsWith(r.lo, r.hi, options, s), e.glide);
        }
        EXPECT_EQ(detail::PathRecordsWith(r.lo, r.hi, options, s), e.path);
        const VerifyResult v = detail::VerifyWith(r.lo, r.hi, options, s);
        EXPECT_EQ(v.highest, e.highest);
        EXPECT_EQ(v.highestAt, e.highestAt);
        EXPECT_TRUE(v.candidates.empty());
        if (r.hi - r.lo < 6000) {
          EXPECT_EQ(v.followed, FollowedCount(r.lo, r.hi, s.sieveBits, s.mod9, s.liftBits));
        }
      }
    }
  }
}

// Parts of a check count witnesses from the whole range's low end, cut
// where a witness lies below the cut (5 = 3*1+2 after 4, 13 = 9*1+4 after
// 12, a sieve block entered part way) or at random: their followed counts
// add up to the whole check's, the highest of theirs is its highest, and
// the N each names reaches that part's highest before it falls.
TEST(FieldSearch, CheckPartsAddUpToTheWholeCheck) {
  std::vector<std::pair<Range, std::vector<uint64_t>>> cuts = {
      {{1, 100}, {2, 4, 5, 12, 13, 14, 27, 28}},
      {{3, 40}, {5, 7, 8, 30}},
      {{4095, 4097}, {4096, 4097}},
      {{1 << 16, (1 << 16) + 70000}, {(1 << 16) + 1, (1 << 16) + 4095, (1 << 16) + 65536}},
      {{UINT64_MAX - 1500, UINT64_MAX}, {UINT64_MAX - 700, UINT64_MAX}},
  };
  std::mt19937_64 rng(0xc0c);
  for (const Range& r : MakeRanges()) {
    std::vector<uint64_t> starts;
    for (unsigned p = static_cast<unsigned>(rng() % 5); p > 0; --p) {
      const uint64_t at = r.lo + 1 + rng() % (r.hi - r.lo + 1);
      if (at <= r.hi) starts.push_back(at);
    }
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    cuts.push_back({r, starts});
  }
  for (const auto& [r, cut] : cuts) {
    const Expected e = EveryN(r.lo, r.hi);
    std::vector<uint64_t> starts = {r.lo};
    starts.insert(starts.end(), cut.begin(), cut.end());
    for (const FieldShortcuts& s : kVariants) {
      SCOPED_TRACE(testing::Message()
                   << r.lo << ".." << r.hi << " in " << starts.size() << " sieve " << s.sieveBits
                   << " jump " << s.jump << " mod9 " << s.mod9 << " lift " << s.liftBits);
      BigInt followed = 0;
      BigInt highest = 1;
      for (size_t p = 0; p < starts.size(); ++p) {
        const uint64_t from = starts[p];
        const uint64_t to = p + 1 < starts.size() ? starts[p + 1] - 1 : r.hi;
        FieldOptions options;
        options.threads = 1 + p % 3;
        const VerifyResult v = detail::VerifyWith(from, to, options, s, r.lo);
        EXPECT_TRUE(v.candidates.empty());
        followed += v.followed;
        if (v.highest > highest) highest = v.highest;
        if (v.highestAt != 0) {
          EXPECT_GE(v.highestAt, from);
          EXPECT_LE(v.highestAt, to);
          EXPECT_EQ(HighestBeforeFall(v.highestAt), v.highest) << v.highestAt;
        } else {
          EXPECT_EQ(v.followed, 0);
        }
      }
      EXPECT_EQ(highest, e.highest);
      if (r.hi - r.lo < 6000) {
        EXPECT_EQ(followed, FollowedCount(r.lo, r.hi, s.sieveBits, s.mod9, s.liftBits));
      }
    }
  }
  const VerifyResult whole = Verify(1000, 400000);
  BigInt followed = 0;
  for (const auto& [from, to] : {std::pair{1000, 1000}, {1001, 250000}, {250001, 400000}}) {
    followed += VerifyPart(1000, 400000, from, to).followed;
  }
  EXPECT_EQ(followed, whole.followed);
  EXPECT_EQ(HighestBeforeFall(1), 1);
  EXPECT_EQ(HighestBeforeFall(27), 9232);
  EXPECT_THROW(HighestBeforeFall(0), std::invalid_argument);
  EXPECT_THROW(VerifyPart(5, 9, 4, 9), std::invalid_argument);
  EXPECT_THROW(VerifyPart(5, 9, 6, 10), std::invalid_argument);
  EXPECT_THROW(VerifyPart(5, 9, 7, 6), std::invalid_argument);
}

// A part of a path record search sees the N below it as smaller N of the
// range: its parts joined are the whole search, and every value it reports
// is a peak.
TEST(FieldSearch, PathRecordPartsJoinToTheWholeSearch) {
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

TEST(FieldSearch, OneGlideAndOnePeak) {
  EXPECT_EQ(Glide(2), 1u);
  EXPECT_EQ(Glide(27), 96u);
  EXPECT_EQ(Glide(UINT64_MAX), Follow(UINT64_MAX).glide);
  EXPECT_EQ(Peak(1), 1);
  EXPECT_EQ(Peak(27), 9232);
  EXPECT_EQ(Peak(12327829503), BigInt("20722398914405051728"));
  EXPECT_EQ(Peak(UINT64_MAX), Follow(UINT64_MAX).peak);
  EXPECT_THROW(Glide(1), std::invalid_argument);
}

// A check's figures past 2^64 and up to 2^128 - 1, where values pass 2^128.
TEST(FieldSearch, CheckPast64BitsMatchesEveryN) {
  const BigInt top = (BigInt(1) << 128) - 1;
  const std::vector<std::pair<BigInt, BigInt>> ranges = {
      {BigInt(1) << 66, (BigInt(1) << 66) + 1500},
      {(BigInt(1) << 100) - 200, (BigInt(1) << 100) + 200},
      {top - 200, top},
  };
  for (const auto& [lo, hi] : ranges) {
    BigInt highest = 0;
    BigInt highestAt = 0;
    for (BigInt n = lo; n <= hi; ++n) {
      const Walk w = Follow(n);
      if (w.high > highest) {
        highest = w.high;
        highestAt = n;
      }
    }
    for (const FieldShortcuts& s : kVariants) {
      SCOPED_TRACE(testing::Message() << lo << " sieve " << s.sieveBits << " jump " << s.jump);
      const VerifyResult v =
          detail::VerifyWith(detail::FromBig(lo), detail::FromBig(hi), FieldOptions{}, s);
      EXPECT_EQ(v.highest, highest);
      EXPECT_EQ(v.highestAt, highestAt);
      EXPECT_EQ(v.followed, FollowedCount(lo, hi, s.sieveBits, s.mod9, s.liftBits));
    }
    EXPECT_EQ(Verify(lo, hi).highest, highest);
  }
}

// The oracle's windows (wide/tests/oracle/field_oracle.py), each searched
// as a whole by the public functions and the check with its 2^12 sieve.
TEST(FieldSearch, OracleWindows) {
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

// With the limit lowered, every N still at or above itself after the limit
// is named and counted, against a walk of every N with no shortcut: also
// an N whose smaller witness lies in the range but has not fallen either
// (1055 = 3*351+2 behind 703), and at limits too short for the sieve. A
// check cut in parts names the same N, each part those its own witnesses
// leave open too.
TEST(FieldSearch, StepLimitNamesEveryNThatDidNotFall) {
  for (const uint64_t limit : {1, 2, 3, 100, 131, 200}) {
    for (const Range& r : {Range{2, 3000}, Range{1, 700}, Range{1 << 20, (1 << 20) + 3000}}) {
      std::vector<BigInt> expected;
      for (uint64_t n = std::max<uint64_t>(r.lo, 2); n <= r.hi; ++n) {
        if (Follow(n).glide > limit) expected.push_back(n);
      }
      FieldOptions options;
      options.stepLimit = limit;
      options.candidatesKept = 40;
      for (const FieldShortcuts& s : kVariants) {
        SCOPED_TRACE(testing::Message()
                     << r.lo << ".." << r.hi << " limit " << limit << " sieve " << s.sieveBits
                     << " mod9 " << s.mod9 << " lift " << s.liftBits);
        options.threads = 1 + limit % 3;
        const VerifyResult v = detail::VerifyWith(r.lo, r.hi, options, s);
        EXPECT_EQ(v.candidateCount, BigInt(expected.size()));
        EXPECT_EQ(v.candidates,
                  std::vector<BigInt>(expected.begin(),
                                      expected.begin() + std::min<size_t>(40, expected.size())));
        BigInt count = 0;
        std::vector<BigInt> named;
        const uint64_t third = (r.hi - r.lo) / 3;
        const uint64_t cut[] = {r.lo, r.lo + third, r.lo + 2 * third, r.hi + 1};
        options.candidatesKept = 10000;
        for (int p = 0; p < 3; ++p) {
          const VerifyResult part =
              detail::VerifyWith(cut[p], cut[p + 1] - 1, options, s, r.lo, r.hi);
          count += part.candidateCount;
          named.insert(named.end(), part.candidates.begin(), part.candidates.end());
        }
        options.candidatesKept = 40;
        std::sort(named.begin(), named.end());
        EXPECT_EQ(count, BigInt(expected.size()));
        EXPECT_EQ(named, expected);
      }
    }
  }
  // Far from 1, once a thread's high is far above the values of its walks,
  // walks that climb for longer than the limit stay in the batched rounds:
  // they are named there too, as where every N is followed on its own.
  FieldOptions far;
  far.stepLimit = 100;
  far.threads = 4;
  // Near 2^40 the rounds run in 64-bit words, near 2^66 in 128; near 2^112
  // walks pass 2^128 and go on in multiprecision.
  for (const auto& [at, size] : {std::pair{40, 26}, std::pair{66, 24}, std::pair{112, 18}}) {
    const U128 lo = (U128{1} << at) + 12345, hi = lo + (U128{1} << size);
    const VerifyResult every = detail::VerifyWith(lo, hi, far, FieldShortcuts{0, false, false});
    ASSERT_GT(every.candidateCount, BigInt(far.candidatesKept));
    for (const FieldShortcuts& s :
         {FieldShortcuts{16, true, true}, FieldShortcuts{16, true, true, 6}}) {
      const VerifyResult v = detail::VerifyWith(lo, hi, far, s);
      EXPECT_EQ(v.candidates, every.candidates) << "2^" << at << " lift " << s.liftBits;
      EXPECT_EQ(v.candidateCount, every.candidateCount) << "2^" << at << " lift " << s.liftBits;
    }
  }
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

// Where many N of a range pass the limit, on pieces run at once, the one
// named is the lowest, on every run and any number of threads.
TEST(FieldSearch, RecordSearchesNameTheLowestNAtTheLimit) {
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

// Progress counts every N of the range, 1 too (which no search follows),
// and ends once at the range's size.
TEST(FieldSearch, ProgressEndsAtTheRangesSize) {
  const uint64_t hi = 3000000;
  for (const uint64_t lo : {1, 2, 1000}) {
    const uint64_t glideLo = std::max<uint64_t>(lo, 2);
    const std::pair<uint64_t, std::function<void(const FieldOptions&)>> searches[] = {
        {lo, [&](const FieldOptions& o) { Verify(lo, hi, o); }},
        {lo, [&](const FieldOptions& o) { PathRecords(lo, hi, o); }},
        {glideLo, [&](const FieldOptions& o) { GlideRecords(glideLo, hi, o); }}};
    for (const auto& [from, search] : searches) {
      uint64_t last = 0;
      uint64_t ends = 0;
      FieldOptions options;
      options.threads = 3;
      options.progress = [&](uint64_t done, uint64_t total) {
        EXPECT_EQ(total, hi - from + 1);
        EXPECT_LE(last, done);
        last = done;
        ends += done == total;
      };
      search(options);
      EXPECT_EQ(last, hi - from + 1) << from;
      EXPECT_EQ(ends, 1u) << from;
    }
  }
}

TEST(FieldSearch, RejectsRangesOutsideItsDomain) {
  const BigInt top = (BigInt(1) << 128) - 1;
  EXPECT_THROW(Verify(0, 5), std::invalid_argument);
  EXPECT_THROW(Verify(6, 5), std::invalid_argument);
  EXPECT_THROW(Verify(1, top + 1), std::invalid_argument);
  EXPECT_NO_THROW(Verify(top, top));
  EXPECT_THROW(GlideRecords(1, 5), std::invalid_argument);
  EXPECT_THROW(GlideRecords(9, 8), std::invalid_argument);
  EXPECT_THROW(PathRecords(0, 1), std::invalid_argument);
  EXPECT_THROW(PathRecords(5, 4), std::invalid_argument);
}

// The sieve's table itself, against the rule written out plainly.
TEST(FieldSearch, SieveKeepsExactlyTheResiduesThatDoNotFall) {
  for (unsigned k : {1u, 6u, 12u}) {
    const detail::ConvergenceSieve sieve = detail::BuildConvergenceSieve(k, 3);
    std::vector<uint32_t> kept;
    uint64_t longest = 0;
    for (uint32_t r = 0; r < (uint32_t{1} << k); ++r) {
      if (!FallsWithin(r, k)) {
        kept.push_back(r);
        continue;
      }
      // Its glide, from the first N of its class past aSafe.
      const BigInt n = (BigInt(static_cast<uint64_t>(sieve.aSafe)) << k) + r;
      longest = std::max<uint64_t>(longest, Follow(n).glide);
    }
    EXPECT_EQ(std::vector<uint32_t>(sieve.survivors.begin(), sieve.survivors.end()), kept) << k;
    EXPECT_EQ(sieve.longestSkippedGlide, longest) << k;
    EXPECT_GE(sieve.aSafe, U128{1});
    for (size_t i = 0; i < kept.size(); ++i) {
      const detail::Ending e = detail::TSteps(kept[i], k);
      EXPECT_EQ(sieve.jump[i] >> 7, e.value);
      EXPECT_EQ(sieve.jump[i] & 63, e.odd);
    }
  }
  // Past 2^22 a table is the one 6 levels smaller lifted: the same table
  // and bounds as level by level, on one thread and on several.
  for (unsigned k : {23u, 25u}) {
    const detail::ConvergenceSieve levels = detail::BuildSieveByLevels(k, 4);
    for (unsigned threads : {1u, 5u}) {
      const detail::ConvergenceSieve composed = detail::BuildConvergenceSieve(k, threads);
      SCOPED_TRACE(testing::Message() << "sieve " << k << " threads " << threads);
      EXPECT_TRUE(std::equal(composed.survivors.begin(), composed.survivors.end(),
                             levels.survivors.begin(), levels.survivors.end()));
      EXPECT_TRUE(std::equal(composed.jump.begin(), composed.jump.end(), levels.jump.begin(),
                             levels.jump.end()));
      EXPECT_EQ(composed.aSafe, levels.aSafe);
      EXPECT_EQ(composed.longestSkippedGlide, levels.longestSkippedGlide);
      EXPECT_EQ(composed.dropSlope, levels.dropSlope);
      ASSERT_EQ(composed.runStarts.size(), (size_t{1} << (k - 12)) + 1);
      for (size_t j = 0; j + 1 < composed.runStarts.size(); j += 37) {
        const uint32_t at = composed.runStarts[j];
        EXPECT_TRUE(at == composed.survivors.size() || composed.survivors[at] >= (j << 12));
        EXPECT_TRUE(at == 0 || composed.survivors[at - 1] < (j << 12));
      }
    }
  }
  // Large enough to be built in segments on several threads, which must
  // join in order: against one thread, and the count the per-residue rule
  // gives.
  const detail::ConvergenceSieve one = detail::BuildSieveByLevels(22, 1);
  const detail::ConvergenceSieve many = detail::BuildSieveByLevels(22, 4);
  EXPECT_EQ(many.survivors, one.survivors);
  EXPECT_EQ(many.jump, one.jump);
  EXPECT_EQ(many.aSafe, one.aSafe);
  EXPECT_EQ(many.longestSkippedGlide, one.longestSkippedGlide);
  EXPECT_EQ(many.survivors.size(), 93222u);
  EXPECT_TRUE(std::is_sorted(many.survivors.begin(), many.survivors.end()));
  for (size_t i = 0; i < many.survivors.size(); i += 97) {
    EXPECT_FALSE(FallsWithin(many.survivors[i], 22)) << many.survivors[i];
  }
}

// A lift keeps the lifts of a survivor that the larger sieve keeps, and
// its bounds hold for every N it drops: the fall within k + L steps, the
// glide within longestSkippedGlide, and every value before the fall (and
// every 3v+1) within 2 (a'+2) dropSlope.
TEST(FieldSearch, SieveLiftKeepsExactlyTheLiftsThatDoNotFall) {
  for (const auto& [k, lift] : {std::pair{6u, 6u}, {8u, 1u}, {12u, 4u}, {12u, 6u}}) {
    SCOPED_TRACE(testing::Message() << "sieve " << k << " lift " << lift);
    const detail::ConvergenceSieve sieve = detail::BuildConvergenceSieve(k, 2);
    const detail::SieveLift l = detail::BuildSieveLift(sieve, lift, 3);
    ASSERT_EQ(l.masks.size(), sieve.survivors.size());
    EXPECT_EQ(l.aSafe, U128{1});
    const unsigned top = k + lift;
    uint64_t longest = 0;
    for (size_t i = 0; i < sieve.survivors.size(); ++i) {
      for (uint64_t j = 0; j < (uint64_t{1} << lift); ++j) {
        const uint64_t r = sieve.survivors[i] + (j << k);
        const bool stands = (l.masks[i] >> j & 1) != 0;
        ASSERT_EQ(stands, !FallsWithin(r, top)) << r;
        if (stands) continue;
        for (const uint64_t a : {uint64_t{1}, uint64_t{2}, uint64_t{1000003}}) {
          const FallWalk w = WalkToFall((U128{a} << top) + r);
          ASSERT_LE(w.glide, l.longestSkippedGlide) << r << " a " << a;
          ASSERT_LE(w.high, 2 * (U128{a} + 2) * l.dropSlope) << r << " a " << a;
          if (a == 1) longest = std::max(longest, w.glide);
        }
      }
    }
    EXPECT_EQ(longest, l.longestSkippedGlide);
  }
  detail::ConvergenceSieve past;
  past.bits = 29;
  EXPECT_THROW(detail::BuildSieveLift(past, 6), std::invalid_argument);
  past.bits = 4;
  EXPECT_THROW(detail::BuildSieveLift(past, 7), std::invalid_argument);
  EXPECT_THROW(detail::BuildSieveLift(past, 0), std::invalid_argument);
}

// Over millions of N, where the check runs its survivors in batches, it
// follows exactly the N no rule leaves out: every survivor of every run,
// with runs that start part way and end at a block's end, counted against
// the rules applied N by N, and the highest value against every N walked.
TEST(FieldSearch, BatchedRunsFollowEverySurvivor) {
  struct Case {
    uint64_t lo;
    uint64_t size;
  };
  // Near 2^56 walks that start below 2^64 pass it inside the rounds.
  const Case cases[] = {{(uint64_t{1} << 40) + 12345, uint64_t{1} << 22},
                        {(uint64_t{1} << 33) - 777, 3000000},
                        {(uint64_t{1} << 56) + 4321, uint64_t{1} << 21},
                        {UINT64_MAX - 2500000, 2500001}};
  for (const Case& c : cases) {
    const uint64_t hi = c.lo + (c.size - 1);
    U128 highest = 0;
    uint64_t highestAt = 0;
    for (uint64_t n = c.lo;; ++n) {
      const U128 high = WalkToFall(n).high;
      if (high > highest) {
        highest = high;
        highestAt = n;
      }
      if (n == hi) break;
    }
    for (const FieldShortcuts& s :
         {FieldShortcuts{12, true, true, 6}, FieldShortcuts{16, true, false},
          FieldShortcuts{16, true, true, 6}, FieldShortcuts{10, true, true, 4}}) {
      const unsigned top = s.sieveBits + s.liftBits;
      std::vector<bool> falls(size_t{1} << top);
      for (uint64_t r = 0; r < falls.size(); ++r) falls[r] = FallsWithin(r, top);
      std::vector<bool> fallsTable(size_t{1} << s.sieveBits);
      for (uint64_t r = 0; r < fallsTable.size(); ++r) fallsTable[r] = FallsWithin(r, s.sieveBits);
      uint64_t expected = 0;
      for (uint64_t n = c.lo;; ++n) {
        const bool covered = s.mod9 && ((n % 3 == 2 && (2 * U128{n} - 1) / 3 >= c.lo) ||
                                        (n % 9 == 4 && (8 * U128{n} - 5) / 9 >= c.lo));
        const bool dropped = fallsTable[n & ((uint64_t{1} << s.sieveBits) - 1)] ||
                             (s.liftBits != 0 && falls[n & ((uint64_t{1} << top) - 1)]);
        if (!covered && !dropped) ++expected;
        if (n == hi) break;
      }
      for (unsigned threads : {1u, 3u}) {
        SCOPED_TRACE(testing::Message()
                     << c.lo << " sieve " << s.sieveBits << " lift " << s.liftBits << " mod9 "
                     << s.mod9 << " threads " << threads);
        FieldOptions options;
        options.threads = threads;
        const VerifyResult v = detail::VerifyWith(c.lo, hi, options, s);
        EXPECT_EQ(v.followed, expected);
        EXPECT_EQ(v.highest, detail::ToBig(highest));
        EXPECT_EQ(v.highestAt, highestAt);
      }
    }
  }
}

// The check leaves out N the sieve drops only once a thread has met a
// value as high as any of theirs can be before they fall (2 (a+2)
// dropSlope), and jumps survivors over their first k steps only once it
// has met one as high as any of those steps can reach (2 (a+1) 3^k). Each
// range ends at an N, dropped or a survivor, whose highest value is the
// range's and lies where that shortcut would pass over it (for the
// survivor, a 3x+1 of its first k steps 4 times the value the jump lands
// on); the N before N's run of the scan (2^12 N) reach more than half the
// bound, so a bound half as high would lose it.
TEST(FieldSearch, SieveBoundsKeepAHighestValueTheShortcutsPassOver) {
  auto highest = [](const U128& n) { return WalkToFall(n).high; };
  struct Case {
    unsigned k;
    bool dropped;
    uint64_t lo;
    uint64_t n;
  };
  const Case cases[] = {
      {14, false, 1099549330688, 1099549335551},
      {16, false, 1099549666944, 1099549671423},
      {22, true, 1099527048496, 1099527053311},
      {24, true, 1099664813416, 1099664818175},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "sieve " << c.k << " " << c.lo << ".." << c.n);
    const detail::ConvergenceSieve& sieve = detail::GetConvergenceSieve(c.k, 2);
    const U128 a = c.n >> c.k;
    const uint64_t r = c.n & ((uint64_t{1} << c.k) - 1);
    ASSERT_EQ(FallsWithin(r, c.k), c.dropped);
    const U128 peak = highest(c.n);
    U128 bound = 0;
    if (c.dropped) {
      bound = 2 * (a + 2) * sieve.dropSlope;
    } else {
      U128 pow3 = 1;
      for (unsigned i = 0; i < c.k; ++i) pow3 *= 3;
      bound = 2 * (a + 1) * pow3;
      // Reached 2 steps before the jump lands, on the value's double.
      ASSERT_EQ(r, (uint64_t{1} << (c.k - 1)) - 1);
      ASSERT_EQ(peak, 2 * (pow3 / 3 * (2 * a + 1) - 1));
    }
    ASSERT_LE(peak, bound);
    const uint64_t run = c.n >> 12 << 12;
    U128 before = 0;
    for (uint64_t m = c.lo; m < c.n; ++m) {
      const U128 h = highest(m);
      ASSERT_LT(h, peak) << m;
      if (m < run && h > before) before = h;
    }
    ASSERT_GE(2 * before, bound);
    FieldOptions one;
    one.threads = 1;
    for (bool mod9 : {false, true}) {
      const VerifyResult v = detail::VerifyWith(c.lo, c.n, one, FieldShortcuts{c.k, true, mod9});
      EXPECT_EQ(v.highest, detail::ToBig(peak));
      EXPECT_EQ(v.highestAt, c.n);
    }
  }
}

// The stride table against the steps written out: from v = 2^K A + R, the
// lowest of the values T^i(v) (1 <= i <= K) for large A is at the i of
// minSlope, and is minSlope A + minRest there.
TEST(FieldSearch, StridesKnowTheirLowestPoint) {
  constexpr unsigned kK = detail::kWalkStrideBits;
  const std::vector<detail::WalkStride>& strides = detail::GetWalkStrides();
  ASSERT_EQ(strides.size(), size_t{1} << kK);
  const U128 a = (U128{1} << 60) + 12345;
  for (uint32_t r = 0; r < strides.size(); r += 7) {
    U128 v = (a << kK) + r;
    U128 lowest = v;
    for (unsigned i = 1; i <= kK; ++i) {
      v = (static_cast<uint64_t>(v) & 1) != 0 ? (3 * v + 1) / 2 : v / 2;
      if (v < lowest || i == 1) lowest = v;
    }
    const detail::WalkStride& s = strides[r];
    EXPECT_EQ(lowest, a * s.minSlope + s.minRest) << r;
    const unsigned c = s.end & 31;
    EXPECT_EQ(v, a * detail::kPow3[c] + (s.end >> 5)) << r;
  }
}

}  // namespace
}  // namespace hailstone::wide
