// Small helpers on 128-bit values: their halves and widths, exact
// conversion from multiprecision, and the powers of 3 the walks multiply by.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "trajectory.h"

namespace hailstone::wide::detail {

inline U128 FromBig(const BigInt& v) {
  const BigInt mask = (BigInt(1) << 64) - 1;
  return (U128{static_cast<uint64_t>((v >> 64) & mask)} << 64) |
         U128{static_cast<uint64_t>(v & mask)};
}

inline uint64_t Low64(const U128& v) { return static_cast<uint64_t>(v); }
inline uint64_t High64(const U128& v) { return static_cast<uint64_t>(v >> 64); }
inline unsigned TrailingZeros(const U128& v) {
  const uint64_t low = Low64(v);
  return low != 0 ? static_cast<unsigned>(std::countr_zero(low))
                  : 64 + static_cast<unsigned>(std::countr_zero(High64(v)));
}
inline unsigned BitWidth(const U128& v) {
  const uint64_t high = High64(v);
  return high != 0 ? 64 + static_cast<unsigned>(std::bit_width(high))
                   : static_cast<unsigned>(std::bit_width(Low64(v)));
}

// Largest v with 3v + 1 < 2^128.
inline const U128 kMaxTripled = (~U128{0} - 1) / 3;

// 3^0 .. 3^34: every odd count a stride, a sieve of up to 2^32 or a lifted
// one of up to 2^34 can have.
inline constexpr size_t kPow3Count = 35;
inline constexpr std::array<uint64_t, kPow3Count> kPow3 = [] {
  std::array<uint64_t, kPow3Count> p{};
  p[0] = 1;
  for (size_t c = 1; c < p.size(); ++c) p[c] = 3 * p[c - 1];
  return p;
}();

// One step of the map the tables are built from: an odd v goes straight on
// to (3v + 1) / 2 and counts an odd step, an even one halves.
constexpr void ShortcutStep(uint64_t& v, unsigned& odd) {
  if ((v & 1) != 0) {
    v = (3 * v + 1) / 2;
    ++odd;
  } else {
    v /= 2;
  }
}

}  // namespace hailstone::wide::detail
