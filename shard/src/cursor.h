// Reads a shard line left to right. Each step takes exactly the text it
// expects from the front or fails, and a failed step refuses the line, so
// a line is only read in the one form the writer gives it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "hailstone/bound.h"
#include "hailstone/shard.h"

namespace hailstone::shard {

class Cursor {
 public:
  explicit Cursor(std::string_view text) : rest_(text) {}

  bool Take(std::string_view text) {
    if (!rest_.starts_with(text)) return false;
    rest_.remove_prefix(text.size());
    return true;
  }

  // The text up to the next space or the end.
  std::string_view Word() {
    const std::string_view word = rest_.substr(0, rest_.find(' '));
    rest_.remove_prefix(word.size());
    return word;
  }

  // Decimal as the writer gives it: no sign, no leading zero, below 2^64.
  bool Number(uint64_t& value) {
    size_t digits = 0;
    while (digits < rest_.size() && rest_[digits] >= '0' && rest_[digits] <= '9') ++digits;
    if (digits == 0 || (digits > 1 && rest_[0] == '0') ||
        !TryParseDecimal64(rest_.substr(0, digits), value)) {
      return false;
    }
    rest_.remove_prefix(digits);
    return true;
  }

  // The same below 2^128.
  bool Number(U128& value) {
    std::string_view digits;
    if (!Digits(digits) || digits.size() > 39) return false;
    static const wide::BigInt kTop = (wide::BigInt(1) << 128) - 1;
    const wide::BigInt read{std::string(digits)};
    if (read > kTop) return false;
    value = ToU128(read);
    return true;
  }

  bool Number(wide::BigInt& value) {
    std::string_view digits;
    if (!Digits(digits)) return false;
    value = wide::BigInt(std::string(digits));
    return true;
  }

  // Decimal of any size: no sign, no leading zero.
  bool Digits(std::string_view& digits) {
    size_t count = 0;
    while (count < rest_.size() && rest_[count] >= '0' && rest_[count] <= '9') ++count;
    if (count == 0 || (count > 1 && rest_[0] == '0')) return false;
    digits = rest_.substr(0, count);
    rest_.remove_prefix(count);
    return true;
  }

  bool Length(uint32_t& value) {
    uint64_t wide = 0;
    if (!Number(wide) || wide > UINT32_MAX) return false;
    value = static_cast<uint32_t>(wide);
    return true;
  }

  // "F..T".
  bool Range(Span& span) { return Number(span.first) && Take("..") && Number(span.last); }

  bool AtEnd() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

}  // namespace hailstone::shard
