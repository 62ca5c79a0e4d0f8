// AVX2 lanes striding through the step table, four to a vector. Only this
// file's functions use AVX2 (by target attribute, not by compiler flag), so
// nothing compiled here can leak AVX2 code into the rest of the program on
// a processor without it.
#include "kernels.h"

#if HAILSTONE_HAVE_AVX2_KERNEL

#include <immintrin.h>

#include <bit>
#include <cstdint>

#define HAILSTONE_VECTOR_TARGET HAILSTONE_TARGET(HAILSTONE_AVX2_NEEDS)
#include "vector_lanes.h"

namespace hailstone::detail {
namespace {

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

struct Avx2Ops {
  using Vector = __m256i;
  static constexpr int kWidth = 4;
  // Six beat four and eight on Zen 3 in 64-bit and in 32-bit mode alike: in
  // 32-bit mode, with 8 ymm registers, the spilled lanes cost less than the
  // latency that fewer lanes leave uncovered.
  static constexpr int kVectors = 6;

  static HAILSTONE_VECTOR_INLINE Vector Zero() { return _mm256_setzero_si256(); }

  static HAILSTONE_VECTOR_INLINE Vector Lanes(int64_t first) {
    return _mm256_add_epi64(_mm256_set1_epi64x(first), _mm256_set_epi64x(3, 2, 1, 0));
  }

  static HAILSTONE_VECTOR_INLINE void Store(int64_t* to, Vector v) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(to), v);
  }

  // The four lanes' entries, fetched by plain loads: on Zen 3 they beat one
  // vpgatherqq by about 15%. Indices are below 2^32, so the low half of each
  // lane is all of it, in 32-bit mode too.
  static HAILSTONE_VECTOR_INLINE Vector Lookup(const uint64_t* table, Vector index) {
    const __m128i low = _mm256_castsi256_si128(index);
    const __m128i high = _mm256_extracti128_si256(index, 1);
    auto entry = [table](uint32_t i) { return static_cast<int64_t>(table[i]); };
    return _mm256_set_epi64x(entry(static_cast<uint32_t>(_mm_extract_epi32(high, 2))),
                             entry(static_cast<uint32_t>(_mm_cvtsi128_si32(high))),
                             entry(static_cast<uint32_t>(_mm_extract_epi32(low, 2))),
                             entry(static_cast<uint32_t>(_mm_cvtsi128_si32(low))));
  }

  // The 64-bit product is put together from two 32x32 multiplies, the
  // multiplier being below 2^32.
  static HAILSTONE_VECTOR_INLINE void Stride(const uint64_t* table, Vector& v, Vector& steps) {
    const __m256i aboveDirect = _mm256_set1_epi64x(static_cast<int64_t>(kDirectLimit));
    const __m256i residueMask = _mm256_set1_epi64x(static_cast<int64_t>(kResidueMask));
    const __m256i residueBase = _mm256_set1_epi64x(static_cast<int64_t>(kResidueBase));
    const __m256i addendMask = _mm256_set1_epi64x(static_cast<int64_t>(kAddendMask));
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
    v = _mm256_add_epi64(product, addend);
    steps = _mm256_add_epi64(steps, _mm256_srli_epi64(entry, kStepsShift));
  }

  static HAILSTONE_VECTOR_INLINE void Refill(Vector& v, Vector& steps, Vector& n, Vector& bestSteps,
                                             Vector& bestN, int64_t& next) {
    const __m256i finished = _mm256_cmpeq_epi64(v, _mm256_set1_epi64x(1));
    const int mask = _mm256_movemask_pd(_mm256_castsi256_pd(finished));
    const __m256i better = _mm256_and_si256(finished, _mm256_cmpgt_epi64(steps, bestSteps));
    bestSteps = _mm256_blendv_epi8(bestSteps, steps, better);
    bestN = _mm256_blendv_epi8(bestN, n, better);
    const __m256i fresh = _mm256_add_epi64(
        _mm256_set1_epi64x(next),
        _mm256_load_si256(reinterpret_cast<const __m256i*>(kLaneOffsets.offset[mask])));
    next += std::popcount(static_cast<unsigned>(mask));
    n = _mm256_blendv_epi8(n, fresh, finished);
    v = _mm256_blendv_epi8(v, fresh, finished);
    steps = _mm256_andnot_si256(finished, steps);
  }
};

}  // namespace

// The 32-bit Windows stack is only 4-byte aligned on entry; the attribute
// realigns it for the 32-byte values this function spills.
HAILSTONE_VECTOR_TARGET __attribute__((force_align_arg_pointer)) RangeResult ScanAvx2(int64_t lo,
                                                                                      int64_t hi) {
  return ScanVectors<Avx2Ops>(lo, hi);
}

}  // namespace hailstone::detail

#endif
