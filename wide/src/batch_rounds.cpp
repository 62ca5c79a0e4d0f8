#include "batch_rounds.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "narrow_round_avx512.h"

namespace hailstone::wide::detail {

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
  return {static_cast<size_t>(next - nextStart), static_cast<size_t>(slowWalks - slowStart), 0};
}

RoundEnd NarrowRound(const NarrowRoundArgs& r) {
  constexpr unsigned kK = kWalkStrideBits;
  constexpr uint64_t kMask = (uint64_t{1} << kK) - 1;
  const uint64_t* const v = r.v;
  const uint64_t* const stepsIn = r.steps;
  const uint32_t* const atIn = r.at;
  uint64_t* const nextV = r.nextV;
  uint64_t* const nextSteps = r.nextSteps;
  uint32_t* const nextAt = r.nextAt;
  BatchWalk* const wideNext = r.wideNext;
  BatchWalk* const slowWalks = r.slowWalks;
  const U128* const n = r.n;
  const WalkStride* const strides = r.strides;
  const uint64_t q = r.q, limit = r.limit;
  size_t kept = 0, slow = 0, widened = 0;
  for (size_t j = 0; j < r.m; ++j) {
    const uint64_t vj = v[j];
    const uint32_t at = atIn[j];
    const WalkStride s = strides[vj & kMask];
    const unsigned c = s.end & 31;
    const uint64_t a = vj >> kK;
    const uint64_t steps = stepsIn[j] + kK + c;
    const bool plain = (a < q) & (steps <= limit);
    // In 64-bit halves, as in WideRound: start is one word, so a high half
    // that is not zero settles each comparison.
    const U128 low = U128{a} * s.minSlope;
    const uint64_t llo = Low64(low), lhi = High64(low);
    const uint64_t start = Low64(n[at]);
    const bool up = (lhi != 0) | (llo >= start);
    const uint64_t rlo = llo + s.minRest;
    const bool fell = ((lhi + (rlo < llo)) == 0) & (rlo < start);
    slowWalks[slow] = {U128{vj}, stepsIn[j], at};
    slow += (!plain | !(up | fell)) ? 1 : 0;
    const U128 product = U128{a} * kPow3[c];
    const uint64_t xlo = Low64(product) + (s.end >> 5);
    const uint64_t xhi = High64(product) + (xlo < Low64(product));
    const bool narrow = xhi == 0;
    nextV[kept] = xlo;
    nextSteps[kept] = steps;
    nextAt[kept] = at;
    kept += (plain & up & narrow) ? 1 : 0;
    wideNext[widened] = {U128{xhi} << 64 | xlo, steps, at};
    widened += (plain & up & !narrow) ? 1 : 0;
  }
  return {kept, slow, widened};
}

#if HAILSTONE_CHECK_AVX512
#define HAILSTONE_CHECK_CPU_HAS(NEEDS)       \
  +[] {                                      \
    __builtin_cpu_init();                    \
    return true NEEDS(HAILSTONE_NEED_CHECK); \
  }
#endif

namespace {

const NarrowRoundRow kNarrowRounds[] = {
    {"portable", "", nullptr, &NarrowRound},
#if HAILSTONE_CHECK_AVX512
    {"avx512", HAILSTONE_NEEDS_TEXT(HAILSTONE_AVX512_NEEDS),
     HAILSTONE_CHECK_CPU_HAS(HAILSTONE_AVX512_NEEDS), &NarrowRoundAvx512},
#endif
};

std::atomic<const NarrowRoundRow*> forcedNarrowRound{nullptr};

}  // namespace

std::span<const NarrowRoundRow> NarrowRounds() { return kNarrowRounds; }

bool NarrowRoundRuns(const NarrowRoundRow& row) { return row.runs == nullptr || row.runs(); }

const NarrowRoundRow& ChosenNarrowRound() {
  static const NarrowRoundRow* const chosen = [] {
    const NarrowRoundRow* last = &kNarrowRounds[0];
    for (const NarrowRoundRow& row : kNarrowRounds) {
      if (NarrowRoundRuns(row)) last = &row;
    }
    return last;
  }();
  const NarrowRoundRow* forced = forcedNarrowRound.load(std::memory_order_relaxed);
  return forced != nullptr ? *forced : *chosen;
}

void ForceNarrowRound(const NarrowRoundRow* row) {
  if (row != nullptr && !NarrowRoundRuns(*row)) {
    throw std::logic_error("this processor lacks the round's instructions");
  }
  forcedNarrowRound.store(row, std::memory_order_relaxed);
}

template RoundEnd WideRound<false>(const BatchWalk*, size_t, BatchWalk*, BatchWalk*, const U128*,
                                   const WalkStride*, const U128, uint64_t);
template RoundEnd WideRound<true>(const BatchWalk*, size_t, BatchWalk*, BatchWalk*, const U128*,
                                  const WalkStride*, const U128, uint64_t);

}  // namespace hailstone::wide::detail
