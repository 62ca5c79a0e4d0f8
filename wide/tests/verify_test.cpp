// The convergence check: following every N with each shortcut on and off,
// in parts, past 2^64, at low step limits, over millions of N in batches,
// and at the edges of the sieve's bounds on the values it passes over.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <random>
#include <utility>
#include <vector>

#include "batch_rounds.h"
#include "field_test_support.h"

namespace hailstone::wide {
namespace {

using namespace fieldtest;

TEST(Verify, MatchesEveryNWithEachShortcutOnOrOff) {
  ForEachRound([] {
    ForEachRangeAndShortcut([](const Range& r, const Expected& e, const FieldOptions& options,
                               const FieldShortcuts& s) {
      const VerifyResult v = detail::VerifyWith(r.lo, r.hi, options, s);
      EXPECT_EQ(v.highest, e.highest);
      EXPECT_EQ(v.highestAt, e.highestAt);
      EXPECT_TRUE(v.candidates.empty());
      if (r.hi - r.lo < 6000) {
        EXPECT_EQ(v.followed, FollowedCount(r.lo, r.hi, s.sieveBits, s.mod9, s.liftBits));
      }
    });
  });
}

// Parts of a check count witnesses from the whole range's low end, cut
// where a witness lies below the cut (5 = 3*1+2 after 4, 13 = 9*1+4 after
// 12, a sieve block entered part way) or at random: their followed counts
// add up to the whole check's, the highest of theirs is its highest, and
// the N each names reaches that part's highest before it falls.
TEST(Verify, CheckPartsAddUpToTheWholeCheck) {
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

// A check's figures past 2^64 and up to 2^128 - 1, where values pass 2^128.
TEST(Verify, CheckPast64BitsMatchesEveryN) {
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
    ForEachRound([&] {
      for (const FieldShortcuts& s : kVariants) {
        SCOPED_TRACE(testing::Message() << lo << " sieve " << s.sieveBits << " jump " << s.jump);
        const VerifyResult v =
            detail::VerifyWith(detail::FromBig(lo), detail::FromBig(hi), FieldOptions{}, s);
        EXPECT_EQ(v.highest, highest);
        EXPECT_EQ(v.highestAt, highestAt);
        EXPECT_EQ(v.followed, FollowedCount(lo, hi, s.sieveBits, s.mod9, s.liftBits));
      }
    });
    EXPECT_EQ(Verify(lo, hi).highest, highest);
  }
}

// With the limit lowered, every N still at or above itself after the limit
// is named and counted, against a walk of every N with no shortcut: also
// an N whose smaller witness lies in the range but has not fallen either
// (1055 = 3*351+2 behind 703), and at limits too short for the sieve. A
// check cut in parts names the same N, each part those its own witnesses
// leave open too.
TEST(Verify, StepLimitNamesEveryNThatDidNotFall) {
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
    ForEachRound([&] {
      for (const FieldShortcuts& s :
           {FieldShortcuts{16, true, true}, FieldShortcuts{16, true, true, 6}}) {
        const VerifyResult v = detail::VerifyWith(lo, hi, far, s);
        EXPECT_EQ(v.candidates, every.candidates) << "2^" << at << " lift " << s.liftBits;
        EXPECT_EQ(v.candidateCount, every.candidateCount) << "2^" << at << " lift " << s.liftBits;
      }
    });
  }
}

// Progress counts every N of the range, 1 too (which no search follows),
// and ends once at the range's size.
TEST(Verify, ProgressEndsAtTheRangesSize) {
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

TEST(Verify, RejectsRangesOutsideItsDomain) {
  const BigInt top = (BigInt(1) << 128) - 1;
  EXPECT_THROW(Verify(0, 5), std::invalid_argument);
  EXPECT_THROW(Verify(6, 5), std::invalid_argument);
  EXPECT_THROW(Verify(1, top + 1), std::invalid_argument);
  EXPECT_NO_THROW(Verify(top, top));
}

// Over millions of N, where the check runs its survivors in batches, it
// follows exactly the N no rule leaves out: every survivor of every run,
// with runs that start part way and end at a block's end, counted against
// the rules applied N by N, and the highest value against every N walked.
TEST(Verify, BatchedRunsFollowEverySurvivor) {
  struct Case {
    U128 lo;
    uint64_t size;
  };
  // Near 2^56 walks that start below 2^64 pass it inside the rounds; past
  // 2^64 every walk is a wide one.
  const Case cases[] = {{(uint64_t{1} << 40) + 12345, uint64_t{1} << 22},
                        {(uint64_t{1} << 33) - 777, 3000000},
                        {(uint64_t{1} << 56) + 4321, uint64_t{1} << 21},
                        {UINT64_MAX - 2500000, 2500001},
                        {(U128{1} << 66) + 4321, uint64_t{1} << 21}};
  for (const Case& c : cases) {
    const U128 hi = c.lo + (c.size - 1);
    U128 highest = 0;
    U128 highestAt = 0;
    for (U128 n = c.lo;; ++n) {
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
      for (U128 n = c.lo;; ++n) {
        const auto low = static_cast<uint64_t>(n);
        const bool covered = s.mod9 && ((n % 3 == 2 && (2 * U128{n} - 1) / 3 >= c.lo) ||
                                        (n % 9 == 4 && (8 * U128{n} - 5) / 9 >= c.lo));
        const bool dropped = fallsTable[low & ((uint64_t{1} << s.sieveBits) - 1)] ||
                             (s.liftBits != 0 && falls[low & ((uint64_t{1} << top) - 1)]);
        if (!covered && !dropped) ++expected;
        if (n == hi) break;
      }
      for (unsigned threads : {1u, 3u}) {
        SCOPED_TRACE(testing::Message()
                     << detail::ToBig(c.lo) << " sieve " << s.sieveBits << " lift " << s.liftBits
                     << " mod9 " << s.mod9 << " threads " << threads);
        FieldOptions options;
        options.threads = threads;
        ForEachRound([&] {
          const VerifyResult v = detail::VerifyWith(c.lo, hi, options, s);
          EXPECT_EQ(v.followed, expected);
          EXPECT_EQ(v.highest, detail::ToBig(highest));
          EXPECT_EQ(v.highestAt, detail::ToBig(highestAt));
        });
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
TEST(Verify, SieveBoundsKeepAHighestValueTheShortcutsPassOver) {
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

}  // namespace
}  // namespace hailstone::wide
