// How a range is split into parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <vector>

#include "hailstone/search_command.h"
#include "hailstone/shard.h"
#include "shard_test_support.h"

namespace hailstone::shard {
namespace {

// parts[k] is the span expected of part k, so parts must hold count entries; the loop below
// indexes it unchecked.
struct PartCase {
  Span whole;
  uint64_t count;
  std::vector<Span> parts;
};

// Part k runs from first + floor(size * k / count) up to just before the start of part k + 1. For
// 1..10 in 3 the offsets are 0, 3, 6 and 10, which gives 1..3, 4..6 and 7..10.
TEST(Shard, PartsAreTheFloorSplit) {
  const PartCase cases[] = {
      {{1, 10}, 1, {{1, 10}}},
      {{1, 10}, 3, {{1, 3}, {4, 6}, {7, 10}}},
      {{5, 7}, 3, {{5, 5}, {6, 6}, {7, 7}}},
      {{kMax, kMax}, 1, {{kMax, kMax}}},
      {{kMax - 4, kMax}, 2, {{kMax - 4, kMax - 3}, {kMax - 2, kMax}}},
      // Size 2^64: the whole of unsigned 64 bits.
      {{0, kMax}, 2, {{0, (uint64_t{1} << 63) - 1}, {uint64_t{1} << 63, kMax}}},
      {{0, kMax},
       3,
       {{0, 6148914691236517204},
        {6148914691236517205, 12297829382473034409u},
        {12297829382473034410u, kMax}}},
      {{1, kMax}, 2, {{1, (uint64_t{1} << 63) - 1}, {uint64_t{1} << 63, kMax}}},
      // Past 64 bits, as a check's parts go: across 2^64, and all of 128 bits.
      {{kMax - 1, k2to64 + 1}, 2, {{kMax - 1, kMax}, {k2to64, k2to64 + 1}}},
      {{0, kTop}, 2, {{0, (U128{1} << 127) - 1}, {U128{1} << 127, kTop}}},
      {{1, kTop}, 3, {{1, kTop / 3}, {kTop / 3 + 1, kTop / 3 * 2}, {kTop / 3 * 2 + 1, kTop}}},
  };
  for (const PartCase& c : cases) {
    for (uint64_t k = 0; k < c.count; ++k) {
      EXPECT_EQ(PartOf(c.whole, k, c.count), c.parts[k])
          << Text(c.whole.first) << ".." << Text(c.whole.last) << " part " << k << "/" << c.count;
    }
  }
}

TEST(Shard, PartsTileAnyRangeInNearEqualPieces) {
  std::mt19937_64 random(11);
  std::vector<Span> ranges = {{0, kMax}, {1, kMax}, {kMax - 63, kMax}, {1, 64},
                              {0, kTop}, {1, kTop}, {kTop - 63, kTop}, {kMax - 5, U128{kMax} + 5}};
  for (int k = 0; k < 200; ++k) {
    // Ends of up to 64 bits, and of up to 128.
    const auto end = [&] {
      const U128 n = k % 2 == 0 ? U128{random()} : U128{random()} << 64 | random();
      // The shift stays below the width of the number and spreads the ends over many magnitudes,
      // not just the largest ones.
      return n >> (random() % (k % 2 == 0 ? 64 : 128));
    };
    const U128 a = end(), b = end();
    ranges.push_back({std::min(a, b), std::max(a, b)});
  }
  for (const Span& whole : ranges) {
    // Compares count - 1 with size - 1, because the size of 0..kTop is 2^128 and would wrap to 0
    // in U128.
    for (uint64_t count = 1; count <= 64 && count - 1 <= SizeMinusOne(whole); ++count) {
      U128 next = whole.first, smallest = kTop, largest = 0;
      for (uint64_t k = 0; k < count; ++k) {
        const Span piece = PartOf(whole, k, count);
        // Starting exactly where the last piece ended rules out both gaps and overlaps.
        ASSERT_TRUE(piece.first == next)
            << Text(whole.first) << ".." << Text(whole.last) << " " << k << "/" << count;
        ASSERT_TRUE(piece.first <= piece.last);
        smallest = std::min(smallest, SizeMinusOne(piece));
        largest = std::max(largest, SizeMinusOne(piece));
        next = piece.last + 1;  // wraps to 0 after the very last N
      }
      // For a range that ends at kTop both sides wrap to 0, so the comparison still holds.
      EXPECT_TRUE(next == whole.last + 1) << Text(whole.first) << ".." << Text(whole.last);
      EXPECT_TRUE(largest - smallest <= 1) << Text(whole.first) << ".." << Text(whole.last);
    }
  }
}

TEST(Shard, MorePartsThanNumbersIsRefused) {
  EXPECT_THROW(PartOf({1, 3}, 0, 4), std::invalid_argument);
  // Part numbers count from 0, so k = count is already out of range. Three parts of three numbers,
  // as in the last PartOf call below, is the most that is allowed: k = 2 gives 3..3.
  EXPECT_THROW(PartOf({1, 3}, 3, 3), std::invalid_argument);
  EXPECT_THROW(PartOf({5, 4}, 0, 1), std::invalid_argument);
  EXPECT_EQ(PartOf({1, 3}, 2, 3), (Span{3, 3}));
  // A search that cannot be one: glides start at N=2.
  EXPECT_THROW(SearchShard(Kind::kGlide, {1, 100}, 0, 2), std::invalid_argument);
}

}  // namespace
}  // namespace hailstone::shard
