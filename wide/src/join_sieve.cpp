#include <algorithm>

#include "convergence_sieve.h"
#include "hailstone/pieces.h"

namespace hailstone::wide::detail {

// Past 2^22 the levels' own traffic (two levels of 16-byte residues in
// memory at once, each written whole) costs more than their steps: the
// table is the 2^(k-6) one lifted 6 levels instead (see BuildSieveLift),
// each lift that stands stepped its last 6 steps once, written straight
// to its place. The lifts r + j 2^(k-6) of one j come in the order of r,
// and all of j before those of j + 1, so the table stays ascending. Its
// bounds are the smaller table's and the lift's: a residue falls in the
// first k-6 levels or in the last 6.
ConvergenceSieve JoinSieve(const ConvergenceSieve& base, const SieveLift& lift, unsigned threads) {
  const unsigned k0 = base.bits;
  const unsigned spread = 1u << lift.bits;
  const size_t size = base.survivors.size();
  ConvergenceSieve sieve;
  sieve.bits = k0 + lift.bits;
  // a >= ceil(base.aSafe / 2^L) puts N >> k0 at or past base.aSafe.
  sieve.aSafe = std::max(lift.aSafe, (base.aSafe + spread - 1) >> lift.bits);
  sieve.longestSkippedGlide = std::max(base.longestSkippedGlide, lift.longestSkippedGlide);
  // 3^f 2^(k-f) grows with f: the larger of the two is the most odd steps'.
  sieve.dropSlope = std::max(base.dropSlope << lift.bits, lift.dropSlope);
  std::vector<size_t> first(spread + 1, 0);
  // One piece for each j, on the threads asked for (one: the calling thread).
  const hailstone::Pieces each(0, spread - 1, threads, {1, 1});
  hailstone::RunPieces(each, [&](uint64_t j, uint64_t, uint64_t) {
    size_t n = 0;
    for (const uint64_t mask : lift.masks) n += (mask >> j) & 1;
    first[j + 1] = n;
  });
  for (unsigned j = 0; j < spread; ++j) first[j + 1] += first[j];
  sieve.survivors.resize(first[spread]);
  sieve.jump.resize(first[spread]);
  // Without a branch on any residue: each lift is stepped and written to
  // a small buffer, kept there where it stands, and the buffer copied out.
  constexpr size_t kBuffer = 1024;
  hailstone::RunPieces(each, [&](uint64_t j, uint64_t, uint64_t) {
    uint32_t residues[kBuffer + 1];
    uint64_t jumps[kBuffer + 1];
    size_t at = first[j];
    size_t held = 0;
    auto flush = [&] {
      std::copy(residues, residues + held, sieve.survivors.begin() + static_cast<ptrdiff_t>(at));
      std::copy(jumps, jumps + held, sieve.jump.begin() + static_cast<ptrdiff_t>(at));
      at += held;
      held = 0;
    };
    for (size_t i = 0; i < size; ++i) {
      const uint64_t e = base.jump[i];
      uint64_t c = e & 63;
      uint64_t v = (e >> 7) + j * kPow3[c];
      uint64_t odd = 0;
      for (unsigned step = 0; step < lift.bits; ++step) {
        odd = v & 1;
        v = (v + odd * (2 * v + 1)) >> 1;  // (3v+1)/2 where odd, v/2 where even
        c += odd;
      }
      residues[held] = base.survivors[i] + (static_cast<uint32_t>(j) << k0);
      jumps[held] = v << 7 | odd << 6 | c;
      held += lift.masks[i] >> j & 1;
      if (held == kBuffer) flush();
    }
    flush();
  });
  return sieve;
}

}  // namespace hailstone::wide::detail
