#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "hailstone/cycle.h"
#include "kernel_support.h"

namespace hailstone {
namespace {

// The ordered scan, written out again here so the engine's own scanners are
// checked against something they do not share.
RangeResult Reference(int32_t first, int32_t second) {
  const int64_t lo = std::min(first, second);
  const int64_t hi = std::max(first, second);
  RangeResult best;
  for (int64_t n = lo; n <= hi; ++n) {
    const int64_t length = CycleLength(static_cast<int32_t>(n));
    if (length > best.largest) best = {static_cast<int32_t>(length), static_cast<int32_t>(n)};
  }
  return best;
}

struct Case {
  int32_t first;
  int32_t second;
  int32_t largest;
  int32_t at;
};

const Case kKnownRanges[] = {
    {1, 10, 20, 9},
    {1, 100, 119, 97},
    {100, 1, 119, 97},
    {100, 200, 125, 171},
    {201, 210, 89, 206},
    {900, 1000, 174, 937},
    {12, 13, 10, 12},
    {13, 12, 10, 12},
    {0, 0, 1, 0},
    {1, 1, 1, 1},
    {-5, 5, 8, 3},
    {-10, -1, 1, -10},
    {1, 1000000, 525, 837799},
    {1000000, 1, 525, 837799},
    {2147483640, 2147483647, 451, 2147483644},
    {2147483647, 2147483640, 451, 2147483644},
    {2147483647, 2147483647, 451, 2147483647},
    {INT32_MIN, INT32_MIN, 1, INT32_MIN},
    {INT32_MIN, INT32_MIN + 100000, 1, INT32_MIN},
    // The winners climb past 2^31 and 2^32 on their way down.
    {113380, 113389, 248, 113383},
    {159480, 159490, 184, 159484},
};

TEST(MaxCycleInRange, KnownRanges) {
  for (const Case& c : kKnownRanges) {
    int32_t largest = -77;  // whatever the caller's variables held
    int32_t at = 99;
    MaxCycleInRange(c.first, c.second, largest, at);
    EXPECT_EQ(largest, c.largest) << c.first << ".." << c.second;
    EXPECT_EQ(at, c.at) << c.first << ".." << c.second;
  }
}

using Config = std::tuple<Kernel, unsigned>;

class RangeSearch : public ::testing::TestWithParam<Config> {
 protected:
  void SetUp() override { HAILSTONE_SKIP_IF_UNSUPPORTED(std::get<0>(GetParam())); }

