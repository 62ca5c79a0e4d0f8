// AVX2 lanes striding through the step table. Only this file's functions
// use AVX2 (by target attribute, not by compiler flag), so nothing compiled
// here can leak AVX2 code into the rest of the program on a processor
// without it.
#include "kernels.h"

#if HAILSTONE_HAVE_AVX2_KERNEL

#include <immintrin.h>

#include <array>
#include <bit>
#include <cstddef>

#include "step_table.h"
#include "steps.h"

namespace hailstone::detail {
namespace {

// Vectors of four lanes each, refilled after every few strides. Six beat
// four and eight on Zen 3 in 64-bit and in 32-bit mode alike: in 32-bit
// mode, with 8 ymm registers, the spilled lanes cost less than the
// latency that fewer lanes leave uncovered. Refilling after every stride
// costs more than the strides that finished lanes idle through.
constexpr int kVectors = 6;
constexpr int kLanes = 4 * kVectors;
constexpr int kStridesBetweenRefills = 4;

// Where each lane that has finished takes its next N: finished lanes are
// numbered in lane order, so they get next, next + 1, ... Keyed by the
// four-lane finished mask, not by any value of a trajectory.
struct LaneOffsets {
  alignas(32) int64_t offset[16][4];
};
constexpr LaneOffsets MakeLaneOffsets() {
  LaneOffsets table{};
  for (unsigned mask = 0; mask < 16; ++mask) {
    int64_t taken = 0;
    for (unsigned lane = 0; lane < 4; ++lane) {
      table.offset[mask][lane] = taken;
      if (mask & (1u << lane)) ++taken;
    }
  }
  return table;
}
constexpr LaneOffsets kLaneOffsets = MakeLaneOffsets();

#define HAILSTONE_AVX2 HAILSTONE_TARGET(HAILSTONE_AVX2_NEEDS)
#define HAILSTONE_INLINE inline __attribute__((always_inline))

// Each lane holds its trajectory value v and the steps taken so far; a lane
// whose v is 1 has finished and idles until the next refill.
struct VectorLanes {
  __m256i v[kVectors];
  __m256i steps[kVectors];
  __m256i n[kVectors];
  __m256i bestSteps[kVectors];
  __m256i bestN[kVectors];
};

// The four lanes' entries, fetched by plain loads: on Zen 3 they beat one
// vpgatherqq by about 15%. Indices are below 2^32, so the low half of each
// lane is all of it, in 32-bit mode too.
HAILSTONE_AVX2 HAILSTONE_INLINE __m256i Lookup(const uint64_t* table, __m256i index) {
  const __m128i low = _mm256_castsi256_si128(index);
  const __m128i high = _mm256_extracti128_si256(index, 1);
  auto entry = [table](uint32_t i) { return static_cast<int64_t>(table[i]); };
  return _mm256_set_epi64x(entry(static_cast<uint32_t>(_mm_extract_epi32(high, 2))),
                           entry(static_cast<uint32_t>(_mm_cvtsi128_si32(high))),
                           entry(static_cast<uint32_t>(_mm_extract_epi32(low, 2))),
                           entry(static_cast<uint32_t>(_mm_cvtsi128_si32(low))));
}

// Stride (step_table.h) on four lanes: the 64-bit product is put together
// from two 32x32 multiplies, the multiplier being below 2^32.
HAILSTONE_AVX2 HAILSTONE_INLINE void StrideVectors(const uint64_t* table, VectorLanes& lanes) {
  const __m256i aboveDirect = _mm256_set1_epi64x(static_cast<int64_t>(kDirectLimit));
  const __m256i residueMask = _mm256_set1_epi64x(static_cast<int64_t>(kResidueMask));
  const __m256i residueBase = _mm256_set1_epi64x(static_cast<int64_t>(kResidueBase));
  const __m256i addendMask = _mm256_set1_epi64x(static_cast<int64_t>(kAddendMask));
  for (int j = 0; j < kVectors; ++j) {
    const __m256i v = lanes.v[j];
    // Values stay below 2^63, so the signed comparison is the unsigned one.
    const __m256i residue = _mm256_cmpgt_epi64(v, aboveDirect);
    const __m256i index = _mm256_blendv_epi8(
        v, _mm256_add_epi64(_mm256_and_si256(v, residueMask), residueBase), residue);
    const __m256i entry = Lookup(table, index);
    const __m256i high = _mm256_srli_epi64(v, kStrideBits);
    const __m256i product = _mm256_add_epi64(
        _mm256_mul_epu32(high, entry),
        _mm256_slli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(high, 32), entry), 32));
    const __m256i addend = _mm256_and_si256(_mm256_srli_epi64(entry, kAddendShift), addendMask);
    lanes.v[j] = _mm256_add_epi64(product, addend);
    lanes.steps[j] = _mm256_add_epi64(lanes.steps[j], _mm256_srli_epi64(entry, kStepsShift));
  }
}

