// g++ 12 sees an overlapping copy in the multiprecision library's string
// conversion once it is inlined here; there is none (a known false alarm).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

#include "big_decimal.h"

#include <cstdint>

#include "hailstone/decimal.h"

namespace hailstone::cli {

bool ParseBigInt(std::string_view text, wide::BigInt& value) {
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  if (text.empty()) return false;
  // Through the same decimal reader as every other number, 19 digits at a
  // time (they always fit 64 bits); the multiprecision library's own reader
  // would take "017" for octal.
  constexpr size_t kChunk = 19;
  wide::BigInt result = 0;
  for (size_t at = 0; at < text.size(); at += kChunk) {
    const std::string_view digits = text.substr(at, kChunk);
    uint64_t chunk = 0;
    if (!TryParseDecimal64(digits, chunk)) return false;
    uint64_t scale = 1;
    for (size_t k = 0; k < digits.size(); ++k) scale *= 10;
    result = result * scale + chunk;
  }
  value = negative ? wide::BigInt(-result) : result;
  return true;
}

std::string DecimalText(const wide::BigInt& value) { return value.str(); }

}  // namespace hailstone::cli
