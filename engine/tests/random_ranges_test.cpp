// Random ranges of every size class on every kernel and several thread
// counts, each checked against a scan written out here from the rule alone.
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

int64_t StepByStep(int32_t n) {
  int64_t v = n;
  int64_t count = 1;
  while (v > 1) {
    v = v % 2 != 0 ? 3 * v + 1 : v / 2;
    ++count;
  }
  return count;
}

RangeResult ScanInOrder(int64_t lo, int64_t hi) {
  RangeResult best;
  for (int64_t n = lo; n <= hi; ++n) {
    const int64_t length = StepByStep(static_cast<int32_t>(n));
    if (length > best.largest) best = {static_cast<int32_t>(length), static_cast<int32_t>(n)};
  }
  return best;
}

struct Range {
  int32_t first;
  int32_t second;
  RangeResult expected;
};

constexpr int64_t kChunk = int64_t{1} << 16;
constexpr int64_t kMin = INT32_MIN;
constexpr int64_t kMax = INT32_MAX;

// Where a range of a given width goes.
enum class Place { kAnywhere, kSmallPositive, kEndsAtMax, kAcrossZero, kOnChunkBorder };

std::vector<Range> MakeRanges() {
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

  std::vector<Range> ranges;
  for (const auto& [place, width] : shapes) {
    const int64_t lo = start(place, width);
    const int64_t hi = lo + width - 1;
    const RangeResult expected = ScanInOrder(lo, hi);
    // Every other range comes with its bounds the other way round.
    const bool swap = ranges.size() % 2 == 1;
    ranges.push_back(
        {static_cast<int32_t>(swap ? hi : lo), static_cast<int32_t>(swap ? lo : hi), expected});
  }
  return ranges;
}

const std::vector<Range>& Ranges() {
  static const std::vector<Range> ranges = MakeRanges();
  return ranges;
}

using Config = std::tuple<Kernel, unsigned>;

class RandomRanges : public ::testing::TestWithParam<Config> {};

TEST_P(RandomRanges, MatchTheScanInOrder) {
  HAILSTONE_SKIP_IF_UNSUPPORTED(std::get<0>(GetParam()));
  SearchOptions options;
  options.kernel = std::get<0>(GetParam());
  options.threads = std::get<1>(GetParam());
  for (const Range& r : Ranges()) {
    EXPECT_EQ(SearchRange(r.first, r.second, options), r.expected)
        << r.first << ".." << r.second << " (" << RangeSize(r.first, r.second) << " N)";
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryKernel, RandomRanges,
    ::testing::Combine(::testing::ValuesIn(testing_support::KernelsUnderTest()),
                       ::testing::Values(1u, 2u, 7u)),
    [](const ::testing::TestParamInfo<Config>& info) {
      return std::string(KernelName(std::get<0>(info.param))) + "_" +
             std::to_string(std::get<1>(info.param)) + "threads";
    });

}  // namespace
}  // namespace hailstone
