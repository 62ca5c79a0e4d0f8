// AVX-512 lanes striding through the step table, eight to a vector, with
// mask registers for the lanes that finish. Only this file's functions use
// AVX-512 (by target attribute, not by compiler flag).
#include "kernels.h"

#if HAILSTONE_HAVE_AVX512_KERNEL

#include <immintrin.h>

#include <array>
#include <bit>
#include <cstddef>

#include "step_table.h"
#include "steps.h"

namespace hailstone::detail {
namespace {

constexpr int kVectors = 4;  // of eight lanes each, out of 32 zmm registers
constexpr int kLanes = 8 * kVectors;
constexpr int kStridesBetweenRefills = 4;

#define HAILSTONE_AVX512 HAILSTONE_TARGET(HAILSTONE_AVX512_NEEDS)
#define HAILSTONE_INLINE inline __attribute__((always_inline))

// GCC 12's plain forms of these start from an undefined vector and trip
// -Wmaybe-uninitialized; the masked forms with every lane set are the same
// instructions.
constexpr __mmask8 kAll = 0xff;
template <unsigned kBits>
HAILSTONE_AVX512 HAILSTONE_INLINE __m512i ShiftRight(__m512i a) {
  return _mm512_maskz_srli_epi64(kAll, a, kBits);
}

// As in the AVX2 kernel: each lane holds its trajectory value v and the
// steps taken so far; a lane whose v is 1 has finished and idles until the
// next refill.
struct VectorLanes {
  __m512i v[kVectors];
  __m512i steps[kVectors];
  __m512i n[kVectors];
  __m512i bestSteps[kVectors];
  __m512i bestN[kVectors];
};

// Stride (step_table.h) on eight lanes: one gather fetches the entries.
HAILSTONE_AVX512 HAILSTONE_INLINE void StrideVectors(const uint64_t* table, VectorLanes& lanes) {
  const __m512i directLimit = _mm512_set1_epi64(static_cast<int64_t>(kDirectLimit));
  const __m512i residueMask = _mm512_set1_epi64(static_cast<int64_t>(kResidueMask));
  const __m512i residueBase = _mm512_set1_epi64(static_cast<int64_t>(kResidueBase));
  const __m512i addendMask = _mm512_set1_epi64(static_cast<int64_t>(kAddendMask));
  const __m512i multiplierMask = _mm512_set1_epi64(0xffffffff);
  for (int j = 0; j < kVectors; ++j) {
    const __m512i v = lanes.v[j];
    const __mmask8 residue = _mm512_cmpgt_epu64_mask(v, directLimit);
    const __m512i index =
        _mm512_mask_add_epi64(v, residue, _mm512_and_si512(v, residueMask), residueBase);
    const __m512i entry =
        _mm512_mask_i64gather_epi64(_mm512_setzero_si512(), kAll, index, table, 8);
    const __m512i product =
        _mm512_mullo_epi64(ShiftRight<kStrideBits>(v), _mm512_and_si512(entry, multiplierMask));
    const __m512i addend = _mm512_and_si512(ShiftRight<kAddendShift>(entry), addendMask);
    lanes.v[j] = _mm512_add_epi64(product, addend);
    lanes.steps[j] = _mm512_add_epi64(lanes.steps[j], ShiftRight<kStepsShift>(entry));
  }
}

// Records every finished lane's steps and loads it with a fresh N from
// next, in lane order: expanding 0, 1, 2, ... into the finished lanes
// numbers them. Lanes of one vector take increasing N, so a strict
// comparison keeps the lowest N of a tie within a lane.
HAILSTONE_AVX512 HAILSTONE_INLINE void Refill(VectorLanes& lanes, int64_t& next) {
  const __m512i one = _mm512_set1_epi64(1);
  const __m512i order = _mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0);
  for (int j = 0; j < kVectors; ++j) {
    const __mmask8 finished = _mm512_cmpeq_epi64_mask(lanes.v[j], one);
    const __mmask8 better =
        _mm512_mask_cmpgt_epu64_mask(finished, lanes.steps[j], lanes.bestSteps[j]);
    lanes.bestSteps[j] = _mm512_mask_mov_epi64(lanes.bestSteps[j], better, lanes.steps[j]);
    lanes.bestN[j] = _mm512_mask_mov_epi64(lanes.bestN[j], better, lanes.n[j]);
    const __m512i fresh =
        _mm512_add_epi64(_mm512_set1_epi64(next), _mm512_maskz_expand_epi64(finished, order));
    next += std::popcount(static_cast<unsigned>(finished));
    lanes.n[j] = _mm512_mask_mov_epi64(lanes.n[j], finished, fresh);
    lanes.v[j] = _mm512_mask_mov_epi64(lanes.v[j], finished, fresh);
    lanes.steps[j] = _mm512_mask_mov_epi64(lanes.steps[j], finished, _mm512_setzero_si512());
  }
}

// Hands the lanes' bests and unfinished N to the scalar strides.
HAILSTONE_AVX512 HAILSTONE_INLINE void FinishVectors(const uint64_t* table,
                                                     const VectorLanes& lanes, RangeResult& best) {
  for (int j = 0; j < kVectors; ++j) {
    alignas(64) std::array<uint64_t, 8> v;
    alignas(64) std::array<uint64_t, 8> steps;
    alignas(64) std::array<int64_t, 8> n;
    alignas(64) std::array<int64_t, 8> bestSteps;
    alignas(64) std::array<int64_t, 8> bestN;
    _mm512_store_si512(v.data(), lanes.v[j]);
    _mm512_store_si512(steps.data(), lanes.steps[j]);
    _mm512_store_si512(n.data(), lanes.n[j]);
    _mm512_store_si512(bestSteps.data(), lanes.bestSteps[j]);
    _mm512_store_si512(bestN.data(), lanes.bestN[j]);
    for (int k = 0; k < 8; ++k) {
      if (bestSteps[k] > 0) Offer(best, static_cast<int32_t>(bestSteps[k] + 1), bestN[k]);
      Offer(best, FinishLength(table, v[k], static_cast<uint32_t>(steps[k])), n[k]);
    }
  }
}

}  // namespace

HAILSTONE_AVX512 RangeResult ScanAvx512(int64_t lo, int64_t hi) {
  RangeResult best;
  int64_t next = ScanUpToOne(lo, hi, best);
  const uint64_t* const table = StepTable();

  // Too short a piece to fill the lanes: follow each N alone.
  if (hi - next + 1 < 4 * kLanes) {
    for (; next <= hi; ++next)
      Offer(best, FinishLength(table, static_cast<uint64_t>(next), 0), next);
    return best;
  }

  VectorLanes lanes;
  const __m512i order = _mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0);
  for (int j = 0; j < kVectors; ++j) {
    lanes.n[j] = _mm512_add_epi64(_mm512_set1_epi64(next + 8 * j), order);
    lanes.v[j] = lanes.n[j];
    lanes.steps[j] = _mm512_setzero_si512();
    lanes.bestSteps[j] = _mm512_setzero_si512();
    lanes.bestN[j] = _mm512_setzero_si512();
  }
  next += kLanes;

  for (;;) {
    for (int s = 0; s < kStridesBetweenRefills; ++s) StrideVectors(table, lanes);
    // Stop while a full refill still stays within the piece.
    if (next + kLanes - 1 > hi) break;
    Refill(lanes, next);
  }

  FinishVectors(table, lanes, best);
  for (; next <= hi; ++next) Offer(best, FinishLength(table, static_cast<uint64_t>(next), 0), next);
  return best;
}

}  // namespace hailstone::detail

#endif
