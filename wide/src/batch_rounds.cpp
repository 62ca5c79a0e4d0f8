#include "batch_rounds.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "narrow_round_avx512.h"
#include "wide_round_avx512.h"

namespace hailstone::wide::detail {

template <bool kNearLimit>
[[gnu::noinline]] RoundEnd WideRound(const WideRoundArgs& r) {
  constexpr unsigned kK = kWalkStrideBits;
  constexpr uint64_t kMask = (uint64_t{1} << kK) - 1;
  // The arrays in place: one pointer each for the walks and the next.
  // A walk left to the careful walk is written as its index at first (in
  // the walks' room for strides, which this row has no use for), as the
  // loop is short of registers for a whole record.
  WideWalks& w = *r.walks;
  WideWalks& next = *r.next;
  const U128* const n = r.n;
  BatchWalk* const slowWalks = r.slowWalks;
  const WalkStride* const strides = r.strides;
  const U128 qv = r.qv;
  const uint64_t limit = r.limit;
  size_t kept = 0, slow = 0;
  for (size_t j = 0; j < r.m; ++j) {
    const uint64_t vlo = w.lo[j], vhi = w.hi[j];
    const uint32_t at = w.at[j];
    const WalkStride s = strides[vlo & kMask];
    const unsigned c = s.end & 31;
    const uint64_t steps = w.steps[j] + kK + c;
    bool plain = (U128{vhi} << 64 | vlo) < qv;
    if constexpr (kNearLimit) plain &= steps <= limit;
    // The sums of a 128-bit and a narrow value in 64-bit halves: as 128-bit
    // sums GCC builds the narrow one's zero high half on the stack.
    const uint64_t alo = vlo >> kK | vhi << (64 - kK), ahi = vhi >> kK;
    const U128 lowLo = U128{alo} * s.minSlope;
    const uint64_t llo = Low64(lowLo), lhi = High64(lowLo) + ahi * s.minSlope;
    const U128& start = n[at];
    const bool up = (U128{lhi} << 64 | llo) >= start;
    const uint64_t rlo = llo + s.minRest;
    const bool fell = (U128{lhi + (rlo < llo)} << 64 | rlo) < start;
    w.stride[slow] = j;
    slow += (!plain | !(up | fell)) ? 1 : 0;
    const U128 afterLo = U128{alo} * kPow3[c];
    const uint64_t xlo = Low64(afterLo) + (s.end >> 5);
    const uint64_t xhi = High64(afterLo) + ahi * kPow3[c] + (xlo < Low64(afterLo));
    next.lo[kept] = xlo;
    next.hi[kept] = xhi;
    next.steps[kept] = steps;
    next.at[kept] = at;
    kept += (plain & up) ? 1 : 0;
  }
  for (size_t i = 0; i < slow; ++i) slowWalks[i] = w.Walk(w.stride[i]);
  return {kept, slow, 0};
}

[[gnu::noinline]] RoundEnd WholeNarrowRound(WideWalks& walks, size_t m, WideWalks& next,
                                            BatchWalk* slowWalks, const U128* n,
                                            const WalkStride* strides, const U128 quiet,
                                            uint64_t limit, uint64_t& highsOut) {
  constexpr unsigned kK = kWalkStrideBits;
  constexpr uint64_t kMask = (uint64_t{1} << kK) - 1;
  const uint64_t q = High64(quiet) != 0 ? UINT64_MAX : Low64(quiet);
  size_t kept = 0, slow = 0;
  uint64_t highs = 0;  // a local: the walks' stores could change highsOut
  // A walk left is noted by its index first, as in WideRound.
  for (size_t j = 0; j < m; ++j) {
    const uint64_t v = walks.lo[j];
    const uint32_t at = walks.at[j];
    const WalkStride s = strides[v & kMask];
    const unsigned c = s.end & 31;
    const uint64_t a = v >> kK;
    const uint64_t steps = walks.steps[j] + kK + c;
    const bool plain = (a < q) & (steps <= limit);
    const U128 low = U128{a} * s.minSlope;
    const uint64_t start = Low64(n[at]);
    const bool up = low >= start;
    const bool fell = low + s.minRest < start;
    walks.stride[slow] = j;
    slow += (!plain | !(up | fell)) ? 1 : 0;
    const U128 after = U128{a} * kPow3[c] + (s.end >> 5);
    highs |= High64(after);
    next.lo[kept] = Low64(after);
    next.hi[kept] = High64(after);
    next.steps[kept] = steps;
    next.at[kept] = at;
    kept += (plain & up) ? 1 : 0;
  }
  for (size_t i = 0; i < slow; ++i) {
    const size_t j = walks.stride[i];
    slowWalks[i] = {U128{walks.lo[j]}, walks.steps[j], walks.at[j]};
  }
  highsOut = highs;
  return {kept, slow, 0};
}

namespace {

const NarrowRoundRow kNarrowRounds[] = {
    {"portable", "", nullptr, nullptr, nullptr, nullptr},
#if HAILSTONE_CHECK_AVX512
    {"avx512", HAILSTONE_NEEDS_TEXT(HAILSTONE_AVX512_NEEDS),
     HAILSTONE_CPU_HAS(HAILSTONE_AVX512_NEEDS), &NarrowRoundAvx512, &AddNarrowRunAvx512,
     &KeptOfRunAvx512},
#endif
};

std::atomic<const NarrowRoundRow*> forcedNarrowRound{nullptr};

RoundEnd PortableWideRound(const WideRoundArgs& r) {
  return r.nearLimit ? WideRound<true>(r) : WideRound<false>(r);
}

const WideRoundRow kWideRounds[] = {
    {"portable", "", nullptr, &PortableWideRound},
#if HAILSTONE_CHECK_AVX512
    {"avx512", HAILSTONE_NEEDS_TEXT(HAILSTONE_AVX512_NEEDS),
     HAILSTONE_CPU_HAS(HAILSTONE_AVX512_NEEDS), &WideRoundAvx512},
#endif
};

std::atomic<const WideRoundRow*> forcedWideRound{nullptr};

// What the narrow and the wide table share: which row runs here, which is
// chosen, and a test's forcing of one.
template <class Row>
bool RowRuns(const Row& row) {
  return row.runs == nullptr || row.runs();
}

template <class Row, size_t kSize>
const Row* LastThatRuns(const Row (&rows)[kSize]) {
  const Row* last = &rows[0];
  for (const Row& row : rows) {
    if (RowRuns(row)) last = &row;
  }
  return last;
}

template <class Row>
const Row& ChosenOrForced(const Row* chosen, const std::atomic<const Row*>& forced) {
  const Row* row = forced.load(std::memory_order_relaxed);
  return row != nullptr ? *row : *chosen;
}

template <class Row>
void ForceRow(std::atomic<const Row*>& forced, const Row* row) {
  if (row != nullptr && !RowRuns(*row)) {
    throw std::logic_error("this processor lacks the round's instructions");
  }
  forced.store(row, std::memory_order_relaxed);
}

}  // namespace

std::span<const NarrowRoundRow> NarrowRounds() { return kNarrowRounds; }

bool NarrowRoundRuns(const NarrowRoundRow& row) { return RowRuns(row); }

const NarrowRoundRow& ChosenNarrowRound() {
  static const NarrowRoundRow* const chosen = LastThatRuns(kNarrowRounds);
  return ChosenOrForced(chosen, forcedNarrowRound);
}

void ForceNarrowRound(const NarrowRoundRow* row) { ForceRow(forcedNarrowRound, row); }

std::span<const WideRoundRow> WideRounds() { return kWideRounds; }

bool WideRoundRuns(const WideRoundRow& row) { return RowRuns(row); }

const WideRoundRow& ChosenWideRound() {
  static const WideRoundRow* const chosen = LastThatRuns(kWideRounds);
  return ChosenOrForced(chosen, forcedWideRound);
}

void ForceWideRound(const WideRoundRow* row) { ForceRow(forcedWideRound, row); }

template RoundEnd WideRound<false>(const WideRoundArgs&);
template RoundEnd WideRound<true>(const WideRoundArgs&);

}  // namespace hailstone::wide::detail
