#include "field.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "hailstone/pieces.h"

namespace hailstone::wide {

StepLimitReached::StepLimitReached(uint64_t n, uint64_t limit)
    : std::runtime_error(std::to_string(n) + " has not fallen below itself after " +
                         std::to_string(limit) + " steps"),
      n_(n) {}

namespace detail {

// The scan's runs: at most 2^12 N, inside one sieve block.
constexpr unsigned kRunBits = 12;

U128 FromBig(const BigInt& v) {
  const BigInt mask = (BigInt(1) << 64) - 1;
  return (U128{static_cast<uint64_t>((v >> 64) & mask)} << 64) |
         U128{static_cast<uint64_t>(v & mask)};
}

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

}  // namespace

const std::vector<WalkStride>& GetWalkStrides() {
  static const std::vector<WalkStride> strides = [] {
    std::vector<WalkStride> table(size_t{1} << kWalkStrideBits);
    for (uint32_t r = 0; r < table.size(); ++r) {
      uint64_t v = r;
      unsigned c = 0;
      uint64_t minSlope = UINT64_MAX;
      uint64_t minRest = 0;
      for (unsigned i = 1; i <= kWalkStrideBits; ++i) {
        if ((v & 1) != 0) {
          v = (3 * v + 1) / 2;
          ++c;
        } else {
          v /= 2;
        }
        const uint64_t slope = kPow3[c] << (kWalkStrideBits - i);
        if (slope < minSlope) {
          minSlope = slope;
          minRest = v;
        }
      }
      table[r] = {static_cast<uint32_t>(v << 5 | c), static_cast<uint32_t>(minSlope),
                  static_cast<uint32_t>(minRest)};
    }
    return table;
  }();
  return strides;
}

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

namespace {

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

// Past 2^22 the levels' own traffic (two levels of 16-byte residues in
// memory at once, each written whole) costs more than their steps: the
// table is the 2^(k-6) one lifted 6 levels instead (see BuildSieveLift),
// each lift that stands stepped its last 6 steps once, written straight
// to its place. The lifts r + j 2^(k-6) of one j come in the order of r,
// and all of j before those of j + 1, so the table stays ascending. Its
// bounds are the smaller table's and the lift's: a residue falls in the
// first k-6 levels or in the last 6.
ConvergenceSieve Compose(const ConvergenceSieve& base, const SieveLift& lift, unsigned threads) {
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
  SetRunStarts(sieve, threads);
  return sieve;
}

}  // namespace

ConvergenceSieve BuildConvergenceSieve(unsigned bits, unsigned threads) {
  if (bits < 1 || bits > kMaxConvergenceBits)
    throw std::invalid_argument("sieve size out of range");
  if (bits <= kLevelBuildBits) {
    ConvergenceSieve sieve = BuildSieveByLevels(bits, threads);
    SetRunStarts(sieve, threads);
    return sieve;
  }
  const ConvergenceSieve base = BuildConvergenceSieve(bits - kMaxLiftBits, threads);
  return Compose(base, BuildSieveLift(base, kMaxLiftBits, threads), threads);
}

const ConvergenceSieve& GetConvergenceSieve(unsigned bits, unsigned threads) {
  static std::mutex mutex;
  static std::map<unsigned, std::unique_ptr<ConvergenceSieve>> built;
  const std::lock_guard<std::mutex> lock(mutex);
  std::unique_ptr<ConvergenceSieve>& slot = built[bits];
  if (!slot) slot = std::make_unique<ConvergenceSieve>(BuildConvergenceSieve(bits, threads));
  return *slot;
}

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
        if ((v & 1) != 0) {
          v = (3 * v + 1) / 2;
          ++odd;
        } else {
          v /= 2;
        }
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

unsigned DefaultLiftBits(unsigned sieveBits) {
  // About a third fewer N to follow for a few milliseconds (2^28: 28 MB,
  // 2 ms on 15 threads); below 2^16 the scan's own cost is the larger.
  return sieveBits >= 16 && sieveBits + kMaxLiftBits <= kMaxLiftedSieveBits ? kMaxLiftBits : 0;
}

unsigned DefaultSieveBits(const U128& count) {
  // Building the table costs about as much as checking 32 * 2^k N (2^28:
  // 0.6 s on 15 threads, 40 MB), and past 2^28 a larger one saves little.
  const int bits = static_cast<int>(BitWidth(count)) - 10;
  return static_cast<unsigned>(std::clamp(bits, 12, 28));
}

namespace {

// ---- Exact fallbacks in multiprecision, one step at a time. ----

struct ExactWalk {
  bool limited = false;
  uint64_t steps = 0;
  BigInt high;
  BigInt value;
};

// Steps w on while its value is at least floor, at most limit steps in all.
void ExactWhileAtLeast(ExactWalk& w, const BigInt& floor, uint64_t limit) {
  while (w.value >= floor) {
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

ExactWalk ExactBelow(const BigInt& n, uint64_t limit) {
  ExactWalk w;
  w.value = n;
  w.high = n;
  ExactWhileAtLeast(w, n, limit);
  return w;
}

void ExactToOne(ExactWalk& w, uint64_t limit) { ExactWhileAtLeast(w, 2, limit); }

// ---- The highest value from each small N down to 1. ----

constexpr unsigned kPeakBits = 20;
constexpr uint64_t kPeakEnd = uint64_t{1} << kPeakBits;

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

// Goes on from v down to 1, high taking the largest value.
Stop WalkToOne(U128& v, uint64_t& steps, U128& high, uint64_t limit, const uint64_t* peaks) {
  for (;;) {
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

// ---- Pieces and the sieve's blocks. ----

// The searches' pieces, aligned to blocks of 2^k so that runs and sieve
// blocks do not straddle them: about 32 a thread, none below 2^least N,
// never more than 2^most of them (the record searches keep a list for
// each).
hailstone::BlockPieces<U128> PiecesOf(const U128& from, const U128& hi, unsigned threads,
                                      unsigned least, unsigned most) {
  return {from, hi, threads, {uint64_t{1} << least, uint64_t{1} << 26, 32, uint64_t{1} << most}};
}

// Progress over the whole of lo..hi, those before the scan's first N
// (1, which no search follows) counted as done; none where the range's
// size passes 64 bits.
hailstone::PieceProgress ProgressOf(const FieldOptions& options, const U128& lo, const U128& from,
                                    const U128& hi) {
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
Ceiling JumpCeiling(uint64_t pow3k) { return {pow3k, 1}; }

// The same for the residues a sieve or its lift drops (see
// ConvergenceSieve): 2 (a+2) dropSlope.
Ceiling DropCeiling(uint64_t dropSlope) { return {dropSlope, 2}; }

// From 2^76 on, 3^c a + T^k(r) could pass 2^128; such N go the plain way.
const U128 kJumpEnd = U128{1} << 76;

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

// The survivors of one run, jumped, waiting to be walked together: one
// walk at a time waits on each stride's table load and guesses wrong where
// it ends, while a round of independent strides overlaps them. Room for a
// whole run, so that adding one is a store, not a branch; a walk is one
// record, so that a round keeps its few arrays in registers.
struct BatchWalk {
  U128 v;
  uint64_t steps;
  uint32_t at;  // index into n
};

struct StrideBatch {
  explicit StrideBatch(size_t room = 0) : n(room), walks(room), next(room), slow(room) {}
  size_t count = 0;
  std::vector<U128> n;
  std::vector<BatchWalk> walks, next;
  std::vector<BatchWalk> slow;  // walks left to the careful walk
};

struct RoundEnd {
  size_t kept, slow;
  uint64_t highs;  // of the values kept, or'ed
};

// One round of the batch (see FlushBatch), each in a function of its own:
// the loops are short of registers, and each spill is a load and a store a
// walk.
template <bool kNearLimit>
[[gnu::noinline]] RoundEnd WideRound(const BatchWalk* walks, size_t m, BatchWalk* next,
                                     BatchWalk* slowWalks, const U128* n, const WalkStride* strides,
                                     const U128 quiet, uint64_t limit) {
  constexpr unsigned kK = kWalkStrideBits;
  constexpr uint64_t kMask = (uint64_t{1} << kK) - 1;
  // v < qv says both a < quiet and v < 2^100 (qv is at most 2^100).
  const U128 qv = std::min(quiet, U128{1} << (100 - kK)) << kK;
  BatchWalk* const nextStart = next;
  BatchWalk* const slowStart = slowWalks;
  for (const BatchWalk* w = walks; w != walks + m; ++w) {
    const U128 v = w->v;
    const uint32_t at = w->at;
    const WalkStride s = strides[Low64(v) & kMask];
    const unsigned c = s.end & 31;
    const uint64_t steps = w->steps + kK + c;
    bool plain = v < qv;
    if constexpr (kNearLimit) plain &= steps <= limit;
    // The sums of a 128-bit and a narrow value in 64-bit halves: as 128-bit
    // sums GCC builds the narrow one's zero high half on the stack.
    const uint64_t alo = Low64(v) >> kK | High64(v) << (64 - kK), ahi = High64(v) >> kK;
    const U128 lowLo = U128{alo} * s.minSlope;
    const uint64_t llo = Low64(lowLo), lhi = High64(lowLo) + ahi * s.minSlope;
    const U128& start = n[at];
    const bool up = (U128{lhi} << 64 | llo) >= start;
    const uint64_t rlo = llo + s.minRest;
    const bool fell = (U128{lhi + (rlo < llo)} << 64 | rlo) < start;
    *slowWalks = *w;
    slowWalks += (!plain | !(up | fell)) ? 1 : 0;
    const U128 afterLo = U128{alo} * kPow3[c];
    const uint64_t xlo = Low64(afterLo) + (s.end >> 5);
    const uint64_t xhi = High64(afterLo) + ahi * kPow3[c] + (xlo < Low64(afterLo));
    *next = {U128{xhi} << 64 | xlo, steps, at};
    next += (plain & up) ? 1 : 0;
  }
  return {static_cast<size_t>(next - nextStart), static_cast<size_t>(slowWalks - slowStart), 1};
}

// Every value and every N below 2^64: a is one word and each product one
// multiplication.
[[gnu::noinline]] RoundEnd NarrowRound(const BatchWalk* walks, size_t m, BatchWalk* next,
                                       BatchWalk* slowWalks, const U128* n,
                                       const WalkStride* strides, const U128 quiet,
                                       uint64_t limit) {
  constexpr unsigned kK = kWalkStrideBits;
  constexpr uint64_t kMask = (uint64_t{1} << kK) - 1;
  const uint64_t q = High64(quiet) != 0 ? UINT64_MAX : Low64(quiet);
  size_t kept = 0, slow = 0;
  uint64_t highs = 0;
  for (size_t j = 0; j < m; ++j) {
    const uint64_t v = Low64(walks[j].v);
    const uint32_t at = walks[j].at;
    const WalkStride s = strides[v & kMask];
    const unsigned c = s.end & 31;
    const uint64_t a = v >> kK;
    const uint64_t steps = walks[j].steps + kK + c;
    const bool plain = (a < q) & (steps <= limit);
    const U128 low = U128{a} * s.minSlope;
    const uint64_t start = Low64(n[at]);
    const bool up = low >= start;
    const bool fell = low + s.minRest < start;
    slowWalks[slow] = walks[j];
    slow += (!plain | !(up | fell)) ? 1 : 0;
    const U128 after = U128{a} * kPow3[c] + (s.end >> 5);
    highs |= High64(after);
    next[kept] = {after, steps, at};
    kept += (plain & up) ? 1 : 0;
  }
  return {kept, slow, highs};
}

// Takes, for every walk of the batch at once and round by round, the
// strides WalkBelowFast<true, false> would take in one step: quiet ones
// (a < quiet: nothing in them tops high, which therefore no round changes)
// that stay below 2^100 and within the limit, where the stride's lowest
// point shows the walk either stays up (taken) or falls (done). A walk
// that meets any other stride, or is still up after the last round, goes
// on from there in follow, which makes the same choices one step at a
// time; those walks run in the order of their N, as if each had been
// followed alone, so the first N to reach the highest value is named.
// The jump's own values are below the thread's high (batches are made
// only then), so a walk that falls in a round changes nothing, and follow
// starts the others' highest from the thread's high.
template <class Follow>
void FlushBatch(StrideBatch& b, const U128& quiet, uint64_t limit, const WalkStride* strides,
                Follow&& follow) {
  size_t m = b.count;
  if (m == 0) return;
  b.count = 0;
  constexpr unsigned kRounds = 4;
  const U128* n = b.n.data();
  BatchWalk* slowWalks = b.slow.data();
  size_t slow = 0;
  // A batch's walks start from a jump (at most 2 kMaxConvergenceBits
  // steps), and a round adds at most 2K steps to each.
  const bool nearLimit = 2 * kMaxConvergenceBits + kRounds * 2 * kWalkStrideBits > limit;
  // Where every value and every N of a round fits 64 bits (near 2^40,
  // nearly every round), its strides are taken in 64-bit words. The
  // batch's N ascend with their index, so the last is the largest.
  uint64_t highs = High64(n[m - 1]);
  for (size_t j = 0; j < m && highs == 0; ++j) highs |= High64(b.walks[j].v);
  for (unsigned round = 0; round < kRounds && m != 0; ++round) {
    const RoundEnd end = highs == 0  ? NarrowRound(b.walks.data(), m, b.next.data(),
                                                   slowWalks + slow, n, strides, quiet, limit)
                         : nearLimit ? WideRound<true>(b.walks.data(), m, b.next.data(),
                                                       slowWalks + slow, n, strides, quiet, limit)
                                     : WideRound<false>(b.walks.data(), m, b.next.data(),
                                                        slowWalks + slow, n, strides, quiet, limit);
    highs |= end.highs;
    slow += end.slow;
    m = end.kept;
    std::swap(b.walks, b.next);
  }
  for (size_t j = 0; j < m; ++j) slowWalks[slow++] = b.walks[j];
  // A handful a run: sorted in place by N's index.
  for (size_t i = 1; i < slow; ++i) {
    for (size_t j = i; j > 0 && slowWalks[j - 1].at > slowWalks[j].at; --j) {
      std::swap(slowWalks[j - 1], slowWalks[j]);
    }
  }
  for (size_t i = 0; i < slow; ++i) {
    Jumped j{slowWalks[i].v, slowWalks[i].steps, 0};
    follow(n[slowWalks[i].at], j);
  }
}

inline unsigned Mod9(const U128& n) {
  // 2^64 = 7 mod 9.
  return static_cast<unsigned>((High64(n) % 9 * 7 + Low64(n) % 9) % 9);
}

// A step limit shorter than the glides the sieve vouches for would let it
// drop N the limit should name: then every N is followed.
const ConvergenceSieve* SieveOf(const FieldShortcuts& shortcuts, const FieldOptions& options,
                                unsigned threads) {
  if (shortcuts.sieveBits == 0) return nullptr;
  const ConvergenceSieve& sieve = GetConvergenceSieve(shortcuts.sieveBits, threads);
  return sieve.longestSkippedGlide <= options.stepLimit ? &sieve : nullptr;
}

// The smallest N from which the smaller N that leads to it, (b N - d) / q,
// is at least `least`; past hi, or 0 when the rule is off.
U128 RuleStart(const U128& least, unsigned q, unsigned b, unsigned d, const U128& hi) {
  const BigInt start = (ToBig(least) * q + d + b - 1) / b;
  return start > ToBig(hi) ? U128{0} : FromBig(start);
}

// Appends, in order, each record of the pieces whose value beats every
// record already there.
template <class Record, class Value>
void KeepRising(const std::vector<std::vector<Record>>& pieces, Value value,
                std::vector<Record>& records) {
  for (const std::vector<Record>& piece : pieces) {
    for (const Record& r : piece) {
      if (records.empty() || value(records.back()) < value(r)) records.push_back(r);
    }
  }
}

// A low step limit can make most N candidates: only the lowest `most` are
// kept, in a max-heap. Out of line, so that the walk around it stays as
// tight as without it (inlined, it cost the check 18%).
[[gnu::noinline]] void KeepLowest(std::vector<BigInt>& kept, uint64_t most, const U128& n) {
  if (kept.size() < most) {
    kept.push_back(ToBig(n));
    std::push_heap(kept.begin(), kept.end());
  } else if (!kept.empty() && ToBig(n) < kept.front()) {
    std::pop_heap(kept.begin(), kept.end());
    kept.back() = ToBig(n);
    std::push_heap(kept.begin(), kept.end());
  }
}

}  // namespace

// Which N the check follows. Each rule names, for the N it leaves out, a
// reason it falls below itself, and shows that its values until then are
// no higher than values the check sees or bounds:
// - Sieve (see ConvergenceSieve): residues that fall within k steps fall,
//   for a >= aSafe; their values until then are among those DropCeiling
//   bounds, and the check drops them only once it has met a value at least
//   that high, so the highest value stays exact. Below aSafe every N is
//   followed. Survivors jump over their first k steps only once the check
//   has met a value as high as JumpCeiling, far higher: until then they
//   are walked from N, and a part's first N need not wait for it to drop
//   N.
// - 3q+2: m = 2q+1 is odd and m -> 3m+1 = 2N -> N, all of it above m, so
//   the values of m until it falls below m (< N) include all of N's until
//   N falls below N.
// - 9q+4: m = 8q+3 -> 24q+10 -> 12q+5 -> 36q+16 -> 18q+8 -> 9q+4 = N, all
//   above m: the same holds.
// Both last rules are used only where m is in the range and at least 2;
// then m is followed or left out by a rule in turn, and the chain ends.
//
// The N named as reaching the highest value is the lowest followed one
// that does: pieces go to each thread in ascending order, and the first N
// of a thread to reach the range's highest value H raises that thread's
// high to H (nothing before it reached H, H being the highest), so the
// lowest of the threads' first N to reach H is it, whatever the timing.
// The sieve never leaves out such an N: it drops only N whose values are
// no higher than the thread's high, which is below H until one reaches it.
VerifyResult VerifyWith(const U128& lo, const U128& hi, const FieldOptions& options,
                        const FieldShortcuts& shortcuts, const U128& floor, const U128& ceiling) {
  if (lo < 1 || lo > hi || floor > lo || (ceiling != 0 && ceiling < hi)) {
    throw std::invalid_argument("check range needs 1 <= low <= high <= 2^128 - 1");
  }
  const unsigned threads = options.threads;
  const ConvergenceSieve* sieve = SieveOf(shortcuts, options, threads);
  const SieveLift* lift = nullptr;
  if (sieve != nullptr && shortcuts.liftBits != 0) {
    const SieveLift& l = GetSieveLift(sieve->bits, shortcuts.liftBits, threads);
    if (l.longestSkippedGlide <= options.stepLimit) lift = &l;
  }
  VerifyResult result;
  result.sieveBits = sieve != nullptr ? sieve->bits + (lift != nullptr ? lift->bits : 0) : 0;
  result.liftBits = lift != nullptr ? lift->bits : 0;
  // 1 does not fall below itself: it is where every trajectory ends.
  result.highest = 1;
  result.highestAt = lo == 1 ? 1 : 0;
  if (hi == 1) return result;
  const U128 start = std::max(lo, U128{2});
  const U128 least = std::max(floor != 0 ? floor : lo, U128{2});
  const U128 from3 = shortcuts.mod9 ? RuleStart(least, 3, 2, 1, hi) : U128{0};
  const U128 from9 = shortcuts.mod9 ? RuleStart(least, 9, 8, 5, hi) : U128{0};
  const Ceiling jumpCeiling = JumpCeiling(sieve != nullptr ? kPow3[sieve->bits] : 0);
  const Ceiling dropCeiling = DropCeiling(sieve != nullptr ? sieve->dropSlope : 0);
  const Ceiling liftCeiling = DropCeiling(lift != nullptr ? lift->dropSlope : 0);
  const uint64_t limit = options.stepLimit;
  const U128 top = ceiling != 0 ? ceiling : hi;

  const WalkStride* strides = GetWalkStrides().data();
  // A cache line or more each: a thread counts into its own on every
  // survivor.
  struct alignas(64) Local {
    uint64_t followed = 0;
    U128 high = 0;
    U128 quiet = 0;   // QuietBelow(high)
    U128 highAt = 0;  // the first N to reach high
    BigInt bigHigh;   // a value past 2^128, met in multiprecision
    U128 bigHighAt = 0;
    std::vector<BigInt> candidates;  // a max-heap of the lowest candidatesKept
    uint64_t candidateCount = 0;
    StrideBatch batch;
    std::vector<U128> pending;  // see FollowDependents
    BigInt dependentHigh;
    U128 dependentHighAt = 0;
  };
  // A witness that has not fallen shows nothing of the N its rule left
  // out: those are followed on their own here, and any of them that has not
  // fallen either in turn. Each such N has one witness, so the thread that
  // names the witness answers for it, past this part's end too (up to the
  // whole range's). Their highest values are kept apart from the thread's,
  // which decides what the sieve may drop in piece order.
  auto FollowDependents = [&](Local& local, const U128& witness) {
    if (!shortcuts.mod9) return;
    std::vector<U128>& pending = local.pending;
    pending.push_back(witness);
    while (!pending.empty()) {
      const U128 m = pending.back();
      pending.pop_back();
      const U128 room = top - m;
      U128 next[2];
      unsigned count = 0;
      // m = 2q+1 leads to 3q+2, m = 8q+3 to 9q+4.
      if ((Low64(m) & 1) != 0 && (m >> 1) + 1 <= room) next[count++] = m + (m >> 1) + 1;
      if ((Low64(m) & 7) == 3 && (m >> 3) + 1 <= room) next[count++] = m + (m >> 3) + 1;
      for (unsigned k = 0; k < count; ++k) {
        const U128 d = next[k];
        ++local.followed;
        U128 v = d;
        U128 high = d;
        uint64_t steps = 0;
        const Stop stop = WalkBelow<true>(d, v, steps, high, limit);
        bool fell = stop == Stop::kBelow;
        BigInt bigHigh;
        if (stop == Stop::kOverflow) {
          const ExactWalk w = ExactBelow(ToBig(d), limit);
          fell = !w.limited;
          bigHigh = w.high;
        } else if (fell) {
          bigHigh = ToBig(high);
        }
        if (!fell) {
          ++local.candidateCount;
          KeepLowest(local.candidates, options.candidatesKept, d);
          pending.push_back(d);
        } else if (d <= hi && (bigHigh > local.dependentHigh ||
                               (bigHigh == local.dependentHigh && d < local.dependentHighAt))) {
          local.dependentHigh = bigHigh;
          local.dependentHighAt = d;
        }
      }
    }
  };
  const hailstone::BlockPieces<U128> pieces = PiecesOf(start, hi, threads, 16, 40);
  std::vector<Local> locals(pieces.Workers());
  if (sieve != nullptr) {
    for (Local& local : locals) local.batch = StrideBatch(size_t{1} << kRunBits);
  }
  hailstone::RunBlockPieces(
      pieces,
      [&](unsigned t, uint64_t, const U128& from, const U128& to) {
        Local& local = locals[t];
        auto covered = [&](const U128& n) {
          if (from3 == 0 && from9 == 0) return false;
          const unsigned m = Mod9(n);
          return (m % 3 == 2 && from3 != 0 && n >= from3) || (m == 4 && from9 != 0 && n >= from9);
        };
        // By reference: a copy of its 128-bit halves, stored one way and
        // loaded another, stalls on every survivor.
        auto follow = [&](const U128& n, Jumped& j) {
          if (local.high > j.high) j.high = local.high;
          const Stop stop =
              WalkBelowFast<true, false>(n, j.v, j.steps, j.high, local.quiet, limit, strides);
          if (stop == Stop::kBelow) {
            if (j.high > local.high) {
              local.high = j.high;
              local.highAt = n;
              local.quiet = QuietBelow(local.high);
            }
            return;
          }
          if (stop == Stop::kOverflow) {
            const ExactWalk w = ExactBelow(ToBig(n), limit);
            if (!w.limited) {
              if (w.high > local.bigHigh) {
                local.bigHigh = w.high;
                local.bigHighAt = n;
              }
              return;
            }
          }
          ++local.candidateCount;
          KeepLowest(local.candidates, options.candidatesKept, n);
          FollowDependents(local, n);
        };
        // The run's jump decisions, made once (JumpCeiling divides):
        // batched where the jump's own values are below the thread's high,
        // so that a walk that falls in a round can change nothing.
        bool runBatches = false;
        bool runJumps = false;
        // Where the whole run is past both rules' starts, which residues
        // mod 9 of its survivors' r are followed: bit r % 9.
        bool runMasked = false;
        unsigned followMask = 0;
        // The lift: whether it names the run's N (it counts them then) and
        // may drop them (once their values are below high), and which bit
        // of a mask is the run's.
        bool runLifted = false;
        bool runLiftDrops = false;
        unsigned liftBit = 0;
        ScanPiece(
            from, to, sieve,
            [&](const U128& a, const U128& first) {
              FlushBatch(local.batch, local.quiet, limit, strides, follow);
              const bool drops =
                  a < kJumpEnd && (dropCeiling(a) <= local.high || local.bigHigh != 0);
              runBatches = drops && shortcuts.jump && jumpCeiling(a) <= local.high;
              runJumps = drops && shortcuts.jump && (runBatches || local.bigHigh != 0);
              const bool on3 = from3 != 0 && first >= from3;
              const bool on9 = from9 != 0 && first >= from9;
              runMasked = (from3 == 0 || on3) && (from9 == 0 || on9);
              runLifted = lift != nullptr && (a >> lift->bits) >= lift->aSafe;
              runLiftDrops = runLifted && drops &&
                             (liftCeiling(a >> lift->bits) <= local.high || local.bigHigh != 0);
              liftBit = runLifted ? lift->BitOf(a) : 0;
              if (runLifted && !runLiftDrops) runMasked = false;
              if (runBatches && runMasked) {
                const unsigned base = Mod9(a << sieve->bits);
                followMask = 0;
                for (unsigned r = 0; r < 9; ++r) {
                  const unsigned m = (base + r) % 9;
                  if (!((on3 && m % 3 == 2) || (on9 && m == 4))) followMask |= 1u << r;
                }
              }
              return drops;
            },
            [&](const U128& base, const U128& a, size_t i0, size_t i1) {
              if (runBatches && runMasked) {
                // The run's loop without a branch on any N: each is
                // written to the batch and kept there (and counted) or
                // overwritten.
                const uint32_t* kept = sieve->survivors.data();
                const uint64_t* masks = runLifted ? lift->masks.data() : nullptr;
                StrideBatch& batch = local.batch;
                U128* ns = batch.n.data();
                BatchWalk* walks = batch.walks.data();
                size_t count = batch.count;
                const size_t before = count;
                for (size_t i = i0; i < i1; ++i) {
                  const uint32_t r = kept[i];
                  uint64_t keep = followMask >> (r % 9);
                  if (masks != nullptr) keep &= masks[i] >> liftBit;
                  keep &= 1;
                  const Jumped j = Jump(*sieve, a, i);
                  ns[count] = base + r;
                  walks[count] = {j.v, j.steps, static_cast<uint32_t>(count)};
                  count += keep;
                }
                batch.count = count;
                local.followed += count - before;
                return;
              }
              for (size_t i = i0; i < i1; ++i) {
                const U128 n = base + sieve->survivors[i];
                if (covered(n)) continue;
                const bool liftKeeps = !runLifted || (lift->masks[i] >> liftBit & 1) != 0;
                if (!liftKeeps && runLiftDrops) continue;
                if (liftKeeps) ++local.followed;
                Jumped j = runJumps ? Jump(*sieve, a, i) : Jumped{n, 0, n};
                if (runBatches) {
                  const size_t count = local.batch.count++;
                  local.batch.n[count] = n;
                  local.batch.walks[count] = {j.v, j.steps, static_cast<uint32_t>(count)};
                } else {
                  follow(n, j);
                }
              }
            },
            [&](const U128& n, bool dropped) {
              FlushBatch(local.batch, local.quiet, limit, strides, follow);
              if (covered(n)) return;
              if (!dropped) ++local.followed;
              Jumped j{n, 0, n};
              follow(n, j);
            },
            lift);
        FlushBatch(local.batch, local.quiet, limit, strides, follow);
      },
      ProgressOf(options, lo, start, hi));
  result.followed = 0;
  auto offer = [&](const BigInt& high, const U128& at) {
    if (high > result.highest ||
        (high == result.highest && high > 1 && ToBig(at) < result.highestAt)) {
      result.highest = high;
      result.highestAt = ToBig(at);
    }
  };
  for (Local& local : locals) {
    result.followed += local.followed;
    if (local.high != 0) offer(ToBig(local.high), local.highAt);
    if (local.bigHigh != 0) offer(local.bigHigh, local.bigHighAt);
    if (local.dependentHighAt != 0) offer(local.dependentHigh, local.dependentHighAt);
    result.candidates.insert(result.candidates.end(), local.candidates.begin(),
                             local.candidates.end());
    result.candidateCount += local.candidateCount;
  }
  std::sort(result.candidates.begin(), result.candidates.end());
  if (result.candidates.size() > options.candidatesKept) {
    result.candidates.resize(static_cast<size_t>(options.candidatesKept));
  }
  return result;
}

// The glide of a residue that falls within k steps is its i + c for every
// a >= aSafe (see ConvergenceSieve), at most longestSkippedGlide: once a
// piece has a glide that long, no such N can beat it and only survivors
// are followed.
std::vector<GlideRecord> GlideRecordsWith(uint64_t lo, uint64_t hi, const FieldOptions& options,
                                          const FieldShortcuts& shortcuts) {
  if (lo < 2 || lo > hi) throw std::invalid_argument("glide records need 2 <= low <= high");
  const unsigned threads = options.threads;
  const ConvergenceSieve* sieve = SieveOf(shortcuts, options, threads);
  const uint64_t limit = options.stepLimit;
  const hailstone::BlockPieces<U128> pieces = PiecesOf(lo, hi, threads, 16, 20);
  const WalkStride* strides = GetWalkStrides().data();
  std::vector<std::vector<GlideRecord>> local(pieces.Count());
  hailstone::RunBlockPieces(
      pieces,
      [&](unsigned, uint64_t p, const U128& from, const U128& to) {
        std::vector<GlideRecord>& mine = local[p];
        uint64_t best = 0;
        auto follow = [&](const U128& n, Jumped j) {
          U128 unused = 0;
          const Stop stop = WalkBelowFast<false>(n, j.v, j.steps, unused, 0, limit, strides);
          uint64_t glide = j.steps;
          if (stop == Stop::kOverflow) {
            const ExactWalk w = ExactBelow(ToBig(n), limit);
            if (w.limited) throw StepLimitReached(Low64(n), limit);
            glide = w.steps;
          } else if (stop == Stop::kLimit) {
            throw StepLimitReached(Low64(n), limit);
          }
          if (glide > best) {
            best = glide;
            mine.push_back({Low64(n), glide});
          }
        };
        ScanPiece(
            from, to, sieve,
            [&](const U128& a, const U128&) {
              return a < kJumpEnd && best >= sieve->longestSkippedGlide;
            },
            [&](const U128& base, const U128& a, size_t i0, size_t i1) {
              for (size_t i = i0; i < i1; ++i) {
                const U128 n = base + sieve->survivors[i];
                follow(n, shortcuts.jump ? Jump(*sieve, a, i) : Jumped{n, 0, n});
              }
            },
            [&](const U128& n, bool) {
              follow(n, Jumped{n, 0, n});
            });
      },
      ProgressOf(options, lo, lo, hi));
  std::vector<GlideRecord> records;
  KeepRising(
      local, [](const GlideRecord& r) { return r.glide; }, records);
  return records;
}

// Let w be the first value below N and P the highest peak of the N of
// floor..N-1. If w >= floor, w is one of those N, so peak(w) <= P and N
// is a record exactly when the values before w top P: only N whose
// w < floor, and those a piece keeps, are followed on to 1. A piece keeps
// each N whose value so found tops the peak of every earlier one it kept
// (that best is never more than P, so nothing it drops is a record), and
// the merge keeps those that top every record before them.
//
// The sieve: a residue that falls within k steps has w >= N / 2^k (no step
// more than halves), so w >= lo once a >= lo; its values before w are
// among those JumpCeiling bounds, so once a piece has a value that high it
// cannot be a record there and only survivors are followed. No rule of the
// check's 3q+2 kind is used: the peak of the N left out would have to be
// seen anyway.
std::vector<PathRecord> PathRecordsWith(uint64_t lo, uint64_t hi, const FieldOptions& options,
                                        const FieldShortcuts& shortcuts, uint64_t floor) {
  if (floor == 0) floor = lo;
  if (lo < 1 || lo > hi || floor > lo) {
    throw std::invalid_argument("path records need 1 <= low <= high");
  }
  std::vector<PathRecord> records;
  if (lo == 1) records.push_back({1, 1});
  if (hi == 1) return records;
  const uint64_t start = std::max<uint64_t>(lo, 2);
  const unsigned threads = options.threads;
  const ConvergenceSieve* sieve = SieveOf(shortcuts, options, threads);
  const Ceiling jumpCeiling = JumpCeiling(sieve != nullptr ? kPow3[sieve->bits] : 0);
  const uint64_t limit = options.stepLimit;
  const uint64_t* peaks = Peaks().data();
  const U128 low = floor;
  const hailstone::BlockPieces<U128> pieces = PiecesOf(start, hi, threads, 20, 20);
  const WalkStride* strides = GetWalkStrides().data();
  std::vector<std::vector<PathRecord>> local(pieces.Count());
  hailstone::RunBlockPieces(
      pieces,
      [&](unsigned, uint64_t p, const U128& from, const U128& to) {
        std::vector<PathRecord>& mine = local[p];
        U128 best = 0;  // saturated once a peak passes 2^128
        U128 quiet = 0;
        BigInt bigBest;
        auto follow = [&](const U128& n, Jumped j) {
          if (best > j.high) j.high = best;
          Stop stop = WalkBelowFast<true>(n, j.v, j.steps, j.high, quiet, limit, strides);
          // An N that is kept gets its whole peak, so that every value a piece
          // reports is one anybody can check.
          if (stop == Stop::kBelow && (j.v < low || j.high > best)) {
            stop = WalkToOne(j.v, j.steps, j.high, limit, peaks);
          }
          if (stop == Stop::kBelow) {
            if (j.high > best) {
              best = j.high;
              quiet = QuietBelow(best);
              bigBest = ToBig(best);
              mine.push_back({Low64(n), bigBest});
            }
            return;
          }
          if (stop == Stop::kOverflow) {
            ExactWalk w = ExactBelow(ToBig(n), limit);
            if (!w.limited && (w.value < floor || w.high > bigBest)) ExactToOne(w, limit);
            if (!w.limited) {
              if (w.high > bigBest) {
                bigBest = w.high;
                best = bigBest > ToBig(~U128{0}) ? ~U128{0} : FromBig(bigBest);
                quiet = QuietBelow(best);
                mine.push_back({Low64(n), w.high});
              }
              return;
            }
          }
          throw StepLimitReached(Low64(n), limit);
        };
        ScanPiece(
            from, to, sieve,
            [&](const U128& a, const U128&) {
              return a < kJumpEnd && a >= low && jumpCeiling(a) <= best;
            },
            [&](const U128& base, const U128& a, size_t i0, size_t i1) {
              for (size_t i = i0; i < i1; ++i) {
                const U128 n = base + sieve->survivors[i];
                follow(n, shortcuts.jump ? Jump(*sieve, a, i) : Jumped{n, 0, n});
              }
            },
            [&](const U128& n, bool) {
              follow(n, Jumped{n, 0, n});
            });
      },
      ProgressOf(options, lo, start, hi));
  KeepRising(
      local, [](const PathRecord& r) { return r.peak; }, records);
  return records;
}

}  // namespace detail

namespace {

const BigInt& Max128() {
  static const BigInt max = (BigInt(1) << 128) - 1;
  return max;
}

}  // namespace

VerifyResult Verify(const BigInt& lo, const BigInt& hi, const FieldOptions& options) {
  if (lo < 1 || lo > hi || hi > Max128()) {
    throw std::invalid_argument("check range needs 1 <= low <= high <= 2^128 - 1");
  }
  detail::FieldShortcuts shortcuts;
  const detail::U128 span = detail::FromBig(hi - lo);
  shortcuts.sieveBits = detail::DefaultSieveBits(span == ~detail::U128{0} ? span : span + 1);
  shortcuts.liftBits = detail::DefaultLiftBits(shortcuts.sieveBits);
  return detail::VerifyWith(detail::FromBig(lo), detail::FromBig(hi), options, shortcuts);
}

VerifyResult VerifyPart(const BigInt& lo, const BigInt& hi, const BigInt& from, const BigInt& to,
                        const FieldOptions& options) {
  if (lo < 1 || lo > from || from > to || to > hi || hi > Max128()) {
    throw std::invalid_argument(
        "a part of a check needs 1 <= low <= from <= to <= high <= 2^128 - 1");
  }
  detail::FieldShortcuts shortcuts;
  const detail::U128 span = detail::FromBig(hi - lo);
  shortcuts.sieveBits = detail::DefaultSieveBits(span == ~detail::U128{0} ? span : span + 1);
  shortcuts.liftBits = detail::DefaultLiftBits(shortcuts.sieveBits);
  return detail::VerifyWith(detail::FromBig(from), detail::FromBig(to), options, shortcuts,
                            detail::FromBig(lo), detail::FromBig(hi));
}

BigInt HighestBeforeFall(const BigInt& n) {
  if (n < 1) throw std::invalid_argument("a highest value needs N >= 1");
  if (n == 1) return 1;
  return detail::ExactBelow(n, UINT64_MAX).high;
}

bool FallsBelowWithin(const BigInt& n, uint64_t limit) {
  if (n < 2) throw std::invalid_argument("a fall needs N >= 2");
  return !detail::ExactBelow(n, limit).limited;
}

std::vector<GlideRecord> GlideRecords(uint64_t lo, uint64_t hi, const FieldOptions& options) {
  detail::FieldShortcuts shortcuts;
  if (lo <= hi) shortcuts.sieveBits = detail::DefaultSieveBits(detail::U128{hi - lo} + 1);
  return detail::GlideRecordsWith(lo, hi, options, shortcuts);
}

std::vector<PathRecord> PathRecordsOfPart(uint64_t floor, uint64_t from, uint64_t to,
                                          const FieldOptions& options) {
  if (floor < 1 || floor > from || from > to) {
    throw std::invalid_argument("a part of a path record search needs 1 <= floor <= from <= to");
  }
  detail::FieldShortcuts shortcuts;
  shortcuts.sieveBits = detail::DefaultSieveBits(detail::U128{to - from} + 1);
  return detail::PathRecordsWith(from, to, options, shortcuts, floor);
}

uint64_t Glide(uint64_t n) {
  if (n < 2) throw std::invalid_argument("a glide needs N >= 2");
  const detail::U128 start = n;
  detail::U128 v = n;
  detail::U128 unused = 0;
  uint64_t steps = 0;
  if (detail::WalkBelow<false>(start, v, steps, unused, UINT64_MAX) == detail::Stop::kBelow) {
    return steps;
  }
  return detail::ExactBelow(n, UINT64_MAX).steps;
}

BigInt Peak(uint64_t n) {
  detail::U128 v = n;
  detail::U128 high = n;
  uint64_t steps = 0;
  if (detail::WalkToOne(v, steps, high, UINT64_MAX, detail::Peaks().data()) ==
      detail::Stop::kBelow) {
    return detail::ToBig(high);
  }
  detail::ExactWalk w;
  w.value = n;
  w.high = n;
  detail::ExactToOne(w, UINT64_MAX);
  return w.high;
}

std::vector<PathRecord> PathRecords(uint64_t lo, uint64_t hi, const FieldOptions& options) {
  detail::FieldShortcuts shortcuts;
  if (lo <= hi) shortcuts.sieveBits = detail::DefaultSieveBits(detail::U128{hi - lo} + 1);
  return detail::PathRecordsWith(lo, hi, options, shortcuts);
}

}  // namespace hailstone::wide
