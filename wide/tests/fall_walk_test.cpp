// The fall walk's stride table against the steps written out.
#include <gtest/gtest.h>

#include "field_test_support.h"

namespace hailstone::wide {
namespace {

using namespace fieldtest;

// The stride table against the steps written out: from v = 2^K A + R, the
// lowest of the values T^i(v) (1 <= i <= K) for large A is at the i of
// minSlope, and is minSlope A + minRest there.
TEST(FallWalk, StridesKnowTheirLowestPoint) {
  constexpr unsigned kK = detail::kWalkStrideBits;
  const std::vector<detail::WalkStride>& strides = detail::GetWalkStrides();
  ASSERT_EQ(strides.size(), size_t{1} << kK);
  const U128 a = (U128{1} << 60) + 12345;
  for (uint32_t r = 0; r < strides.size(); r += 7) {
    U128 v = (a << kK) + r;
    U128 lowest = v;
    for (unsigned i = 1; i <= kK; ++i) {
      v = (static_cast<uint64_t>(v) & 1) != 0 ? (3 * v + 1) / 2 : v / 2;
      if (v < lowest || i == 1) lowest = v;
    }
    const detail::WalkStride& s = strides[r];
    // Not printed: on 32-bit targets U128 is Boost's, and GCC warns
    // wrongly about the printing inlined into this small file.
    EXPECT_TRUE(lowest == a * s.minSlope + s.minRest) << r;
    const unsigned c = s.end & 31;
    EXPECT_TRUE(v == a * detail::kPow3[c] + (s.end >> 5)) << r;
  }
}

}  // namespace
}  // namespace hailstone::wide
