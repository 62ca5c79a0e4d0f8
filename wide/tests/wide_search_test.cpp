// Range and record searches over unsigned 64-bit N, with and without each
// skip rule, against following every N of the range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "hailstone/wide.h"
#include "search.h"

namespace hailstone::wide {
namespace {

// The rule step by step: 64-bit while that is plainly safe, multiprecision
// for the rest.
uint32_t StepByStep(uint64_t n) {
  uint64_t v = n;
  uint32_t count = 1;
  while (v > 1) {
    if (v > (uint64_t{1} << 62)) return count - 1 + static_cast<uint32_t>(CycleLength(BigInt(v)));
    v = v % 2 != 0 ? 3 * v + 1 : v / 2;
    ++count;
  }
  return count;
}

struct Expected {
  WideResult best;
  std::vector<Record> records;
};

Expected EveryN(uint64_t lo, uint64_t hi) {
  Expected e;
  for (uint64_t n = lo;; ++n) {
    const uint32_t length = StepByStep(n);
    if (length > e.best.largest) {
      e.best = {length, n};
      e.records.push_back({n, length});
    }
    if (n == hi) break;
  }
  return e;
}

struct Range {
  uint64_t lo;
  uint64_t hi;
};

constexpr uint64_t kBlock = uint64_t{1} << detail::kSieveBits;

// Ranges where the rules' edges lie: the smallest N, low ends that cut a
// witness off (8k+5 without 8k+4, 3q+2 without 2q+1, a sieve block entered
// part way), block and piece borders, and the top of 64 bits.
std::vector<Range> MakeRanges() {
  std::vector<Range> ranges = {
      {1, 1},
      {1, 2},
      {2, 2},
      {1, 3},
      {2, 5},
      {3, 3},
      {5, 5},
      {4, 5},
      {13, 13},
      {12, 21},
      {13, 40},
      {1, 100},
      {5, 16},
      {8, 9},
      {27, 27},
      {28, 54},
      {1, 5000},
      {kBlock - 3, kBlock + 70000},  // across a block, pieces of 2^16
      {kBlock + 13, 2 * kBlock + 40},
      // A block where every 3q+2 has its witness and every even N its
      // half, read from a list with no check N by N, holding a record
      // (1117065) and the longest.
      {kBlock / 2, kBlock + 70000},
      {3 * kBlock + 5, 3 * kBlock + 9},
      {(uint64_t{1} << 40) - 70000, (uint64_t{1} << 40) + 70000},
      {UINT64_MAX - 2000, UINT64_MAX},
      {UINT64_MAX, UINT64_MAX},
      {(uint64_t{1} << 63) - 500, (uint64_t{1} << 63) + 500},
      // Batches that cross the ends of the vector lanes' window.
      {detail::kVectorFrom - 3000, detail::kVectorFrom + 3000},
      {detail::kVectorEnd - 2000, detail::kVectorEnd + 2000},
  };
  std::mt19937_64 rng(0x71de);
  for (int i = 0; i < 60; ++i) {
    const unsigned bits = 3 + static_cast<unsigned>(rng() % 31);  // N up to 2^33
    const uint64_t lo = 1 + rng() % (uint64_t{1} << bits);
    const uint64_t width = rng() % (i % 10 == 0 ? 150000 : 3000);
    ranges.push_back({lo, lo + width});
  }
  for (int i = 0; i < 6; ++i) {
    const uint64_t lo = (uint64_t{1} << 40) + rng() % (uint64_t{1} << 60);
    ranges.push_back({lo, lo + rng() % 400});
  }
  return ranges;
}

TEST(WideSearch, MatchesEveryNWithEachRuleOnOrOff) {
  const std::vector<detail::Shortcuts> variants = {
      {},
      {false, false, false, false},
      {true, false, false, false},
      {false, true, false, false},
      {false, false, true, false},
      {false, false, false, true},
      {true, true, true, true, false},
  };
  for (const Range& r : MakeRanges()) {
    const Expected e = EveryN(r.lo, r.hi);
    for (unsigned threads : {1u, 3u}) {
      WideOptions options;
      options.threads = threads;
      for (const detail::Shortcuts& s : variants) {
        SCOPED_TRACE(testing::Message()
                     << r.lo << ".." << r.hi << " threads " << threads << " rules " << s.upperHalf
                     << s.mod3 << s.sieve << s.evenRecords << s.vectorLanes);
        const WideResult best = detail::WideSearchWith(r.lo, r.hi, options, s);
        EXPECT_EQ(best.largest, e.best.largest);
        EXPECT_EQ(best.at, e.best.at);
        EXPECT_EQ(detail::RecordsWith(r.lo, r.hi, options, s), e.records);
      }
    }
  }
}

// Parts of a records search lean on the N below them; cut where a witness
// lies below the cut (17 = 3*5+2 and 18 = 2*9 after 16, a sieve block
// entered part way) or at random, joined they are the whole search, with
// each rule on or off, and parts listing their own records alone join the
// same way.
TEST(WideSearch, RecordPartsJoinToTheWholeSearch) {
  const std::vector<detail::Shortcuts> variants = {
      {}, {false, false, false, false}, {true, true, false, true}, {true, false, true, false}};
  struct Cut {
    Range whole;
    std::vector<uint64_t> starts;  // of every part after the first
  };
  std::vector<Cut> cuts = {
      {{1, 30}, {16}},
      {{1, 100}, {17, 18, 19, 51}},
      {{5, 16}, {6, 8, 9, 10}},
      {{2, 5}, {3, 4, 5}},
      {{kBlock - 3, kBlock + 70000}, {kBlock - 1, kBlock, kBlock + 1, kBlock + 65536}},
      {{kBlock + 13, 2 * kBlock + 40}, {kBlock + 20, 2 * kBlock - 1, 2 * kBlock + 1}},
      {{kBlock / 2, kBlock + 70000}, {kBlock - 7, kBlock + 1, 1117065}},
      {{UINT64_MAX - 2000, UINT64_MAX}, {UINT64_MAX - 1000, UINT64_MAX}},
  };
  std::mt19937_64 rng(0x5ad);
  for (const Range& r : MakeRanges()) {
    Cut cut{r, {}};
    const unsigned parts = static_cast<unsigned>(rng() % 6);
    for (unsigned p = 0; p < parts; ++p) {
      const uint64_t at = r.lo + 1 + rng() % (r.hi - r.lo + 1);
      if (at > r.lo && at <= r.hi) cut.starts.push_back(at);  // lo + 1 wraps at 2^64 - 1
    }
    std::sort(cut.starts.begin(), cut.starts.end());
    cut.starts.erase(std::unique(cut.starts.begin(), cut.starts.end()), cut.starts.end());
    cuts.push_back(cut);
  }
  for (const Cut& cut : cuts) {
    const Range r = cut.whole;
    const Expected e = EveryN(r.lo, r.hi);
    std::vector<uint64_t> starts = {r.lo};
    starts.insert(starts.end(), cut.starts.begin(), cut.starts.end());
    for (const detail::Shortcuts& s : variants) {
      SCOPED_TRACE(testing::Message() << r.lo << ".." << r.hi << " in " << starts.size()
                                      << " rules " << s.mod3 << s.sieve << s.evenRecords);
      std::vector<std::vector<Record>> lists, alone;
      for (size_t p = 0; p < starts.size(); ++p) {
        const uint64_t from = starts[p];
        const uint64_t to = p + 1 < starts.size() ? starts[p + 1] - 1 : r.hi;
        WideOptions options;
        options.threads = 1 + p % 3;
        lists.push_back(detail::RecordsWith(from, to, options, s, r.lo));
        ASSERT_FALSE(lists.back().empty());
        EXPECT_EQ(lists.back().front().n, from);
        for (const Record& record : lists.back()) {
          EXPECT_EQ(record.length, StepByStep(record.n)) << record.n;
        }
        alone.push_back(p % 2 == 0 ? detail::RecordsWith(from, to, options, s) : lists.back());
      }
      EXPECT_EQ(JoinRecordParts(r.hi, lists), e.records);
      EXPECT_EQ(JoinRecordParts(r.hi, alone), e.records);
    }
  }
  EXPECT_EQ(RecordsOfPart(1, 16, 30),
            (std::vector<Record>{{16, 5}, {19, 21}, {25, 24}, {27, 112}}));
  EXPECT_THROW(RecordsOfPart(5, 4, 9), std::invalid_argument);
  EXPECT_THROW(RecordsOfPart(0, 4, 9), std::invalid_argument);
  EXPECT_THROW(RecordsOfPart(1, 10, 9), std::invalid_argument);
}

TEST(WideSearch, RejectsRangesOutsideItsDomain) {
  EXPECT_THROW(WideSearch(0, 5), std::invalid_argument);
  EXPECT_THROW(WideSearch(6, 5), std::invalid_argument);
  EXPECT_THROW(Records(0, 0), std::invalid_argument);
  EXPECT_THROW(Records(10, 9), std::invalid_argument);
}

TEST(WideSearch, ProgressEndsAtTheTotal) {
  for (uint64_t hi : {uint64_t{100}, uint64_t{3000000}}) {
    std::vector<std::pair<uint64_t, uint64_t>> calls;
    WideOptions options;
    options.threads = 4;
    options.progress = [&](uint64_t done, uint64_t total) { calls.emplace_back(done, total); };
    WideSearch(1, hi, options);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), std::make_pair(hi, hi));
    for (const auto& [done, total] : calls) EXPECT_LE(done, total);
    calls.clear();
    Records(1, hi, options);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), std::make_pair(hi, hi));
  }
}

