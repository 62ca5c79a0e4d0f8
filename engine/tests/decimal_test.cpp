/*
 * Checks that TryParseDecimalIn judges the number and not its spelling, with both limits
 * inclusive, and that a failed call leaves its output alone.
 */
#include "hailstone/decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace {

// A range limits the value, not the digits: 00004 is 4.
TEST(TryParseDecimalIn, TakesTheValueWithinItsRangeWhateverItsLength) {
  const struct {
    std::string_view text;
    bool ok;
    uint64_t value;
  } cases[] = {
      {"1", true, 1},       {"4", true, 4},
      {"0004", true, 4},    {"00004", true, 4},
      {"1024", true, 1024}, {"0001024", true, 1024},
      {"0", false, 0},      {"1025", false, 0},
      {"000", false, 0},    {"18446744073709551616", false, 0},
      {"+4", false, 0},     {" 4", false, 0},
      {"4 ", false, 0},     {"-4", false, 0},
      {"", false, 0},       {"0x4", false, 0},
  };
  for (const auto& c : cases) {
    uint64_t value = 42;
    EXPECT_EQ(hailstone::TryParseDecimalIn(c.text, 1, 1024, value), c.ok) << c.text;
    // 42 lies within the range but is no case's value, so finding it again shows that the failed
    // call wrote nothing.
    EXPECT_EQ(value, c.ok ? c.value : 42u) << c.text;
  }
  // The widest upper limit: a check written as value < limit + 1 would wrap to 0 and reject
  // everything.
  uint64_t top = 0;
  EXPECT_TRUE(hailstone::TryParseDecimalIn("18446744073709551615", 1, UINT64_MAX, top));
  EXPECT_EQ(top, UINT64_MAX);
}

}  // namespace
