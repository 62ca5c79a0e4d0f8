// Each vector narrow round against the stride rule written out, walk by
// walk: the rounds' own tests through the check see little of a walk
// compared with the wrong N, as a batch's N lie close together.
#include <gtest/gtest.h>

#include <iostream>
#include <random>
#include <vector>

#include "batch_rounds.h"
#include "field_test_support.h"

namespace hailstone::wide {
namespace {

using namespace fieldtest;

struct Walk {
  uint64_t n, v, steps;
  uint32_t at;
  bool operator==(const Walk&) const = default;
};

struct Outcome {
  std::vector<Walk> kept, slow, widened;
  std::vector<U128> widenedV;
};

// One stride for each walk, as WalkBelowFast<true, false> decides it.
Outcome Expected(const std::vector<Walk>& walks, uint64_t q, uint64_t limit) {
  constexpr unsigned kK = detail::kWalkStrideBits;
  const detail::WalkStride* strides = detail::GetWalkStrides().data();
  Outcome o;
  for (const Walk& w : walks) {
    const detail::WalkStride s = strides[w.v & ((uint64_t{1} << kK) - 1)];
    const unsigned c = s.end & 31;
    const uint64_t a = w.v >> kK;
    const uint64_t steps = w.steps + kK + c;
    const U128 low = U128{a} * s.minSlope;
    const bool plain = a < q && steps <= limit;
    const bool up = low >= w.n;
    const bool fell = low + s.minRest < w.n;
    const U128 after = U128{a} * detail::kPow3[c] + (s.end >> 5);
    if (!plain || !(up || fell)) {
      o.slow.push_back(w);
    } else if (up && (after >> 64) == 0) {
      o.kept.push_back({w.n, static_cast<uint64_t>(after), steps, w.at});
    } else if (up) {
      o.widened.push_back({w.n, 0, steps, w.at});
      o.widenedV.push_back(after);
    }
  }
  return o;
}

// Random walks with N of all sizes below their values (so that no two
// walks' N are alike), values up to 2^64 - 1 (some pass it in the stride),
// steps about the limit, and a about the quiet bound; more than a vector's
// multiple of them.
TEST(NarrowRound, EachVectorRowTakesTheStrideRuleWalkByWalk) {
  std::mt19937_64 rng(0x5eed);
  std::vector<Walk> walks;
  for (uint32_t j = 0; j < 1003; ++j) {
    uint64_t v = rng() >> (rng() % 40);
    // Every eighth with all 14 steps odd (3^14 a): near 2^64 it passes it.
    if (j % 8 == 3) v = (rng() >> (1 + rng() % 8)) | ((uint64_t{1} << 14) - 1);
    const uint64_t n = std::max<uint64_t>(2, v >> (rng() % 12) ^ (rng() & 0xfff));
    walks.push_back({n, v, 20 + rng() % 200, j});
  }
  const uint64_t limit = 180;
  const uint64_t q = uint64_t{3} << 47;
  const Outcome e = Expected(walks, q, limit);
  ASSERT_FALSE(e.kept.empty() || e.slow.empty() || e.widened.empty());
  bool ran = false;
  for (const detail::NarrowRoundRow& row : detail::NarrowRounds()) {
    if (row.round == nullptr) continue;
    if (!detail::NarrowRoundRuns(row)) {
      std::cout << "narrow round " << row.name << " not run: this processor lacks " << row.needs
                << "\n";
      continue;
    }
    SCOPED_TRACE(row.name);
    ran = true;
    const size_t m = walks.size();
    detail::NarrowWalks in(m), next(m);
    std::vector<uint64_t> n(m);
    for (size_t j = 0; j < m; ++j) {
      in.v[j] = walks[j].v;
      in.steps[j] = walks[j].steps;
      in.at[j] = walks[j].at;
      in.start[j] = walks[j].n;
      n[j] = walks[j].n;
    }
    std::vector<detail::BatchWalk> wide(m), slow(m);
    const detail::RoundEnd end =
        row.round({in.v.data(), in.steps.data(), in.at.data(), in.start.data(), m, next.v.data(),
                   next.steps.data(), next.at.data(), next.start.data(), wide.data(), slow.data(),
                   detail::GetWalkStrides().data(), q, limit});
    Outcome got;
    for (size_t j = 0; j < end.kept; ++j) {
      got.kept.push_back({next.start[j], next.v[j], next.steps[j], next.at[j]});
      EXPECT_EQ(next.start[j], n[next.at[j]]) << j;
    }
    for (size_t j = 0; j < end.slow; ++j) {
      const detail::BatchWalk& w = slow[j];
      got.slow.push_back({n[w.at], static_cast<uint64_t>(w.v), w.steps, w.at});
    }
    for (size_t j = 0; j < end.widened; ++j) {
      got.widened.push_back({n[wide[j].at], 0, wide[j].steps, wide[j].at});
      got.widenedV.push_back(wide[j].v);
    }
    EXPECT_TRUE(got.kept == e.kept);
    EXPECT_TRUE(got.slow == e.slow);
    EXPECT_TRUE(got.widened == e.widened);
    EXPECT_TRUE(got.widenedV == e.widenedV);
  }
  if (!ran) GTEST_SKIP() << "no vector narrow round runs here";
}

}  // namespace
}  // namespace hailstone::wide
