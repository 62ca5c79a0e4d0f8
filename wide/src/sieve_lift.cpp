#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "convergence_sieve.h"
#include "hailstone/pieces.h"

namespace hailstone::wide::detail {

// Whether a residue falls in the L levels past k depends only on c, its
// odd steps among the first k, and y, T^k of it mod 2^L: at level k + i it
// has c + c_i(y) odd steps, and falls at the first i with 3^(c + c_i) <
// 2^(k+i). The lifts r + j 2^k of a survivor r have T^k = T^k(r) + j 3^c
// (see BuildConvergenceSieve), and as j runs through 0 .. 2^L - 1 so does
// y = T^k(r) + j 3^c mod 2^L, 3^c being odd: j = (y - T^k(r)) / 3^c mod
// 2^L. So one table per c of the y that stand gives every mask.
//
// aSafe without a residue's own numbers: N = 2^i Q + s (s < 2^i, Q >=
// a') falling at level i has N - T^i(N) = Q (2^i - 3^c) + s - T^i(s), and
// T^i(s) = (3^c s + B) / 2^i with B at most 2^(i-c) (3^c - 2^c) (every odd
// step as late as it can be), so s - T^i(s) > -(3^c - 2^c) / 2^c: the
// fall holds for a' 2^c (2^i - 3^c) >= 3^c.
SieveLift BuildSieveLift(const ConvergenceSieve& sieve, unsigned liftBits, unsigned threads) {
  if (liftBits < 1 || liftBits > kMaxLiftBits || sieve.bits + liftBits > kMaxLiftedSieveBits) {
    throw std::invalid_argument("sieve lift out of range");
  }
  const unsigned k = sieve.bits;
  const uint32_t ys = uint32_t{1} << liftBits;
  SieveLift lift;
  lift.bits = liftBits;
  // For each c up to k: the y that stand, as a list.
  std::vector<std::vector<uint8_t>> standing(k + 1);
  unsigned fallOdd = 0;
  U128 aSafe = 1;
  for (unsigned c = 0; c <= k; ++c) {
    // Only c with 3^c >= 2^k have survivors.
    if (kPow3[c] < (uint64_t{1} << k)) continue;
    for (uint32_t y = 0; y < ys; ++y) {
      uint64_t v = y;
      unsigned odd = c;
      bool stands = true;
      for (unsigned i = 1; i <= liftBits; ++i) {
        ShortcutStep(v, odd);
        const unsigned level = k + i;
        if (kPow3[odd] < (uint64_t{1} << level)) {
          stands = false;
          lift.longestSkippedGlide = std::max<uint64_t>(lift.longestSkippedGlide, level + odd);
          fallOdd = std::max(fallOdd, odd);
          const U128 room = U128{uint64_t{1} << odd} * ((uint64_t{1} << level) - kPow3[odd]);
          aSafe = std::max(aSafe, (U128{kPow3[odd]} + room - 1) / room);
          break;
        }
      }
      if (stands) standing[c].push_back(static_cast<uint8_t>(y));
    }
  }
  lift.aSafe = aSafe;
  lift.dropSlope = kPow3[fallOdd] << (k + liftBits - fallOdd);
  // 1 / 3^c mod 2^L by Newton's step (x = x (2 - 3^c x), each doubling
  // the bits right), from x = 1, right mod 2 for any odd number.
  std::vector<uint32_t> inverse(k + 1);
  for (unsigned c = 0; c <= k; ++c) {
    const uint64_t p = kPow3[c];
    uint64_t x = 1;
    for (int step = 0; step < 3; ++step) x *= 2 - p * x;
    inverse[c] = static_cast<uint32_t>(x & (ys - 1));
  }
  // So a mask depends only on c and T^k(r) mod 2^L: one for each pair.
  std::vector<uint64_t> byPair((k + 1) << liftBits, 0);
  for (unsigned c = 0; c <= k; ++c) {
    for (uint32_t t = 0; t < ys; ++t) {
      uint64_t mask = 0;
      for (const uint8_t y : standing[c]) mask |= uint64_t{1} << ((y - t) * inverse[c] & (ys - 1));
      byPair[c << liftBits | t] = mask;
    }
  }
  const size_t size = sieve.survivors.size();
  lift.masks.resize(size);
  const hailstone::Pieces pieces(0, size - 1, threads, {1 << 16, 1 << 24, 1});
  hailstone::RunPieces(pieces, [&](uint64_t, uint64_t from, uint64_t to) {
    for (uint64_t i = from; i <= to; ++i) {
      const uint64_t e = sieve.jump[i];
      lift.masks[i] = byPair[(e & 63) << liftBits | (e >> 7 & (ys - 1))];
    }
  });
  return lift;
}

const SieveLift& GetSieveLift(unsigned sieveBits, unsigned liftBits, unsigned threads) {
  const ConvergenceSieve& sieve = GetConvergenceSieve(sieveBits, threads);
  static std::mutex mutex;
  static std::map<std::pair<unsigned, unsigned>, std::unique_ptr<SieveLift>> built;
  const std::lock_guard<std::mutex> lock(mutex);
  std::unique_ptr<SieveLift>& slot = built[{sieveBits, liftBits}];
  if (!slot) slot = std::make_unique<SieveLift>(BuildSieveLift(sieve, liftBits, threads));
  return *slot;
}

}  // namespace hailstone::wide::detail
