#include "convergence_sieve.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "hailstone/pieces.h"

namespace hailstone::wide::detail {

namespace {

// A residue of the level-i sieve (mod 2^i) that has not fallen in its
// first i steps, with T^i of it.
struct Lifted {
  uint32_t r;
  uint32_t c;  // | 64 where the last step was odd
  uint64_t v;
};

// The residues of one level, in order, as consecutive segments (one from
// each worker of the level before).
using Level = std::vector<TableVector<Lifted>>;

struct LiftBounds {
  uint64_t aSafe = 1;
  uint64_t longest = 0;
  uint32_t fallOdd = 0;  // the most odd steps before a fall
};

// Lifts parents first..last-1 of `level` (counted across its segments) by
// `high` << (i - 1) and steps each on once, appending those still up to
// out. See BuildConvergenceSieve.
void Lift(const Level& level, size_t first, size_t last, uint32_t high, unsigned i, unsigned bits,
          LiftBounds& bounds, TableVector<Lifted>& out) {
  const int64_t whole = int64_t{1} << bits;
  const uint32_t lift = high << (i - 1);
  size_t at = 0;
  for (const TableVector<Lifted>& segment : level) {
    const size_t from = std::max(first, at);
    const size_t to = std::min(last, at + segment.size());
    for (size_t j = from; j < to; ++j) {
      const Lifted& parent = segment[j - at];
      const uint32_t r = parent.r + lift;
      uint32_t c = parent.c & 63;
      uint64_t v = parent.v + (high != 0 ? kPow3[c] : 0);
      if ((v & 1) != 0) {
        v = (3 * v + 1) / 2;
        c = (c + 1) | 64;
      } else {
        v /= 2;
      }
      // Every term below 2^52, as 3^c <= 3^32; a division only where aSafe
      // grows.
      const int64_t slope = static_cast<int64_t>(kPow3[c & 63] << (bits - i)) - whole;
      const int64_t gap = static_cast<int64_t>(v) - static_cast<int64_t>(r);
      if (slope < 0) {
        // Below N for a > gap / -slope.
        if (gap >= 0 && U128{static_cast<uint64_t>(gap)} >=
                            U128{bounds.aSafe} * static_cast<uint64_t>(-slope)) {
          bounds.aSafe = static_cast<uint64_t>(gap / -slope) + 1;
        }
        bounds.longest = std::max<uint64_t>(bounds.longest, i + (c & 63));
        bounds.fallOdd = std::max(bounds.fallOdd, c & 63);
        continue;
      }
      // Not below N once a * slope >= -gap.
      if (gap < 0 &&
          U128{static_cast<uint64_t>(-gap)} > U128{bounds.aSafe} * static_cast<uint64_t>(slope)) {
        bounds.aSafe = static_cast<uint64_t>((-gap + slope - 1) / slope);
      }
      out.push_back({r, c, v});
    }
    at += segment.size();
    if (at >= last) break;
  }
}

void SetRunStarts(ConvergenceSieve& sieve, unsigned threads) {
  if (sieve.bits < kRunBits) return;
  const size_t size = (size_t{1} << (sieve.bits - kRunBits)) + 1;
  sieve.runStarts.resize(size);
  const hailstone::Pieces pieces(0, size - 1, threads, {1 << 12, 1 << 20, 1});
  hailstone::RunPieces(pieces, [&](uint64_t, uint64_t from, uint64_t to) {
    auto at =
        std::lower_bound(sieve.survivors.begin(), sieve.survivors.end(), uint64_t{from} << kRunBits,
                         [](uint32_t r, uint64_t bound) { return r < bound; });
    for (uint64_t j = from; j <= to; ++j) {
      const uint64_t bound = j << kRunBits;
      while (at != sieve.survivors.end() && *at < bound) ++at;
      sieve.runStarts[j] = static_cast<uint32_t>(at - sieve.survivors.begin());
    }
  });
}

}  // namespace

// Level by level instead of one residue at a time: the residues mod
// 2^(i+1) whose first i steps stay up are r and r + 2^i for each such r mod
// 2^i, with T^i(r + 2^i) = T^i(r) + 3^c(i), so only the survivors of each
// level are stepped on (about 4 steps for each survivor of the last level
// in all, against k steps for each residue). The low lifts of an ascending
// level, then its high ones, are ascending in turn.
//
// aSafe as stated for ConvergenceSieve: for N = 2^k a + r and r = 2^i q + s
// (s < 2^i), T^i(N) - N = a slope + T^i(s) - s - q (2^i - 3^c); where
// slope < 0 the gap is largest at q = 0 and where slope > 0 it is most
// negative there, so the residues s < 2^i of level i decide it.
ConvergenceSieve BuildSieveByLevels(unsigned bits, unsigned threads) {
  if (bits < 1 || bits > kMaxConvergenceBits)
    throw std::invalid_argument("sieve size out of range");
  Level level = {{{0, 0, 0}}};
  size_t size = 1;
  LiftBounds bounds;
  for (unsigned i = 1; i <= bits; ++i) {
    // About one piece a thread, none below 2^14 residues: small levels run
    // on the calling thread, where handing out work costs more.
    const hailstone::Pieces pieces(0, size - 1, threads, {1 << 14, uint64_t{1} << 32, 1});
    const size_t count = pieces.Count();
    Level next(2 * count);
    std::vector<LiftBounds> found(count, bounds);
    hailstone::RunPieces(pieces, [&](uint64_t t, uint64_t first, uint64_t last) {
      for (uint32_t high = 0; high < 2; ++high) {
        TableVector<Lifted>& out = next[high * count + t];
        out.reserve(last - first + 1);
        Lift(level, first, last + 1, high, i, bits, found[t], out);
      }
    });
    for (const LiftBounds& f : found) {
      bounds.aSafe = std::max(bounds.aSafe, f.aSafe);
      bounds.longest = std::max(bounds.longest, f.longest);
      bounds.fallOdd = std::max(bounds.fallOdd, f.fallOdd);
    }
    level.swap(next);
    size = 0;
    for (const TableVector<Lifted>& segment : level) size += segment.size();
  }
  ConvergenceSieve sieve;
  sieve.bits = bits;
  sieve.aSafe = bounds.aSafe;
  sieve.longestSkippedGlide = bounds.longest;
  sieve.dropSlope = kPow3[bounds.fallOdd] << (bits - bounds.fallOdd);
  sieve.survivors.reserve(size);
  sieve.jump.reserve(size);
  // Each segment let go once copied, to keep the peak near the table's
  // size plus the last level's (about 90 MB at 2^28).
  for (TableVector<Lifted>& segment : level) {
    for (const Lifted& l : segment) {
      sieve.survivors.push_back(l.r);
      sieve.jump.push_back(l.v << 7 | uint64_t{l.c >> 6} << 6 | (l.c & 63));
    }
    TableVector<Lifted>().swap(segment);
  }
  return sieve;
}

ConvergenceSieve BuildConvergenceSieve(unsigned bits, unsigned threads) {
  if (bits < 1 || bits > kMaxConvergenceBits)
    throw std::invalid_argument("sieve size out of range");
  if (bits <= kLevelBuildBits) {
    ConvergenceSieve sieve = BuildSieveByLevels(bits, threads);
    SetRunStarts(sieve, threads);
    return sieve;
  }
  const ConvergenceSieve base = BuildConvergenceSieve(bits - kMaxLiftBits, threads);
  ConvergenceSieve sieve = JoinSieve(base, BuildSieveLift(base, kMaxLiftBits, threads), threads);
  SetRunStarts(sieve, threads);
  return sieve;
}

const ConvergenceSieve& GetConvergenceSieve(unsigned bits, unsigned threads) {
  static std::mutex mutex;
  static std::map<unsigned, std::unique_ptr<ConvergenceSieve>> built;
  const std::lock_guard<std::mutex> lock(mutex);
  std::unique_ptr<ConvergenceSieve>& slot = built[bits];
  if (!slot) slot = std::make_unique<ConvergenceSieve>(BuildConvergenceSieve(bits, threads));
  return *slot;
}

unsigned DefaultLiftBits(unsigned sieveBits) {
  // About a third fewer N to follow for a few milliseconds (2^28: 28 MB,
  // 2 ms on 15 threads); below 2^16 the scan's own cost is the larger.
  return sieveBits >= 16 && sieveBits + kMaxLiftBits <= kMaxLiftedSieveBits ? kMaxLiftBits : 0;
}

unsigned DefaultSieveBits(const U128& lo, const U128& count) {
  // A larger sieve leaves fewer N to follow (1.7% of residues survive 2^25,
  // 1.3% 2^28) for its build (2^28 and its lift: about 0.2 s on one thread
  // in a fresh process, 77 MB), and every N below 2^k is walked plainly.
  // So a range at or above 2^k takes it from 2^(k+6) N on (2^34 N near
  // 2^66: a tenth less time than with 2^25, near 2^40 as much), any other
  // from 2^(k+10) N (1..2^32 took twice as long with 2^28 as with 2^22).
  const int width = static_cast<int>(BitWidth(count));
  const int above = std::min(width - 6, static_cast<int>(BitWidth(lo)) - 1);
  return static_cast<unsigned>(std::clamp(std::max(width - 10, above), 12, 28));
}

}  // namespace hailstone::wide::detail