// Each kind of vector lanes against the portable path, lane by lane: N
// that end at once, N whose values climb out of the window (past 2^53, and
// past 2^64, where the 128-bit path takes over), batches shorter than the
// lanes, and batch lengths that leave lanes idle at the end. A kind this
// processor cannot run is reported skipped by name.
class VectorLanes : public ::testing::TestWithParam<size_t> {
 protected:
  const detail::LaneKernel& Lanes() const { return detail::LaneKernels()[GetParam()]; }
};

TEST_P(VectorLanes, GiveEveryLengthFollowGives) {
  const detail::LaneKernel& lanes = Lanes();
  if (!detail::LanesRun(lanes)) GTEST_SKIP() << lanes.name << ": processor lacks " << lanes.needs;
  std::vector<uint64_t> ns = {detail::kVectorFrom, detail::kVectorFrom + 1, detail::kVectorEnd - 1,
                              8528817511, 12327829503, uint64_t{1410123943} * 4 + 3,
                              // 2^k - 1 climbs by 3/2 a step for k steps: out of the
                              // window from its top, and past 2^64.
                              (uint64_t{1} << 52) - 1, (uint64_t{1} << 45) - 1};
  std::mt19937_64 rng(0x1a7e5);
  while (ns.size() < 5000) {
    const unsigned bits = 22 + static_cast<unsigned>(rng() % 31);
    ns.push_back((uint64_t{1} << bits) + rng() % (uint64_t{1} << bits));
  }
  ns[4000] = 12327829503;  // a long climb among the last lanes
  std::shuffle(ns.begin() + 8, ns.end() - 1000, rng);
  // One N here must climb past 2^64, or the 128-bit hand-off goes untested.
  bool past64 = false;
  ForEachValue(BigInt(12327829503), [&](const BigInt& v) {
    past64 = past64 || v > BigInt(UINT64_MAX);
    return !past64;
  });
  ASSERT_TRUE(past64);
  for (size_t count :
       {size_t{0}, size_t{1}, size_t{7}, size_t{47}, size_t{48}, size_t{49}, size_t{63}, size_t{64},
        size_t{65}, size_t{97}, size_t{1001}, size_t{4096}, ns.size()}) {
    std::vector<uint32_t> lengths(count, 0);
    detail::FollowVectors(lanes, ns.data(), lengths.data(), count);
    for (size_t i = 0; i < count; ++i) {
      ASSERT_EQ(lengths[i], CycleLength64(ns[i])) << "N " << ns[i] << " of " << count;
    }
  }
  for (uint64_t outside : {detail::kVectorFrom - 1, detail::kVectorEnd}) {
    uint32_t length = 0;
    EXPECT_THROW(detail::FollowVectors(lanes, &outside, &length, 1), std::invalid_argument);
  }
}

