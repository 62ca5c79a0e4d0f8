/*
 * Builds two lookup tables, each on first use and then kept, and walks trajectories in
 * multiprecision or in 128 bits. The multiprecision walks share one loop whose state stays in an
 * ExactWalk, so a walk that stopped below N can go on to 1 with its steps and highest value
 * carried over. The 128-bit walk ends early, on the table of peaks.
 */
#include "fall_walk.h"

#include <algorithm>

namespace hailstone::wide::detail {

const std::vector<WalkStride>& GetWalkStrides() {
  static const std::vector<WalkStride> strides = [] {
    std::vector<WalkStride> table(size_t{1} << kWalkStrideBits);
    for (uint32_t r = 0; r < table.size(); ++r) {
      uint64_t v = r;
      unsigned c = 0;
      uint64_t minSlope = UINT64_MAX;
      uint64_t minRest = 0;
      for (unsigned i = 1; i <= kWalkStrideBits; ++i) {
        ShortcutStep(v, c);
        // For r = 2^14 - 1 every step is odd and the slopes only grow, so i = 1 is kept: minSlope
        // 3 * 2^13 = 24576, minRest 24575.
        const uint64_t slope = kPow3[c] << (kWalkStrideBits - i);
        if (slope < minSlope) {
          minSlope = slope;
          minRest = v;
        }
      }
      // c <= 14 fits the low 5 bits, and v < 3^14 < 2^23 keeps the shifted value within 32.
      table[r] = {static_cast<uint32_t>(v << 5 | c), static_cast<uint32_t>(minSlope),
                  static_cast<uint32_t>(minRest)};
    }
    return table;
  }();
  return strides;
}

namespace {

// Steps w on while its value is at least floor, at most limit steps in all.
void ExactWhileAtLeast(ExactWalk& w, const BigInt& floor, uint64_t limit) {
  while (w.value >= floor) {
    // Tested after the floor, so a fall on exactly the last allowed step is not limited: 3 reaches
    // 2 in 6 steps and passes with limit 6.
    if (w.steps >= limit) {
      w.limited = true;
      return;
    }
    if ((w.value & 1) != 0) {
      w.value = 3 * w.value + 1;
      if (w.value > w.high) w.high = w.value;
    } else {
      w.value >>= 1;
    }
    ++w.steps;
  }
}

}  // namespace

ExactWalk ExactBelow(const BigInt& n, uint64_t limit) {
  ExactWalk w;
  w.value = n;
  w.high = n;
  ExactWhileAtLeast(w, n, limit);
  return w;
}

void ExactToOne(ExactWalk& w, uint64_t limit) { ExactWhileAtLeast(w, 2, limit); }

const std::vector<uint64_t>& Peaks() {
  // In increasing order: each N's values fall below it (well inside 64 bits
  // this low) onto a smaller N already known.
  static const std::vector<uint64_t> peaks = [] {
    std::vector<uint64_t> p(kPeakEnd);
    p[1] = 1;
    for (uint64_t n = 2; n < kPeakEnd; ++n) {
      uint64_t v = n;
      uint64_t high = n;
      while (v >= n) {
        v = (v & 1) != 0 ? 3 * v + 1 : v / 2;
        high = std::max(high, v);
      }
      p[n] = std::max(high, p[v]);
    }
    return p;
  }();
  return peaks;
}

Stop WalkToOne(U128& v, uint64_t& steps, U128& high, uint64_t limit, const uint64_t* peaks) {
  for (;;) {
    // v and steps stay where the table takes over, so steps leaves out the rest of the way to 1.
    if (High64(v) == 0 && Low64(v) < kPeakEnd) {
      const uint64_t p = peaks[Low64(v)];
      if (U128{p} > high) high = p;
      return Stop::kBelow;
    }
    if ((Low64(v) & 1) == 0) {
      const unsigned zeros = TrailingZeros(v);
      v >>= zeros;
      steps += zeros;
      continue;
    }
    if (steps >= limit) return Stop::kLimit;
    if (v > kMaxTripled) return Stop::kOverflow;
    v = 3 * v + 1;
    ++steps;
    if (v > high) high = v;
  }
}

}  // namespace hailstone::wide::detail
