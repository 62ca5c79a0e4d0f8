// Shared pieces of the fast scanners: the merged step and the values up to 1.
#pragma once

#include <bit>
#include <cstdint>

#include "hailstone/cycle.h"
#include "kernels.h"

namespace hailstone::detail {

// Every N <= 1 stops before its first step, so each has length 1 and the
// first of them stands: offered once, not once for each of up to 2^31 N.
// Returns the first N > 1 (or hi + 1).
inline int64_t ScanUpToOne(int64_t lo, int64_t hi, RangeResult& best) {
  if (lo > 1 || lo > hi) return lo;
  Offer(best, 1, lo);
  return (hi < 1 ? hi : 1) + 1;
}

// One odd step and the halvings after it, merged: 3v+1 is even, and
// countr_zero finds how many halvings follow before the next odd value.
// Unsigned, so the highest value any 32-bit N reaches (below 2^63) is
// plain arithmetic.
struct Trajectory {
  uint64_t v;       // odd; 1 once the trajectory is over
  uint32_t length;  // values counted so far, v included

  // The halvings from an N > 1 down to its first odd value.
  static Trajectory Start(int64_t n) {
    const auto x = static_cast<uint64_t>(n);
    const int zeros = std::countr_zero(x);
    return {x >> zeros, 1u + static_cast<uint32_t>(zeros)};
  }

  void Step() {
    const uint64_t t = 3 * v + 1;
    const int zeros = std::countr_zero(t);
    v = t >> zeros;
    length += 1u + static_cast<uint32_t>(zeros);
  }

  bool Done() const { return v == 1; }
};

inline int32_t FollowToOne(Trajectory t) {
  while (!t.Done()) t.Step();
  return static_cast<int32_t>(t.length);
}

}  // namespace hailstone::detail
