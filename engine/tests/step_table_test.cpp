// The step table checked entry by entry against the steps it stands for,
// and every kernel on the N where a stride begins, ends or changes kind.
#include "step_table.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "hailstone/cycle.h"
#include "kernel_grid.h"

namespace hailstone {
namespace {

using detail::kDirectLimit;
using detail::kResidueBase;
using detail::kStrideBits;

struct Walk {
  uint64_t v;
  uint32_t steps;   // steps of the rule: two for each odd T-step
  uint64_t lowest;  // lowest value before the last step
};

// s T-steps taken one at a time.
Walk TSteps(uint64_t v, int s) {
  Walk walk{v, 0, v};
  for (int i = 0; i < s; ++i) {
    if (i > 0) walk.lowest = std::min(walk.lowest, walk.v);
    if (walk.v & 1) {
      walk.v = (3 * walk.v + 1) / 2;
      walk.steps += 2;
    } else {
      walk.v /= 2;
      walk.steps += 1;
    }
  }
  return walk;
}

Walk OneStride(uint64_t v) {
  uint32_t steps = 0;
  detail::Stride(detail::StepTable(), v, steps);
  return {v, steps, 0};
}

TEST(StepTable, DirectEntriesStrideAsFarAsTheirSizeIsSafe) {
  EXPECT_EQ(OneStride(1).v, 1u);
  EXPECT_EQ(OneStride(1).steps, 0u);
  for (uint64_t v = 2; v <= kDirectLimit; ++v) {
    const int s = std::min(kStrideBits, static_cast<int>(std::bit_width(v - 1)));
    const Walk want = TSteps(v, s);
    const Walk got = OneStride(v);
    ASSERT_EQ(got.v, want.v) << "v=" << v;
    ASSERT_EQ(got.steps, want.steps) << "v=" << v;
    // Nothing at or below 1 is stepped over inside the stride.
    ASSERT_GT(want.lowest, 1u) << "v=" << v;
  }
}

TEST(StepTable, ResidueEntriesActOnEveryHighPart) {
  std::mt19937_64 rng(14);
  for (uint64_t r = 0; r < kDirectLimit; ++r) {
    // High parts from the smallest above the direct entries to 2^54, as
    // high as K steps of any residue stay within 64 bits for.
    constexpr int kTop = 54 - kStrideBits;
    for (uint64_t a : {uint64_t{1}, uint64_t{2}, uint64_t{3} << 20, rng() >> (64 - kTop),
                       (uint64_t{1} << kTop) - 1}) {
      const uint64_t v = (a << kStrideBits) + r;
      if (v <= kDirectLimit) continue;
      const Walk want = TSteps(v, kStrideBits);
      const Walk got = OneStride(v);
      ASSERT_EQ(got.v, want.v) << "v=" << v;
      ASSERT_EQ(got.steps, want.steps) << "v=" << v;
    }
  }
}

struct Window {
  int64_t lo;
  int64_t hi;
  RangeResult expected;
};

// Windows wide enough to fill every kernel's lanes, around each power of
// two (where a stride changes size and table entries change kind), around
// the values that climb highest (where narrower arithmetic would wrap), at
// the top of the domain and across zero.
const std::vector<Window>& Windows() {
  static const std::vector<Window> windows = [] {
    std::vector<Window> made;
    auto add = [&](int64_t lo, int64_t hi) {
      lo = std::max<int64_t>(lo, INT32_MIN);
      hi = std::min<int64_t>(hi, INT32_MAX);
      made.push_back({lo, hi, testing_support::ScanInOrder(lo, hi)});
    };
    constexpr int64_t kHalf = 160;
    for (int j = 1; j <= 31; ++j) add((int64_t{1} << j) - kHalf, (int64_t{1} << j) + kHalf);
    for (int64_t k = 1; k <= 4; ++k)
      add(k * kDirectLimit + 1 - kHalf, k * kDirectLimit + 1 + kHalf);
    // N whose trajectories climb higher than any smaller N's.
    for (int64_t n :
         {27, 703, 77671, 113383, 159487, 1212415, 6631675, 80049391, 319804831, 1410123943}) {
      add(n, n + 2 * kHalf);
      add(n - 2 * kHalf, n);
    }
    add(INT32_MAX - 2 * kHalf, INT32_MAX);
    add(-kHalf, kHalf);
    return made;
  }();
  return windows;
}

using testing_support::KernelGrid;

TEST_P(KernelGrid, StrideEdgesMatchTheScanInOrder) {
  const SearchOptions options = Options();
  for (const Window& w : Windows()) {
    const auto lo = static_cast<int32_t>(w.lo);
    const auto hi = static_cast<int32_t>(w.hi);
    EXPECT_EQ(SearchRange(lo, hi, options), w.expected) << lo << ".." << hi;
    // Each N alone too: a kernel that got one wrong might still find the
    // window's largest.
    for (int64_t n : {w.lo, (w.lo + w.hi) / 2, w.hi}) {
      const auto at = static_cast<int32_t>(n);
      EXPECT_EQ(SearchRange(at, at, options),
                (RangeResult{static_cast<int32_t>(testing_support::StepByStep(at)), at}))
          << "N=" << n;
    }
  }
  // The highest climber wins its window, so its own length is checked in
  // the lanes as well.
  const RangeResult peak = SearchRange(1410123943, 1410123943 + 320, options);
  EXPECT_EQ(peak, (RangeResult{771, 1410123943}));
}

}  // namespace
}  // namespace hailstone