std::vector<size_t> LaneRows() {
  std::vector<size_t> rows(detail::LaneKernels().size());
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = i;
  return rows;
}

// A build without vector lanes has no rows.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(VectorLanes);
INSTANTIATE_TEST_SUITE_P(EveryKind, VectorLanes, ::testing::ValuesIn(LaneRows()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return std::string(detail::LaneKernels()[info.param].name);
                         });

// The sieve's table itself: every dropped residue really ends its first k
// steps where its witness does, and the witness is the lowest such.
TEST(WideSearch, SieveWitnessesShareTheirEnding) {
  const detail::Sieve sieve = detail::BuildSieve(12);
  auto ending = [](uint64_t r) {
    uint64_t c = 0;
    for (int j = 0; j < 12; ++j) {
      if (r % 2 != 0) {
        r = (3 * r + 1) / 2;
        ++c;
      } else {
        r /= 2;
      }
    }
    return std::make_pair(r, c);
  };
  std::map<std::pair<uint64_t, uint64_t>, uint32_t> lowest;
  for (uint32_t r = 4096; r-- > 0;) lowest[ending(r)] = r;
  size_t kept = 0;
  for (uint32_t r = 0; r < 4096; ++r) {
    const uint32_t first = lowest[ending(r)];
    EXPECT_EQ(sieve.witness[r], first == r ? detail::Sieve::kNone : first) << r;
    if (first == r) ++kept;
  }
  EXPECT_EQ(kept, sieve.survivors.size());
}

}  // namespace
}  // namespace hailstone::wide
