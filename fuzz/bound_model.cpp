#include "bound_model.h"

#include <string>

namespace hailstone::fuzz {
namespace {

constexpr std::string_view kDecimalDigits = "0123456789";
constexpr std::string_view kHexDigits = "0123456789abcdefABCDEF";

int DigitValue(char c) {
  if (c >= 'a') return c - 'a' + 10;
  if (c >= 'A') return c - 'A' + 10;
  return c - '0';
}

}  // namespace

std::optional<int32_t> ModelParseBound(std::string_view text) {
  // Step by step: spaces, one sign, a marker, then nothing but digits.
  std::string_view rest = text;
  while (rest.starts_with(' ')) rest.remove_prefix(1);

  bool negative = false;
  if (rest.starts_with('-') || rest.starts_with('+')) {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }

  int base = 10;
  for (std::string_view marker : {"0x", "0X", "$", "x", "X"}) {
    if (rest.starts_with(marker)) {
      base = 16;
      rest.remove_prefix(marker.size());
      break;
    }
  }

  const std::string_view allowed = base == 16 ? kHexDigits : kDecimalDigits;
  if (rest.empty()) return std::nullopt;
  for (char c : rest) {
    if (allowed.find(c) == std::string_view::npos) return std::nullopt;
  }

  // Leading zeros are free in both bases; after them, count what is left.
  while (rest.size() > 1 && rest.front() == '0') rest.remove_prefix(1);
  const size_t maxDigits = base == 16 ? 8 : 10;
  if (rest.size() > maxDigits) return std::nullopt;

  // At most ten decimal or eight hex digits: this fits 64 bits easily.
  int64_t magnitude = 0;
  for (char c : rest) magnitude = magnitude * base + DigitValue(c);

  if (base == 16) {
    // A 32-bit pattern read as signed; "-" negates it modulo 2^32.
    constexpr int64_t kTwoTo32 = int64_t{1} << 32;
    int64_t pattern = negative ? (kTwoTo32 - magnitude) % kTwoTo32 : magnitude;
    if (pattern >= kTwoTo32 / 2) pattern -= kTwoTo32;
    return static_cast<int32_t>(pattern);
  }

  const int64_t value = negative ? -magnitude : magnitude;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

}  // namespace hailstone::fuzz
