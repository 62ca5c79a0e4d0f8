/*
 * Checks that lengths count both the start and the final 1: 2^100 halves 100 times, giving 101.
 */
#include <gtest/gtest.h>

#include "hailstone/wide.h"

namespace hailstone::wide {
namespace {

TEST(WideCycleLength, KnownValues) {
  EXPECT_EQ(CycleLength64(0), 1u);
  EXPECT_EQ(CycleLength64(1), 1u);
  EXPECT_EQ(CycleLength64(22), 16u);
  EXPECT_EQ(CycleLength64(27), 112u);
  EXPECT_EQ(CycleLength(BigInt(1) << 100), 101u);
  EXPECT_EQ(CycleLength(BigInt(27)), 112u);
}

}  // namespace
}  // namespace hailstone::wide
