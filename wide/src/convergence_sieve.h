// The convergence sieve: the residues mod 2^k whose first k steps do not
// take every large N of them below itself, and its lift a few levels on.
#pragma once

#include <cstdint>

#include "huge_page_allocator.h"
#include "u128_bits.h"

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
  TableVector<uint32_t> survivors;  // ascending
  // For each survivor: T^k(r) << 7 | (last of the k steps odd) << 6 | c.
  TableVector<uint64_t> jump;
  // runStarts[j]: the first survivor at or past j 2^12 (bits >= 12), so
  // that a scan of 2^12 N finds where its survivors end without reading
  // them twice.
  TableVector<uint32_t> runStarts;
  // Longest glide of a residue that falls within its first k steps.
  uint64_t longestSkippedGlide = 0;
  // 3^f 2^(k-f), f the most odd steps of a residue that falls within k:
  // such an N's values until it falls, and every 3v+1 among them, are at
  // most 2 (a+2) dropSlope. For N = 2^i A + s (s < 2^i, A + 1 <= 2^(k-i)
  // (a+1)), T^i(N) = 3^c A + T^i(s) with T^i(s) < 3^c (1 + 2^-c), so
  // T^i(N) < 3^c 2^(k-i) (a+2), and c <= min(i, f) makes that largest at
  // i = f; each 3v+1 before the fall is twice the value after it.
  uint64_t dropSlope = 1;
};

inline constexpr unsigned kMaxConvergenceBits = 32;
// The scan's runs: at most 2^12 N, inside one sieve block (see runStarts).
inline constexpr unsigned kRunBits = 12;
// Larger tables are made from the one 6 levels smaller (see JoinSieve).
inline constexpr unsigned kLevelBuildBits = 22;
// Built once per size, on `threads` threads, and kept.
const ConvergenceSieve& GetConvergenceSieve(unsigned bits, unsigned threads = 0);
ConvergenceSieve BuildConvergenceSieve(unsigned bits, unsigned threads = 1);
// Level by level at any size, without its runStarts: what tests compare
// the larger tables with.
ConvergenceSieve BuildSieveByLevels(unsigned bits, unsigned threads = 1);

// The survivors of a 2^k sieve taken L levels further, as the 2^(k+L)
// sieve would, without its table: bit j of masks[i] says whether
// survivors[i] + j 2^k still has not fallen after k + L steps. The lifts
// of a survivor are its N in one block of 2^(k+L), N >> k = 2^L a' + j, so
// a block finds its own in the same pass over the 2^k table. aSafe,
// longestSkippedGlide and dropSlope are ConvergenceSieve's for k + L, for
// the residues that fall in the last L levels; aSafe bounds a'.
struct SieveLift {
  unsigned bits = 0;  // L
  U128 aSafe = 1;
  uint64_t longestSkippedGlide = 0;
  uint64_t dropSlope = 1;
  TableVector<uint64_t> masks;

  // The bit of a mask for the block of N with N >> k = a.
  unsigned BitOf(const U128& a) const {
    return static_cast<unsigned>(static_cast<uint64_t>(a) & ((uint64_t{1} << bits) - 1));
  }
};

inline constexpr unsigned kMaxLiftBits = 6;          // a mask in one word
inline constexpr unsigned kMaxLiftedSieveBits = 34;  // every slope below 2^63
const SieveLift& GetSieveLift(unsigned sieveBits, unsigned liftBits, unsigned threads = 0);
SieveLift BuildSieveLift(const ConvergenceSieve& sieve, unsigned liftBits, unsigned threads = 1);
static_assert(kMaxLiftedSieveBits < kPow3Count);

// The 2^(k+L) table from the 2^k one and its lift by L levels, without its
// runStarts.
ConvergenceSieve JoinSieve(const ConvergenceSieve& base, const SieveLift& lift, unsigned threads);

// The sieve size the public searches pick for a range of `count` N from
// lo, and the lift the check adds to it.
unsigned DefaultSieveBits(const U128& lo, const U128& count);
unsigned DefaultLiftBits(unsigned sieveBits);

}  // namespace hailstone::wide::detail
