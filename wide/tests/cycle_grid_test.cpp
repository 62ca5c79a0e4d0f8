// The grid of cycle lengths against each N's own length, counted one by one.
#include "hailstone/cycle_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <numeric>
#include <random>
#include <stdexcept>
#include <vector>

#include "hailstone/wide.h"

namespace hailstone::wide {
namespace {

// The grid as it must be: every N's length from CycleLength64, placed by
// the column bounds the grid itself reports (which are checked to tile).
void ExpectGridOfEveryN(uint64_t lo, uint64_t hi, uint32_t columns, unsigned threads) {
  SCOPED_TRACE(testing::Message() << lo << ".." << hi << " in " << columns << " columns on "
                                  << threads << " threads");
  GridOptions options;
  options.threads = threads;
  const CycleGrid grid = CycleLengthGrid(lo, hi, columns, options);
  ASSERT_EQ(grid.columns, columns);
  ASSERT_EQ(grid.counts.size(), size_t{grid.columns} * grid.rows);
  std::vector<uint64_t> expected(grid.counts.size());
  uint32_t longest = 0;
  uint64_t next = lo;
  for (uint32_t c = 0; c < columns; ++c) {
    ASSERT_EQ(grid.ColumnFrom(c), next) << "column " << c;
    ASSERT_LE(grid.ColumnFrom(c), grid.ColumnTo(c)) << "column " << c;
    for (uint64_t n = grid.ColumnFrom(c);; ++n) {
      ASSERT_EQ(grid.ColumnOf(n), c) << "N " << n;
      const uint32_t length = CycleLength64(n);
      longest = std::max(longest, length);
      ASSERT_LE(length, grid.rows) << "N " << n;
      ++expected[size_t{c} * grid.rows + length - 1];
      if (n == grid.ColumnTo(c)) break;
    }
    next = grid.ColumnTo(c) + 1;
  }
  EXPECT_EQ(grid.ColumnTo(columns - 1), hi);
  EXPECT_EQ(grid.rows, longest);
  EXPECT_EQ(grid.counts, expected);
}

TEST(CycleGrid, EqualsEveryNsOwnLength) {
  constexpr uint64_t k32 = uint64_t{1} << 32;
  struct Case {
    uint64_t lo, hi;
    uint32_t columns;
  };
  const Case cases[] = {
      {1, 1, 1},
      {1, 10000, 7},
      {1, 100, 100},                                                // one N a column
      {(1 << 22) - 5000, (1 << 22) + 5000, 13},                     // the small table's end
      {k32 - 300000, k32 + 300000, 1000},                           // past 32 bits, many pieces
      {(uint64_t{1} << 53) - 3000, (uint64_t{1} << 53) + 3000, 5},  // the lanes' end
      {UINT64_MAX - 40000, UINT64_MAX, 64},                         // the top of 64 bits
  };
  for (const Case& c : cases) {
    for (unsigned threads : {1u, 5u}) ExpectGridOfEveryN(c.lo, c.hi, c.columns, threads);
  }
}

TEST(CycleGrid, EqualsEveryNsOwnLengthOnRandomRanges) {
  std::mt19937_64 random(26);
  for (int i = 0; i < 12; ++i) {
    // Starts spread over every bit width, sizes up to a few pieces.
    const unsigned bits = 1 + static_cast<unsigned>(random() % 63);
    const uint64_t lo = 1 + (random() >> (64 - bits));
    const uint64_t size = 1 + random() % 200000;
    const uint64_t hi = lo > UINT64_MAX - size ? UINT64_MAX : lo + size - 1;
    const auto columns = static_cast<uint32_t>(1 + random() % std::min<uint64_t>(hi - lo + 1, 500));
    ExpectGridOfEveryN(lo, hi, columns, 0);
  }
}

TEST(CycleGrid, CountsAddUpToTheRange) {
  const CycleGrid grid = CycleLengthGrid(1, 3000000, 1000);
  uint64_t sum = 0;
  for (uint64_t count : grid.counts) sum += count;
  EXPECT_EQ(sum, 3000000u);
  EXPECT_EQ(grid.rows, WideSearch(1, 3000000).largest);
}

TEST(CycleGrid, RefusesBadShapes) {
  EXPECT_THROW(CycleLengthGrid(0, 10, 1), std::invalid_argument);
  EXPECT_THROW(CycleLengthGrid(10, 9, 1), std::invalid_argument);
  EXPECT_THROW(CycleLengthGrid(1, 10, 0), std::invalid_argument);
  EXPECT_THROW(CycleLengthGrid(1, 10, 11), std::invalid_argument);
  EXPECT_THROW(CycleLengthGrid(1, 1000000, kMostGridColumns + 1), std::invalid_argument);
}

TEST(CycleGrid, CancelledGridThrowsAndLeavesNothingBehind) {
  std::atomic<bool> cancel{true};
  GridOptions options;
  options.cancel = &cancel;
  EXPECT_THROW(CycleLengthGrid(1, 100000000, 100, options), GridCancelled);
  // Stopped part way, with pieces half counted on every thread.
  cancel = false;
  options.progress = [&](uint64_t done, uint64_t total) {
    if (done > total / 4) cancel = true;
  };
  EXPECT_THROW(CycleLengthGrid(1, 100000000, 100, options), GridCancelled);
  const CycleGrid grid = CycleLengthGrid(1, 3000000, 10);
  EXPECT_EQ(std::accumulate(grid.counts.begin(), grid.counts.end(), uint64_t{0}), 3000000u);
}

}  // namespace
}  // namespace hailstone::wide
