// Walks from a value of N's trajectory to its first value below N: step
// by step, in strides of many steps, and exactly in multiprecision where
// values pass 2^128; and on from there down to 1 for a peak.
#pragma once

#include <cstdint>
#include <vector>

#include "u128_bits.h"

namespace hailstone::wide::detail {

enum class Stop { kBelow, kLimit, kOverflow };

// All the halvings of an even v >= n at once. They fall steadily, so the
// first value below n is among them exactly when the last one is: then v
// becomes it, stop says whether the glide passed limit, and the walk ends
// (true).
inline bool Halve(const U128& n, U128& v, uint64_t& steps, uint64_t limit, Stop& stop) {
  const unsigned zeros = TrailingZeros(v);
  const U128 odd = v >> zeros;
  if (odd >= n) {
    v = odd;
    steps += zeros;
    return false;
  }
  // v >> t < n from t = width(v) - width(n) + 1 on, and maybe at one less.
  const unsigned d = BitWidth(v) - BitWidth(n);
  const unsigned t = (v >> d) >= n ? d + 1 : d;
  v >>= t;
  steps += t;
  stop = steps > limit ? Stop::kLimit : Stop::kBelow;
  return true;
}

// Follows v, a value of n's trajectory `steps` steps on and not below n,
// to the first value below n: v becomes it and steps its glide. With
// kHigh, high takes the largest 3v+1 met (the only values that can top
// what came before). kOverflow leaves the walk where 3v+1 would pass
// 2^128; kLimit means the glide is longer than limit.
template <bool kHigh>
inline Stop WalkBelow(const U128& n, U128& v, uint64_t& steps, U128& high, uint64_t limit) {
  Stop stop = Stop::kBelow;
  for (;;) {
    if ((Low64(v) & 1) == 0) {
      if (Halve(n, v, steps, limit, stop)) return stop;
    }
    if (steps >= limit) return Stop::kLimit;
    if (v > kMaxTripled) return Stop::kOverflow;
    v = 3 * v + 1;
    ++steps;
    if constexpr (kHigh) {
      if (v > high) high = v;
    }
  }
}

// Many steps at once, as trajectory.h's strides, for walks that must see
// the first value below their start and the highest value: the stride
// from v = 2^K A + R passes T^i(v) = 3^c(i) 2^(K-i) A + T^i(R) for i <= K,
// so (1) no value in it is below minSlope(R) A, (2) the one at the i of
// minSlope (one i: no two i share a 3^c 2^(K-i)) is minSlope A + minRest,
// and (3) none, nor any 3v+1 among them, is above 2 (3^K A + 3^K) (as
// T^i(R) < 3^K). A stride whose bounds show no value below n and none
// above the highest so far is taken in one step; any other goes on by one
// odd step and its halvings.
inline constexpr unsigned kWalkStrideBits = 14;

static_assert(kWalkStrideBits < kPow3Count);

struct WalkStride {
  uint32_t end;       // T^K(R) << 5 | c
  uint32_t minSlope;  // min over 1 <= i <= K of 3^c(i) 2^(K-i)
  uint32_t minRest;   // T^i(R) at that i
};

const std::vector<WalkStride>& GetWalkStrides();

// As WalkBelow, taking strides where it can. High values need not be seen
// below `quiet`: a stride from A < quiet has none above high (quiet is
// high / (2 3^K) or less; 0 to see all). Without kExactFall, for a walk
// that needs only its highest value and a glide within limit: a stride
// from A < quiet whose value at the i of minSlope is below n ends the
// walk there (kBelow, with v and steps past the fall: the glide is at most
// steps), as nothing in it tops high.
template <bool kHigh, bool kExactFall = true>
inline Stop WalkBelowFast(const U128& n, U128& v, uint64_t& steps, U128& high, const U128& quiet,
                          uint64_t limit, const WalkStride* strides) {
  constexpr unsigned kK = kWalkStrideBits;
  constexpr uint32_t kMask = (uint32_t{1} << kK) - 1;
  // Below 2^100 no stride can pass 2^128: 3^K < 2^23.
  while ((High64(v) >> 36) == 0) {
    const WalkStride s = strides[Low64(v) & kMask];
    const unsigned c = s.end & 31;
    if (steps + kK + c > limit) break;
    const U128 a = v >> kK;
    const bool loud = kHigh && a >= quiet;
    if (loud || (a < n && a * s.minSlope < n)) {
      if constexpr (!kExactFall) {
        if (!loud && a * s.minSlope + s.minRest < n) {
          v = a * kPow3[c] + (s.end >> 5);
          steps += kK + c;
          return Stop::kBelow;
        }
      }
      // One odd step and the halvings after it, exactly, then try again.
      if ((Low64(v) & 1) != 0) {
        v = 3 * v + 1;
        ++steps;
        if constexpr (kHigh) {
          if (v > high) high = v;
        }
      }
      Stop stop = Stop::kBelow;
      if (Halve(n, v, steps, limit, stop)) return stop;
      continue;
    }
    v = a * kPow3[c] + (s.end >> 5);
    steps += kK + c;
  }
  return WalkBelow<kHigh>(n, v, steps, high, limit);
}

// The quiet bound for a highest value so far.
inline U128 QuietBelow(const U128& high) {
  constexpr uint64_t kCeiling = 2 * kPow3[kWalkStrideBits];
  return high / kCeiling;
}

// ---- Exact fallbacks in multiprecision, one step at a time. ----

struct ExactWalk {
  bool limited = false;
  uint64_t steps = 0;
  BigInt high;
  BigInt value;
};

// N's walk to its first value below N, at most limit steps.
ExactWalk ExactBelow(const BigInt& n, uint64_t limit);
// Goes on from w down to 1, at most limit steps in all.
void ExactToOne(ExactWalk& w, uint64_t limit);

// ---- The highest value from each small N down to 1. ----

inline constexpr unsigned kPeakBits = 20;
inline constexpr uint64_t kPeakEnd = uint64_t{1} << kPeakBits;
const std::vector<uint64_t>& Peaks();

// Goes on from v down to 1, high taking the largest value.
Stop WalkToOne(U128& v, uint64_t& steps, U128& high, uint64_t limit, const uint64_t* peaks);

}  // namespace hailstone::wide::detail
