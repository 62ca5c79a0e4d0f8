// The convergence sieve's table and its lift, against the rule written out
// plainly.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "field_test_support.h"

namespace hailstone::wide {
namespace {

using namespace fieldtest;

// The sieve's table itself, against the rule written out plainly.
TEST(ConvergenceSieve, SieveKeepsExactlyTheResiduesThatDoNotFall) {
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
TEST(ConvergenceSieve, SieveLiftKeepsExactlyTheLiftsThatDoNotFall) {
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

}  // namespace
}  // namespace hailstone::wide
