/*
 * Checks text-to-number parsing by running tables of accepted and rejected strings through the
 * parsers. The 32-bit pair share their tables: one reports success and writes through a reference,
 * the other returns the number, or 0 for rejected text. The 64-bit parser is stricter, refusing
 * the signs, leading spaces and hex prefixes that the 32-bit ones take.
 */
#include "hailstone/bound.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace hailstone {
namespace {

struct Valid {
  std::string_view text;
  int32_t value;
};

TEST(TryParseBound, AcceptsIntegers) {
  // Hex digits give a 32-bit pattern, and a minus then negates it: $FFFFFFFF is -1, so -$FFFFFFFF
  // is 1, while -$80000000 wraps back to INT32_MIN. Leading zeros don't count towards the size, so
  // $000000001 passes with nine digits.
  const Valid cases[] = {
      {"42", 42},
      {"   42", 42},
      {"+42", 42},
      {"-42", -42},
      {"  -42", -42},
      {"007", 7},
      {"-0", 0},
      {"0", 0},
      {"$10", 16},
      {"x10", 16},
      {"X10", 16},
      {"0x10", 16},
      {"0X10", 16},
      {"+$10", 16},
      {"$1f", 31},
      {"$1F", 31},
      {"-$10", -16},
      {"-x10", -16},
      {"-0x10", -16},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"00000000000000000000002147483647", 2147483647},
      {"$7FFFFFFF", 2147483647},
      {"$80000000", INT32_MIN},
      {"$FFFFFFFF", -1},
      {"-$FFFFFFFF", 1},
      {"-$80000000", INT32_MIN},
      {"$000000001", 1},
      {"$0000000000000000FFFFFFFF", -1},
  };
  for (const Valid& c : cases) {
    // No row expects 12345, so a parser that returns true without writing fails here.
    int32_t value = 12345;
    EXPECT_TRUE(TryParseBound(c.text, value)) << '"' << c.text << '"';
    EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    EXPECT_EQ(ParseBound(c.text), c.value) << '"' << c.text << '"';
  }
}

// Spaces may only lead, and a sign must come before the prefix. The split literal with the null
// keeps \0 and 2 from merging into one octal escape, and sv keeps the length past the null.
TEST(TryParseBound, RejectsEverythingElse) {
  using namespace std::string_view_literals;
  // A table laid out by hand.
  // clang-format off
  const std::string_view cases[] = {
      "",        "   ",     "42 ",        "- 42",        "--42",        "+-42",
      "1.5",     "1e3",     "1,000",      "12abc",       "10h",         "$",
      "x",       "0x",      "-",          "+",           "00x10",       "0$10",
      "$-10",    "$ 10",    "2147483648", "-2147483649", "$100000000",  "$123456789",
      "\t42",    "42\n",    "\n42",       "4 2",         "99999999999999999999999",
      "$G",      "0xx1",    "x$1",        "\xef\xbc\x94\xef\xbc\x92",  // full-width digits
      "4\0"sv "2"sv,        "\x80",
  };
  // clang-format on
  for (const std::string_view text : cases) {
    int32_t value = 12345;
    EXPECT_FALSE(TryParseBound(text, value)) << '"' << text << '"';
    EXPECT_EQ(value, 12345) << "an invalid text must leave the value alone";
    EXPECT_EQ(ParseBound(text), 0) << '"' << text << '"';
  }
}

TEST(TryParseBound, RoundTripsEveryBoundaryValue) {
  // 64-bit values, so the comparison involves no narrowing.
  for (int64_t v : {int64_t{INT32_MIN}, int64_t{INT32_MIN} + 1, int64_t{-1}, int64_t{0}, int64_t{1},
                    int64_t{INT32_MAX} - 1, int64_t{INT32_MAX}}) {
    EXPECT_EQ(ParseBound(std::to_string(v)), v);
  }
}

}  // namespace
}  // namespace hailstone

// The wide bounds, shard numbers and counts: plain decimal digits that fit
// 64 bits, nothing around them.
TEST(TryParseDecimal64, AcceptsDigitsThatFit) {
  const struct {
    std::string_view text;
    uint64_t value;
  } cases[] = {{"0", 0},
               {"7", 7},
               {"007", 7},
               {"18446744073709551615", UINT64_MAX},
               {"0018446744073709551615", UINT64_MAX}};
  for (const auto& c : cases) {
    // Starts at 1, which no row expects, so "0" must really be written.
    uint64_t value = 1;
    EXPECT_TRUE(hailstone::TryParseDecimal64(c.text, value)) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

// 18446744073709551616 is 2^64, which unchecked arithmetic would wrap to 0.
TEST(TryParseDecimal64, RejectsEverythingElseAndLeavesTheValue) {
  for (const std::string_view text :
       {"", " 1", "1 ", "+1", "-1", "1x", "0x10", "18446744073709551616", "99999999999999999999"}) {
    uint64_t value = 42;
    EXPECT_FALSE(hailstone::TryParseDecimal64(text, value)) << text;
    EXPECT_EQ(value, 42u) << text;
  }
}
