// Internals of the convergence check and the path and glide record
// searches, open to tests and benchmarks: each shortcut can be switched off.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

#include "hailstone/field.h"
#include "trajectory.h"

namespace hailstone::wide::detail {

// Residues r mod 2^k, with T as in trajectory.h and N = 2^k a + r: while
// i <= k, T^i(N) = 3^c(i) 2^(k-i) a + T^i(r). Against N = 2^k a + r the
// difference is a (3^c 2^(k-i) - 2^k) + (T^i(r) - r), and |T^i(r) - r| is
// small against the slope term's 2^(k-i) |3^c - 2^i| >= 1, so from some
// a on (aSafe, computed exactly when the table is built) the sign of
// 3^c(i) - 2^i alone says whether T^i(N) < N. A residue whose first k
// steps have a first i with 3^c(i) < 2^i falls below its start at that
// i for every a >= aSafe, after i + c Collatz steps; the others survive
// their first k steps above their start, and the table takes them there at
// once.
struct ConvergenceSieve {
  unsigned bits = 0;
  U128 aSafe = 1;
  std::vector<uint32_t> survivors;  // ascending
  // For each survivor: T^k(r) << 6 | (last of the k steps odd) << 5 | c.
  std::vector<uint64_t> jump;
  // Longest glide of a residue that falls within its first k steps.
  uint64_t longestSkippedGlide = 0;
};

inline constexpr unsigned kMaxConvergenceBits = 32;
// Built once per size, on `threads` threads, and kept.
const ConvergenceSieve& GetConvergenceSieve(unsigned bits, unsigned threads = 0);
ConvergenceSieve BuildConvergenceSieve(unsigned bits, unsigned threads = 1);

struct FieldShortcuts {
  unsigned sieveBits = 0;  // 0: no sieve
  bool jump = true;        // survivors start k steps on, from the table
  bool mod9 = true;        // check only: 3q+2 and 9q+4 go with a smaller N of the range
};

// The sieve size the public searches pick for a range of `count` N.
unsigned DefaultSieveBits(const U128& count);

VerifyResult VerifyWith(const U128& lo, const U128& hi, const FieldOptions& options,
                        const FieldShortcuts& shortcuts);
std::vector<GlideRecord> GlideRecordsWith(uint64_t lo, uint64_t hi, const FieldOptions& options,
                                          const FieldShortcuts& shortcuts);
std::vector<PathRecord> PathRecordsWith(uint64_t lo, uint64_t hi, const FieldOptions& options,
                                        const FieldShortcuts& shortcuts);

U128 FromBig(const BigInt& v);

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

enum class Stop { kBelow, kLimit, kOverflow };

// Follows v, a value of n's trajectory `steps` steps on and not below n,
// to the first value below n: v becomes it and steps its glide. With
// kHigh, high takes the largest 3v+1 met (the only values that can top
// what came before). kOverflow leaves the walk where 3v+1 would pass
// 2^128; kLimit means the glide is longer than limit.
template <bool kHigh>
inline Stop WalkBelow(const U128& n, U128& v, uint64_t& steps, U128& high, uint64_t limit) {
  for (;;) {
    if ((Low64(v) & 1) == 0) {
      // The halvings come all at once; they fall steadily, so the first
      // value below n is among them exactly when the last one is.
      const unsigned zeros = TrailingZeros(v);
      const U128 odd = v >> zeros;
      if (odd < n) {
        // v >> t < n from t = width(v) - width(n) + 1 on, and maybe at
        // one less.
        const unsigned d = BitWidth(v) - BitWidth(n);
        const unsigned t = (v >> d) >= n ? d + 1 : d;
        if (steps + t > limit) return Stop::kLimit;
        v >>= t;
        steps += t;
        return Stop::kBelow;
      }
      v = odd;
      steps += zeros;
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

}  // namespace hailstone::wide::detail
