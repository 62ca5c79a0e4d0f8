// The solution a student writes for the judge's job, the anchor of the
// filter's benchmark: a table of cycle lengths for 1..10^6 in which each N
// is followed only until it drops below N, then a scan of the table for
// each line. Serial, and blind past 10^6.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace hailstone::memo {

constexpr int32_t kTop = 999999;

inline std::vector<uint16_t> Lengths() {
  std::vector<uint16_t> lengths(kTop + 1);
  lengths[1] = 1;
  for (int32_t n = 2; n <= kTop; ++n) {
    uint64_t v = static_cast<uint64_t>(n);
    uint16_t steps = 0;
    while (v >= static_cast<uint64_t>(n)) {
      v = (v & 1) ? 3 * v + 1 : v / 2;
      ++steps;
    }
    lengths[n] = static_cast<uint16_t>(steps + lengths[v]);
  }
  return lengths;
}

// Both ends within 1..kTop, in either order.
inline int Largest(const std::vector<uint16_t>& lengths, int i, int j) {
  const int lo = std::min(i, j), hi = std::max(i, j);
  uint16_t largest = 0;
  for (int n = lo; n <= hi; ++n) largest = std::max(largest, lengths[n]);
  return largest;
}

}  // namespace hailstone::memo
