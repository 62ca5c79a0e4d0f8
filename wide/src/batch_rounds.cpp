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

[[gnu::noinline]] RoundEnd WholeNarrowRound(const BatchWalk* walks, size_t m, BatchWalk* next,
                                            BatchWalk* slowWalks, const U128* n,
                                            const WalkStride* strides, const U128 quiet,
                                            uint64_t limit, uint64_t& highsOut) {
  constexpr unsigned kK = kWalkStrideBits;
  constexpr uint64_t kMask = (uint64_t{1} << kK) - 1;
  const uint64_t q = High64(quiet) != 0 ? UINT64_MAX : Low64(quiet);
  size_t kept = 0, slow = 0;
  uint64_t highs = 0;  // a local: the walks' stores could change highsOut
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
  highsOut = highs;
  return {kept, slow, 0};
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
    {"portable", "", nullptr, nullptr, nullptr, nullptr},
#if HAILSTONE_CHECK_AVX512
    {"avx512", HAILSTONE_NEEDS_TEXT(HAILSTONE_AVX512_NEEDS),
     HAILSTONE_CHECK_CPU_HAS(HAILSTONE_AVX512_NEEDS), &NarrowRoundAvx512, &AddNarrowRunAvx512,
     &KeptOfRunAvx512},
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
