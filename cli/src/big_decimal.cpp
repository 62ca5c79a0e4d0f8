// g++ 12 sees an overlapping copy in the multiprecision library's string
// conversion once it is inlined here; there is none (a known false alarm).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

#include "big_decimal.h"

#include <algorithm>
#include <string>

namespace hailstone::cli {

// Leading zeros are dropped here: the multiprecision reader would take
// "017" for octal.
bool ParseBigInt(std::string_view text, wide::BigInt& value) {
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  const size_t start = std::min(text.find_first_not_of('0'), text.size() - 1);
  value = wide::BigInt(std::string(text.substr(start)));
  if (negative) value = -value;
  return true;
}

std::string DecimalText(const wide::BigInt& value) { return value.str(); }

}  // namespace hailstone::cli
