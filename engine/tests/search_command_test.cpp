/*
 * Feeds pairs of bounds, as a user would type them, to SearchCommand and compares the entire line
 * it returns, so number reading, search and wording are checked together. FormatResultLine is then
 * called alone with ready numbers. The rows are independent and share no state.
 */
#include "hailstone/search_command.h"

#include <gtest/gtest.h>

#include <string_view>

namespace hailstone {
namespace {

// low and high hold raw text, not numbers, so a row can also cover spelling that has to be read or
// refused.
struct Case {
  std::string_view low;
  std::string_view high;
  std::string_view line;
};

TEST(SearchCommand, ResultLines) {
  // Text that cannot be read counts as 0: the empty string, "abc", "10 " with its trailing blank,
  // and 2147483648, one past the largest int32_t. A leading blank is accepted. Hexadecimal after
  // $, x or 0x fills 32 bits, so $FFFFFFFF is -1. The line repeats the bounds in the order given,
  // and on a tie the lowest N wins: 12 and 13 both have length 10, and 12 is named.
  const Case cases[] = {
      {"1", "100", "Between 1 and 100 the max cycle length is 119 for N=97"},
      {"100", "1", "Between 100 and 1 the max cycle length is 119 for N=97"},
      {"", "", "Between 0 and 0 the max cycle length is 1 for N=0"},
      {"1", "10", "Between 1 and 10 the max cycle length is 20 for N=9"},
      {"100", "200", "Between 100 and 200 the max cycle length is 125 for N=171"},
      {"201", "210", "Between 201 and 210 the max cycle length is 89 for N=206"},
      {"900", "1000", "Between 900 and 1000 the max cycle length is 174 for N=937"},
      {"22", "22", "Between 22 and 22 the max cycle length is 16 for N=22"},
      {"13", "12", "Between 13 and 12 the max cycle length is 10 for N=12"},
      {"-5", "1", "Between -5 and 1 the max cycle length is 1 for N=-5"},
      {"-3", "3", "Between -3 and 3 the max cycle length is 8 for N=3"},
      {"$1", "0x64", "Between 1 and 100 the max cycle length is 119 for N=97"},
      {"x1F", "$1f", "Between 31 and 31 the max cycle length is 107 for N=31"},
      {" 10", " 1", "Between 10 and 1 the max cycle length is 20 for N=9"},
      {"10 ", "1", "Between 0 and 1 the max cycle length is 1 for N=0"},
      {"abc", "27", "Between 0 and 27 the max cycle length is 112 for N=27"},
      {"2147483648", "5", "Between 0 and 5 the max cycle length is 8 for N=3"},
      {"-2147483648", "-2147483648",
       "Between -2147483648 and -2147483648 the max cycle length is 1 for N=-2147483648"},
      {"2147483647", "2147483647",
       "Between 2147483647 and 2147483647 the max cycle length is 451 for N=2147483647"},
      {"$FFFFFFFF", "1", "Between -1 and 1 the max cycle length is 1 for N=-1"},
      {"1", "1000000", "Between 1 and 1000000 the max cycle length is 525 for N=837799"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SearchCommand(c.low, c.high), c.line) << '"' << c.low << "\" \"" << c.high << '"';
  }
}

TEST(FormatResultLine, WritesPlainSignedDecimals) {
  // The length and N are printed as passed in, with no search behind them: 1 is not the true
  // maximum for this range.
  EXPECT_EQ(FormatResultLine(INT32_MIN, INT32_MAX, 1, INT32_MIN),
            "Between -2147483648 and 2147483647 the max cycle length is 1 for N=-2147483648");
  EXPECT_EQ(FormatResultLine(0, -7, 1, -7), "Between 0 and -7 the max cycle length is 1 for N=-7");
}

}  // namespace
}  // namespace hailstone
