/*
 * Turns a typed bound into a 32-bit number in two stages: the text is split into sign, base and
 * remaining digits, then the digits are checked and converted. The split rejects nothing, so stray
 * characters, trailing spaces included, reach the conversion and fail there. Failure leaves the
 * caller's value untouched, and the outermost function maps it to 0.
 */
#include "hailstone/bound.h"

namespace hailstone {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

BoundSpelling SplitBound(std::string_view text) {
  BoundSpelling spelling;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;

  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    spelling.negative = text[i] == '-';
    ++i;
  }

  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    spelling.hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    spelling.hex = true;
    i += 2;
  }
  spelling.digits = text.substr(i);
  return spelling;
}

bool TryParseBound(std::string_view text, int32_t& value) {
  const auto [negative, hex, digits] = SplitBound(text);
  if (digits.empty()) return false;

  if (hex) {
    uint32_t pattern = 0;
    int significant = 0;
    for (char c : digits) {
      const int d = HexDigit(c);
      if (d < 0) return false;
      // Counts from the first nonzero digit, so leading zeros are free: $0000000001 passes, while
      // $100000000 has nine and fails.
      if (significant > 0 || d != 0) ++significant;
      if (significant > 8) return false;
      pattern = (pattern << 4) | static_cast<uint32_t>(d);
    }
    // The digits are a 32-bit pattern; a minus negates it modulo 2^32.
    if (negative) pattern = 0u - pattern;
    value = static_cast<int32_t>(pattern);
    return true;
  }

  // Two's complement holds one more negative: 2147483648 fails, -2147483648 passes.
  constexpr uint64_t kLimit = uint64_t{1} << 31;  // magnitude of -2147483648
  uint64_t magnitude = 0;
  if (!TryParseDecimalIn(digits, 0, negative ? kLimit : kLimit - 1, magnitude)) return false;
  const int64_t signedValue =
      negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  value = static_cast<int32_t>(signedValue);
  return true;
}

int32_t ParseBound(std::string_view text) {
  int32_t value = 0;
  return TryParseBound(text, value) ? value : 0;
}

}  // namespace hailstone
