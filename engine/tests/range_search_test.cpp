// The range search on every kernel and thread count: known answers, random
// ranges of every size class against the scan in order, the kernel lists,
// progress.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "hailstone/cycle.h"
#include "kernel_grid.h"
#include "kernels.h"

namespace hailstone {
namespace {

using testing_support::KernelGrid;
using testing_support::ScanInOrder;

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

TEST_P(KernelGrid, KnownRanges) {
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

// Random widths around the sizes of the pieces a range is split into (2^14
// to 2^16) and of the kernels' lane groups, so starts and ends fall on
// either side of a border.
std::vector<Expected> SizedRanges() {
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
      made.push_back({first, second, ScanInOrder(first, second)});
    }
  }
  return made;
}

constexpr int64_t kChunk = int64_t{1} << 16;
constexpr int64_t kMin = INT32_MIN;
constexpr int64_t kMax = INT32_MAX;

// Where a range of a given width goes.
enum class Place { kAnywhere, kSmallPositive, kEndsAtMax, kAcrossZero, kOnChunkBorder };

// Ranges of every size class, placed where a border or a bound falls.
std::vector<Expected> ShapedRanges() {
  std::mt19937_64 rng(0x3a7e1);
  auto pick = [&](int64_t lo, int64_t hi) {
    return lo + static_cast<int64_t>(rng() % static_cast<uint64_t>(hi - lo + 1));
  };
  auto start = [&](Place place, int64_t width) -> int64_t {
    switch (place) {
      case Place::kAnywhere:
        return pick(kMin, kMax - width + 1);
      case Place::kSmallPositive:
        return pick(1, 3000000);
      case Place::kEndsAtMax:
        return kMax - width + 1;
      case Place::kAcrossZero:
        return -pick(1, width - 1);
      case Place::kOnChunkBorder:  // one either side of a multiple of the chunk size
        return pick(1, 20000) * kChunk + pick(-1, 1);
    }
    return 0;
  };

  std::vector<std::pair<Place, int64_t>> shapes;
  // Single values and the widths around a few lanes of SIMD work.
  for (int k = 0; k < 12; ++k) shapes.push_back({Place::kAnywhere, 1});
  for (int k = 0; k < 4; ++k) shapes.push_back({Place::kSmallPositive, 1});
  shapes.push_back({Place::kEndsAtMax, 1});
  for (int64_t width : {2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65}) {
    shapes.push_back({width % 2 ? Place::kSmallPositive : Place::kAnywhere, width});
  }
  for (int64_t width : {3, 17, 64}) {
    shapes.push_back({Place::kEndsAtMax, width});
    shapes.push_back({Place::kAcrossZero, width});
  }
  // Around the chunk size, and around the other powers of two an engine
  // might split by.
  shapes.push_back({Place::kSmallPositive, kChunk - 1});
  shapes.push_back({Place::kOnChunkBorder, kChunk});
  shapes.push_back({Place::kAnywhere, kChunk + 1});
  shapes.push_back({Place::kEndsAtMax, kChunk + 1});
  shapes.push_back({Place::kEndsAtMax, kChunk - 1});
  shapes.push_back({Place::kAcrossZero, 2 * kChunk + 1});
  shapes.push_back({Place::kOnChunkBorder, 3 * kChunk});
  shapes.push_back({Place::kAnywhere, (int64_t{1} << 12) + 1});
  shapes.push_back({Place::kEndsAtMax, (int64_t{1} << 14) - 1});
  shapes.push_back({Place::kSmallPositive, (int64_t{1} << 18) + 3});

  std::vector<Expected> ranges;
  for (const auto& [place, width] : shapes) {
    const int64_t lo = start(place, width);
    const int64_t hi = lo + width - 1;
    ranges.push_back({static_cast<int32_t>(lo), static_cast<int32_t>(hi), ScanInOrder(lo, hi)});
  }
  return ranges;
}

// Random ranges with the ordered scan's answers, worked out once for every
// kernel and thread count.
const std::vector<Expected>& RandomRanges() {
  static const std::vector<Expected> ranges = [] {
    std::vector<Expected> made = SizedRanges();
    const std::vector<Expected> shaped = ShapedRanges();
    made.insert(made.end(), shaped.begin(), shaped.end());
    return made;
  }();
  return ranges;
}

TEST_P(KernelGrid, MatchesOrderedScanOnRandomRanges) {
  for (const Expected& e : RandomRanges()) {
    EXPECT_EQ(Search(e.first, e.second), e.result)
        << e.first << ".." << e.second << " (" << RangeSize(e.first, e.second) << " N)";
    EXPECT_EQ(Search(e.second, e.first), e.result) << e.second << ".." << e.first;
  }
}

TEST_P(KernelGrid, ResultAcrossZeroStartsAtLowestBound) {
  // Every N up to 1 has length 1, so the first N of the range wins until the
  // positive side beats it.
  EXPECT_EQ(Search(-300000, 1), (RangeResult{1, -300000}));
  EXPECT_EQ(Search(-300000, 300000), ScanInOrder(1, 300000));
}

TEST(SupportedKernels, NoChoiceGivesAKernelTheProcessorLacks) {
  // The automatic choice is a row it may take that this processor runs,
  // and a kernel asked for by name that the processor cannot run falls
  // back to it.
  const detail::ChunkScanner automatic = detail::SelectScanner(Kernel::kAuto);
  bool found = false;
  for (const detail::KernelRow& row : detail::KernelTable()) {
    if (row.scan == automatic) found = row.automatic && detail::Runs(row);
    if (!detail::Runs(row)) {
      EXPECT_NE(detail::SelectScanner(row.kernel), row.scan) << row.name;
    }
  }
  EXPECT_TRUE(found);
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