  RangeResult Search(int32_t first, int32_t second) const {
    SearchOptions options;
    options.kernel = std::get<0>(GetParam());
    options.threads = std::get<1>(GetParam());
    return SearchRange(first, second, options);
  }
};

TEST_P(RangeSearch, KnownRanges) {
  for (const Case& c : kKnownRanges) {
    EXPECT_EQ(Search(c.first, c.second), (RangeResult{c.largest, c.at}))
        << c.first << ".." << c.second;
  }
}

struct Expected {
  int32_t first;
  int32_t second;
  RangeResult result;
};

// Random ranges with the ordered scan's answers, worked out once for every
// kernel and thread count. Widths sit around the sizes of the pieces a
// range is split into (2^14 to 2^16) and of the kernels' lane groups, so
// starts and ends fall on either side of a border.
const std::vector<Expected>& RandomRanges() {
  static const std::vector<Expected> ranges = [] {
    std::vector<Expected> made;
    std::mt19937_64 rng(20261222);
    constexpr int64_t kSmall = int64_t{1} << 14;
    constexpr int64_t kLarge = int64_t{1} << 16;
    const int64_t widths[] = {
        1,          2,      3,          7,          23,     100,        1000,
        kSmall - 1, kSmall, kSmall + 1, kLarge - 1, kLarge, kLarge + 1, 3 * kLarge + 5};
    for (int64_t width : widths) {
      for (int round = 0; round < 5; ++round) {
        int64_t lo = 0;
        switch (round) {
          case 0:  // small positive N, where the long trajectories are dense
            lo = static_cast<int64_t>(rng() % 2000000);
            break;
          case 1:  // anywhere in 32 bits, negative included
            lo = INT32_MIN + static_cast<int64_t>(rng() % (uint64_t{1} << 32));
            break;
          case 2:  // ending exactly at the largest 32-bit value
            lo = int64_t{INT32_MAX} - width + 1;
            break;
          case 3:  // across zero, so the first positive N lands inside a piece
            lo = -static_cast<int64_t>(rng() % static_cast<uint64_t>(width));
            break;
          case 4:  // high N, whose trajectories climb the furthest
            lo = int64_t{1} << 30 | static_cast<int64_t>(rng() % (uint64_t{1} << 30));
            break;
        }
        lo = std::min(lo, int64_t{INT32_MAX} - width + 1);
        const auto first = static_cast<int32_t>(lo);
        const auto second = static_cast<int32_t>(lo + width - 1);
        made.push_back({first, second, Reference(first, second)});
      }
    }
    return made;
  }();
  return ranges;
}

TEST_P(RangeSearch, MatchesOrderedScanOnRandomRanges) {
  for (const Expected& e : RandomRanges()) {
    EXPECT_EQ(Search(e.first, e.second), e.result) << e.first << ".." << e.second;
    EXPECT_EQ(Search(e.second, e.first), e.result) << e.second << ".." << e.first;
  }
}

TEST_P(RangeSearch, ResultAcrossZeroStartsAtLowestBound) {
  // Every N up to 1 has length 1, so the first N of the range wins until the
  // positive side beats it.
  EXPECT_EQ(Search(-300000, 1), (RangeResult{1, -300000}));
  EXPECT_EQ(Search(-300000, 300000), Reference(1, 300000));
}

std::string ConfigName(const ::testing::TestParamInfo<Config>& info) {
  return std::string(KernelName(std::get<0>(info.param))) + "_" +
         std::to_string(std::get<1>(info.param)) + "threads";
}

TEST(SupportedKernels, ListsEachKernelOnceWithItsOwnName) {
  const std::vector<Kernel> all = AllKernels();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.front(), Kernel::kPlain);
  std::vector<std::string> names;
  for (Kernel kernel : all) {
    EXPECT_NE(kernel, Kernel::kAuto);
    names.push_back(KernelName(kernel));
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
  for (Kernel kernel : SupportedKernels()) {
    EXPECT_NE(std::find(all.begin(), all.end(), kernel), all.end()) << KernelName(kernel);
  }
}

// A kernel this processor cannot run, asked for by name, must still give
// the right answer, from the kernel chosen in its place.
TEST(SupportedKernels, AnUnsupportedKernelFallsBackToTheAutomaticChoice) {
  for (Kernel kernel : AllKernels()) {
    if (testing_support::Runs(kernel)) continue;
    SearchOptions options;
    options.kernel = kernel;
    EXPECT_EQ(SearchRange(1, 1000000, options), (RangeResult{525, 837799})) << KernelName(kernel);
  }
}

INSTANTIATE_TEST_SUITE_P(
    AllKernels, RangeSearch,
    ::testing::Combine(::testing::ValuesIn(testing_support::KernelsUnderTest()),
                       ::testing::Values(1u, 2u, 3u, 8u)),
    ConfigName);

TEST(SearchRange, ReportsProgressUpToTheWholeRange) {
  std::vector<uint64_t> seen;
  SearchOptions options;
  options.threads = 4;
  options.progress = [&](uint64_t done, uint64_t total) {
    EXPECT_EQ(total, 1000000u);
    EXPECT_LE(done, total);
    seen.push_back(done);
  };
  EXPECT_EQ(SearchRange(1, 1000000, options), (RangeResult{525, 837799}));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 1000000u);
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i - 1], seen[i]);
}

TEST(RangeSize, CountsBothEnds) {
  EXPECT_EQ(RangeSize(5, 5), 1u);
  EXPECT_EQ(RangeSize(10, 1), 10u);
  EXPECT_EQ(RangeSize(INT32_MIN, INT32_MAX), uint64_t{1} << 32);
}

}  // namespace
}  // namespace hailstone
