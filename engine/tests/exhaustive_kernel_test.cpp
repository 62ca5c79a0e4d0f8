// Every kernel against the plain scan over all 4294967296 N, block by block.
// Minutes of work on every core, so it is built only with
// -DHAILSTONE_EXHAUSTIVE_TESTS=ON.
#include <gtest/gtest.h>

#include <cstdint>

#include "hailstone/cycle.h"

namespace hailstone {
namespace {

TEST(ExhaustiveKernels, EveryBlockOfTheDomainMatchesThePlainScan) {
  constexpr int64_t kBlock = int64_t{1} << 24;
  RangeResult whole;
  for (int64_t lo = INT32_MIN; lo <= INT32_MAX; lo += kBlock) {
    const auto first = static_cast<int32_t>(lo);
    const auto last = static_cast<int32_t>(lo + kBlock - 1);
    SearchOptions options;
    options.kernel = Kernel::kPlain;
    const RangeResult expected = SearchRange(first, last, options);
    for (Kernel kernel : SupportedKernels()) {
      options.kernel = kernel;
      ASSERT_EQ(SearchRange(first, last, options), expected)
          << KernelName(kernel) << " " << first << ".." << last;
    }
    if (expected.largest > whole.largest) whole = expected;
  }
  EXPECT_EQ(whole, (RangeResult{1009, 1674652263}));
  EXPECT_EQ(SearchRange(INT32_MIN, INT32_MAX), whole);
}

}  // namespace
}  // namespace hailstone
