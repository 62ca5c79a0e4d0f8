#include <gtest/gtest.h>

#include <cstdint>

#include "hailstone/cycle.h"

namespace hailstone {
namespace {

struct Case {
  int32_t n;
  int64_t length;
};

TEST(CycleLength, KnownValues) {
  // A table laid out by hand.
  // clang-format off
  const Case cases[] = {
      {1, 1},      {0, 1},       {-1, 1},        {INT32_MIN, 1},
      {2, 2},      {3, 8},       {22, 16},       {27, 112},
      {97, 119},   {837799, 525}, {2147483647, 451},
      // Trajectories that leave 32 bits: 113383 climbs past 2^31, 159487
      // past 2^32, and 1410123943 to 7125885122794452160, the highest of any
      // 32-bit N. Narrower arithmetic gets all three wrong.
      {113383, 248}, {159487, 184}, {1410123943, 771},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(CycleLength(c.n), c.length) << "N=" << c.n;
  }
}

}  // namespace
}  // namespace hailstone
