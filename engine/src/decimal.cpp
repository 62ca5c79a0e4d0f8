#include "hailstone/decimal.h"

#include <charconv>

namespace hailstone {

bool TryParseDecimal64(std::string_view text, uint64_t& value) {
  // from_chars takes no sign or space for an unsigned value; the text must
  // be used up to its last byte.
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  uint64_t result = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, result, 10);
  if (error != std::errc() || stop != end) return false;
  value = result;
  return true;
}

bool TryParseDecimalIn(std::string_view text, uint64_t least, uint64_t most, uint64_t& value) {
  uint64_t result = 0;
  if (!TryParseDecimal64(text, result) || result < least || result > most) return false;
  value = result;
  return true;
}

}  // namespace hailstone