// Records every finished lane's steps and loads it with a fresh N from
// next, in lane order. Lanes of one vector take increasing N, so a strict
// comparison keeps the lowest N of a tie within a lane.
HAILSTONE_AVX2 HAILSTONE_INLINE void Refill(VectorLanes& lanes, int64_t& next) {
  const __m256i one = _mm256_set1_epi64x(1);
  for (int j = 0; j < kVectors; ++j) {
    const __m256i finished = _mm256_cmpeq_epi64(lanes.v[j], one);
    const int mask = _mm256_movemask_pd(_mm256_castsi256_pd(finished));
    const __m256i better =
        _mm256_and_si256(finished, _mm256_cmpgt_epi64(lanes.steps[j], lanes.bestSteps[j]));
    lanes.bestSteps[j] = _mm256_blendv_epi8(lanes.bestSteps[j], lanes.steps[j], better);
    lanes.bestN[j] = _mm256_blendv_epi8(lanes.bestN[j], lanes.n[j], better);
    const __m256i fresh = _mm256_add_epi64(
        _mm256_set1_epi64x(next),
        _mm256_load_si256(reinterpret_cast<const __m256i*>(kLaneOffsets.offset[mask])));
    next += std::popcount(static_cast<unsigned>(mask));
    lanes.n[j] = _mm256_blendv_epi8(lanes.n[j], fresh, finished);
    lanes.v[j] = _mm256_blendv_epi8(lanes.v[j], fresh, finished);
    lanes.steps[j] = _mm256_andnot_si256(finished, lanes.steps[j]);
  }
}

// Hands the lanes' bests and unfinished N to the scalar strides.
HAILSTONE_AVX2 HAILSTONE_INLINE void FinishVectors(const uint64_t* table, const VectorLanes& lanes,
                                                   RangeResult& best) {
  for (int j = 0; j < kVectors; ++j) {
    alignas(32) std::array<uint64_t, 4> v;
    alignas(32) std::array<uint64_t, 4> steps;
    alignas(32) std::array<int64_t, 4> n;
    alignas(32) std::array<int64_t, 4> bestSteps;
    alignas(32) std::array<int64_t, 4> bestN;
    _mm256_store_si256(reinterpret_cast<__m256i*>(v.data()), lanes.v[j]);
    _mm256_store_si256(reinterpret_cast<__m256i*>(steps.data()), lanes.steps[j]);
    _mm256_store_si256(reinterpret_cast<__m256i*>(n.data()), lanes.n[j]);
    _mm256_store_si256(reinterpret_cast<__m256i*>(bestSteps.data()), lanes.bestSteps[j]);
    _mm256_store_si256(reinterpret_cast<__m256i*>(bestN.data()), lanes.bestN[j]);
    for (int k = 0; k < 4; ++k) {
      if (bestSteps[k] > 0) Offer(best, static_cast<int32_t>(bestSteps[k] + 1), bestN[k]);
      Offer(best, FinishLength(table, v[k], static_cast<uint32_t>(steps[k])), n[k]);
    }
  }
}

}  // namespace

// The 32-bit Windows stack is only 4-byte aligned on entry; the attribute
// realigns it for the 32-byte values this function spills.
HAILSTONE_AVX2 __attribute__((force_align_arg_pointer)) RangeResult ScanAvx2(int64_t lo,
                                                                             int64_t hi) {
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
  for (int j = 0; j < kVectors; ++j) {
    lanes.n[j] = _mm256_add_epi64(_mm256_set1_epi64x(next + 4 * j), _mm256_set_epi64x(3, 2, 1, 0));
    lanes.v[j] = lanes.n[j];
    lanes.steps[j] = _mm256_setzero_si256();
    lanes.bestSteps[j] = _mm256_setzero_si256();
    lanes.bestN[j] = _mm256_setzero_si256();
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
