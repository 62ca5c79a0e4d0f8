// AVX-512 lanes striding through the step table, eight to a vector, with
// mask registers for the lanes that finish. Only this file's functions use
// AVX-512 (by target attribute, not by compiler flag).
#include "kernels.h"

#if HAILSTONE_HAVE_AVX512_KERNEL

#include <immintrin.h>

#include <bit>
#include <cstdint>

#define HAILSTONE_VECTOR_TARGET HAILSTONE_TARGET(HAILSTONE_AVX512_NEEDS)
#include "vector_lanes.h"

namespace hailstone::detail {
namespace {

// GCC 12's plain forms of these start from an undefined vector and trip
// -Wmaybe-uninitialized; the masked forms with every lane set are the same
// instructions.
constexpr __mmask8 kAll = 0xff;
template <unsigned kBits>
HAILSTONE_VECTOR_INLINE __m512i ShiftRight(__m512i a) {
  return _mm512_maskz_srli_epi64(kAll, a, kBits);
}

struct Avx512Ops {
  using Vector = __m512i;
  static constexpr int kWidth = 8;
  // Six vectors of lanes, five zmm registers each: on Zen 5 six beat four
  // by about a quarter and eight by a tenth, and in 32-bit mode, with eight
  // zmm registers, six beat three and four too.
  static constexpr int kVectors = 6;

  static HAILSTONE_VECTOR_INLINE Vector Zero() { return _mm512_setzero_si512(); }

  static HAILSTONE_VECTOR_INLINE Vector Lanes(int64_t first) {
    return _mm512_add_epi64(_mm512_set1_epi64(first), _mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0));
  }

  static HAILSTONE_VECTOR_INLINE void Store(int64_t* to, Vector v) { _mm512_store_si512(to, v); }

  // The eight entries, fetched by plain loads through the stack: on Zen 5
  // they beat one vpgatherqq by 15-20%, as on Zen 3 with four lanes.
  static HAILSTONE_VECTOR_INLINE Vector Lookup(const uint64_t* table, Vector index) {
    alignas(64) uint64_t at[kWidth];
    _mm512_store_si512(at, index);
    auto entry = [table](uint64_t i) { return static_cast<int64_t>(table[i]); };
    return _mm512_set_epi64(entry(at[7]), entry(at[6]), entry(at[5]), entry(at[4]), entry(at[3]),
                            entry(at[2]), entry(at[1]), entry(at[0]));
  }

  static HAILSTONE_VECTOR_INLINE void Stride(const uint64_t* table, Vector& v, Vector& steps) {
    const __m512i directLimit = _mm512_set1_epi64(static_cast<int64_t>(kDirectLimit));
    const __m512i residueMask = _mm512_set1_epi64(static_cast<int64_t>(kResidueMask));
    const __m512i residueBase = _mm512_set1_epi64(static_cast<int64_t>(kResidueBase));
    const __m512i addendMask = _mm512_set1_epi64(static_cast<int64_t>(kAddendMask));
    const __m512i multiplierMask = _mm512_set1_epi64(0xffffffff);
    const __mmask8 residue = _mm512_cmpgt_epu64_mask(v, directLimit);
    const __m512i index =
        _mm512_mask_add_epi64(v, residue, _mm512_and_si512(v, residueMask), residueBase);
    const __m512i entry = Lookup(table, index);
    const __m512i product =
        _mm512_mullo_epi64(ShiftRight<kStrideBits>(v), _mm512_and_si512(entry, multiplierMask));
    const __m512i addend = _mm512_and_si512(ShiftRight<kAddendShift>(entry), addendMask);
    v = _mm512_add_epi64(product, addend);
    steps = _mm512_add_epi64(steps, ShiftRight<kStepsShift>(entry));
  }

  // Expanding 0, 1, 2, ... into the finished lanes numbers them.
  static HAILSTONE_VECTOR_INLINE void Refill(Vector& v, Vector& steps, Vector& n, Vector& bestSteps,
                                             Vector& bestN, int64_t& next) {
    const __m512i order = _mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0);
    const __mmask8 finished = _mm512_cmpeq_epi64_mask(v, _mm512_set1_epi64(1));
    const __mmask8 better = _mm512_mask_cmpgt_epu64_mask(finished, steps, bestSteps);
    bestSteps = _mm512_mask_mov_epi64(bestSteps, better, steps);
    bestN = _mm512_mask_mov_epi64(bestN, better, n);
    const __m512i fresh =
        _mm512_add_epi64(_mm512_set1_epi64(next), _mm512_maskz_expand_epi64(finished, order));
    next += std::popcount(static_cast<unsigned>(finished));
    n = _mm512_mask_mov_epi64(n, finished, fresh);
    v = _mm512_mask_mov_epi64(v, finished, fresh);
    steps = _mm512_mask_mov_epi64(steps, finished, _mm512_setzero_si512());
  }
};

}  // namespace

// The 32-bit Windows stack is only 4-byte aligned on entry; the attribute
// realigns it for the 64-byte values this function spills.
HAILSTONE_VECTOR_TARGET __attribute__((force_align_arg_pointer)) RangeResult ScanAvx512(
    int64_t lo, int64_t hi) {
  return ScanVectors<Avx512Ops>(lo, hi);
}

}  // namespace hailstone::detail

#endif
