// What the check and the record searches share to scan a range: its
// pieces and progress, the sieve a scan may use, the walk of one piece in
// runs of the sieve's blocks, and the bounds on the values a jump or a
// dropped residue passes over.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "convergence_sieve.h"
#include "field.h"
#include "hailstone/pieces.h"

namespace hailstone::wide::detail {

// The searches' pieces, aligned to blocks of 2^k so that runs and sieve
// blocks do not straddle them: about 32 a thread, none below 2^least N,
// never more than 2^most of them (the record searches keep a list for
// each).
inline hailstone::BlockPieces<U128> PiecesOf(const U128& from, const U128& hi, unsigned threads,
                                             unsigned least, unsigned most) {
  return {from, hi, threads, {uint64_t{1} << least, uint64_t{1} << 26, 32, uint64_t{1} << most}};
}

// Progress over the whole of lo..hi, those before the scan's first N
// (1, which no search follows) counted as done; none where the range's
// size passes 64 bits.
inline hailstone::PieceProgress ProgressOf(const FieldOptions& options, const U128& lo,
                                           const U128& from, const U128& hi) {
  if (High64(hi - lo) != 0 || Low64(hi - lo) == UINT64_MAX) return {};
  return {&options.progress, Low64(hi - lo) + 1, Low64(from - lo)};
}

// Walks from..to (one piece) in runs of at most 2^12 N inside one sieve
// block. For each run, fast(a, first) says whether the sieve may drop its
// residues: then survivors(base, a, i0, i1) sees only the survivors, the
// table's i0..i1-1 (N = base + survivors[i]); else plain(n, dropped) sees
// every N, dropped telling whether the sieve's rule (with lift's, where
// given) would have left it out.
template <class Fast, class Survivors, class Plain>
void ScanPiece(const U128& from, const U128& to, const ConvergenceSieve* sieve, Fast&& fast,
               Survivors&& survivors, Plain&& plain, const SieveLift* lift = nullptr) {
  if (sieve == nullptr) {
    for (U128 n = from;; ++n) {
      plain(n, false);
      if (n == to) return;
    }
  }
  const unsigned bits = sieve->bits;
  const unsigned runBits = std::min(bits, kRunBits);
  const uint64_t blockMask = (uint64_t{1} << bits) - 1;
  const TableVector<uint32_t>& kept = sieve->survivors;
  auto it = kept.end();
  for (U128 first = from;;) {
    const U128 runEnd = std::min(to, first | ((U128{1} << runBits) - 1));
    const U128 a = first >> bits;
    const auto r0 = static_cast<uint32_t>(Low64(first) & blockMask);
    const auto r1 = static_cast<uint32_t>(r0 + Low64(runEnd - first));
    const U128 base = a << bits;
    // Runs follow one another, so the survivors go on where they stopped,
    // but for the first run of a block.
    if (first == from || r0 == 0) it = std::lower_bound(kept.begin(), kept.end(), r0);
    const bool applies = a >= sieve->aSafe;
    if (applies && fast(a, first)) {
      const auto i0 = static_cast<size_t>(it - kept.begin());
      const uint64_t next = uint64_t{r1} + 1;
      if (next % (uint64_t{1} << kRunBits) == 0 && !sieve->runStarts.empty()) {
        it = kept.begin() + sieve->runStarts[next >> kRunBits];
      } else {
        while (it != kept.end() && *it <= r1) ++it;
      }
      survivors(base, a, i0, static_cast<size_t>(it - kept.begin()));
    } else {
      const bool lifted = applies && lift != nullptr && (a >> lift->bits) >= lift->aSafe;
      const unsigned j = lift != nullptr ? lift->BitOf(a) : 0;
      for (uint32_t r = r0;; ++r) {
        const bool isSurvivor = it != kept.end() && *it == r;
        const bool liftDrops = isSurvivor && lifted &&
                               (lift->masks[static_cast<size_t>(it - kept.begin())] >> j & 1) == 0;
        if (isSurvivor) ++it;
        plain(base + r, applies && (!isSurvivor || liftDrops));
        if (r == r1) break;
      }
    }
    if (runEnd == to) return;
    first = runEnd + 1;
  }
}

// 2 (a + extra) slope, saturating at 2^128 - 1; where it saturates is
// found once, as the scans ask on every run.
struct Ceiling {
  Ceiling(uint64_t slope, unsigned extra)
      : slope(slope), extra(extra), limit(kMaxTripled / (slope != 0 ? slope : 1)) {}
  U128 operator()(const U128& a) const { return a >= limit ? ~U128{0} : 2 * (a + extra) * slope; }
  uint64_t slope;
  unsigned extra;
  U128 limit;
};

// A value no higher than any the jump passes over: every value of the
// first k steps of N = 2^k a + r, and every 3v+1 among them, is at most
// 2 (3^k a + 3^k), as T^i(r) + 1 <= (3/2)^i (r + 1) <= 3^k.
inline Ceiling JumpCeiling(uint64_t pow3k) { return {pow3k, 1}; }

// The same for the residues a sieve or its lift drops (see
// ConvergenceSieve): 2 (a+2) dropSlope.
inline Ceiling DropCeiling(uint64_t dropSlope) { return {dropSlope, 2}; }

// From 2^76 on, 3^c a + T^k(r) could pass 2^128; such N go the plain way.
inline const U128 kJumpEnd = U128{1} << 76;

struct Jumped {
  U128 v;
  uint64_t steps;
  U128 high;  // the largest value among those the walk will not see again
};

inline Jumped Jump(const ConvergenceSieve& sieve, const U128& a, size_t i) {
  const uint64_t e = sieve.jump[i];
  const unsigned c = e & 63;
  const U128 v = a * kPow3[c] + (e >> 7);
  return {v, sieve.bits + c, (e >> 6 & 1) != 0 ? 2 * v : v};
}

// A step limit shorter than the glides the sieve vouches for would let it
// drop N the limit should name: then every N is followed.
inline const ConvergenceSieve* SieveOf(const FieldShortcuts& shortcuts, const FieldOptions& options,
                                       unsigned threads) {
  if (shortcuts.sieveBits == 0) return nullptr;
  const ConvergenceSieve& sieve = GetConvergenceSieve(shortcuts.sieveBits, threads);
  return sieve.longestSkippedGlide <= options.stepLimit ? &sieve : nullptr;
}

}  // namespace hailstone::wide::detail
