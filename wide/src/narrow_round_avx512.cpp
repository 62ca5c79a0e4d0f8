#include "narrow_round_avx512.h"

#if HAILSTONE_CHECK_AVX512

#include <immintrin.h>

namespace hailstone::wide::detail {
namespace {

// GCC 12's plain forms of these start from an undefined vector and trip
// -Wmaybe-uninitialized; the masked forms with every lane set are the same
// instructions.
constexpr __mmask8 kAll = 0xff;

// x y for x < 2^50 and y < 2^32, as (hi, lo): the vector unit multiplies
// 32 by 32 bits, so x goes in as its two 32-bit halves.
HAILSTONE_CHECK_AVX512_TARGET inline void Multiply(__m512i x, __m512i y, __m512i& lo, __m512i& hi) {
  const __m512i p0 = _mm512_maskz_mul_epu32(kAll, x, y);
  const __m512i p1 =
      _mm512_maskz_mul_epu32(kAll, _mm512_maskz_srli_epi64(kAll, x, 32), y);  // below 2^50
  lo = _mm512_add_epi64(p0, _mm512_maskz_slli_epi64(kAll, p1, 32));
  const __mmask8 carry = _mm512_cmplt_epu64_mask(lo, p0);
  hi = _mm512_maskz_srli_epi64(kAll, p1, 32);
  hi = _mm512_mask_add_epi64(hi, carry, hi, _mm512_set1_epi64(1));
}

// The strides of four walks, one to a 128-bit lane: three words and a
// zero each.
HAILSTONE_CHECK_AVX512_TARGET inline __m512i FourStrides(const int* table, const uint64_t* v) {
  constexpr uint64_t kMask = (uint64_t{1} << kWalkStrideBits) - 1;
  auto stride = [table, v](unsigned i) HAILSTONE_CHECK_AVX512_TARGET {
    return _mm_maskz_loadu_epi32(0x7, table + 3 * (v[i] & kMask));
  };
  __m512i four = _mm512_castsi128_si512(stride(0));
  four = _mm512_inserti32x4(four, stride(1), 1);
  four = _mm512_inserti32x4(four, stride(2), 2);
  return _mm512_inserti32x4(four, stride(3), 3);
}

}  // namespace

HAILSTONE_CHECK_AVX512_TARGET RoundEnd NarrowRoundAvx512(const NarrowRoundArgs& r) {
  constexpr unsigned kK = kWalkStrideBits;
  // a < 2^50 for v < 2^64, as Multiply needs; c <= K < 16, so two
  // registers hold every power a stride's end can name.
  static_assert(64 - kK <= 50 && kK < 16 && kPow3Count >= 16);
  const uint64_t* const v = r.v;
  const uint64_t* const stepsIn = r.steps;
  const uint32_t* const atIn = r.at;
  uint64_t* const nextV = r.nextV;
  uint64_t* const nextSteps = r.nextSteps;
  uint32_t* const nextAt = r.nextAt;
  BatchWalk* const wideNext = r.wideNext;
  BatchWalk* const slowWalks = r.slowWalks;
  const uint64_t* const startIn = r.start;
  uint64_t* const nextStart = r.nextStart;
  const int* const table = reinterpret_cast<const int*>(r.strides);
  static_assert(sizeof(WalkStride) == 12 && offsetof(WalkStride, minSlope) == 4 &&
                offsetof(WalkStride, minRest) == 8);
  const __m512i evenWords = _mm512_set_epi64(14, 12, 10, 8, 6, 4, 2, 0);
  const __m512i oddWords = _mm512_set_epi64(15, 13, 11, 9, 7, 5, 3, 1);
  const __m512i low32 = _mm512_set1_epi64(0xffffffff);
  const __m512i q = _mm512_set1_epi64(static_cast<int64_t>(r.q));
  const __m512i limit = _mm512_set1_epi64(static_cast<int64_t>(r.limit));
  const __m512i k = _mm512_set1_epi64(kK);
  const __m512i low5 = _mm512_set1_epi64(31);
  const __m512i zero = _mm512_setzero_si512();
  const __m512i pow3Lo = _mm512_loadu_si512(kPow3.data());
  const __m512i pow3Hi = _mm512_loadu_si512(kPow3.data() + 8);
  size_t kept = 0, slow = 0, widened = 0;
  for (size_t j = 0; j < r.m; j += 8) {
    const __mmask8 live = r.m - j >= 8 ? 0xff : static_cast<__mmask8>((1u << (r.m - j)) - 1);
    const __m512i vv = _mm512_maskz_loadu_epi64(live, v + j);
    const __m512i steps0 = _mm512_maskz_loadu_epi64(live, stepsIn + j);
    const __m256i at = _mm256_maskz_loadu_epi32(live, atIn + j);
    // Each lane's stride by a plain load (on Zen 5 eight of them and a
    // transpose beat three gathers), the fourth word masked off so that
    // the last entry reads nothing past the table: as 64-bit words an
    // entry is then end | slope << 32 and rest.
    const __m512i four0 = FourStrides(table, v + j);
    const __m512i four1 = FourStrides(table, v + j + 4);
    const __m512i endSlope = _mm512_permutex2var_epi64(four0, evenWords, four1);
    const __m512i rest = _mm512_permutex2var_epi64(four0, oddWords, four1);
    const __m512i end = _mm512_and_si512(endSlope, low32);
    const __m512i slope = _mm512_maskz_srli_epi64(kAll, endSlope, 32);
    const __m512i c = _mm512_and_si512(end, low5);
    const __m512i a = _mm512_maskz_srli_epi64(kAll, vv, kK);
    const __m512i steps = _mm512_add_epi64(steps0, _mm512_add_epi64(k, c));
    const __mmask8 plain =
        live & _mm512_cmplt_epu64_mask(a, q) & _mm512_cmple_epu64_mask(steps, limit);
    const __m512i start = _mm512_maskz_loadu_epi64(live, startIn + j);
    __m512i llo, lhi;
    Multiply(a, slope, llo, lhi);
    const __mmask8 lowHigh = _mm512_cmpneq_epu64_mask(lhi, zero);
    const __mmask8 up = lowHigh | _mm512_cmpge_epu64_mask(llo, start);
    const __m512i rlo = _mm512_add_epi64(llo, rest);
    const __mmask8 fell = static_cast<__mmask8>(~lowHigh & ~_mm512_cmplt_epu64_mask(rlo, llo) &
                                                _mm512_cmplt_epu64_mask(rlo, start));
    const __mmask8 slowMask = static_cast<__mmask8>(live & ~(plain & (up | fell)));
    const __m512i pow3 = _mm512_permutex2var_epi64(pow3Lo, c, pow3Hi);
    __m512i plo, phi;
    Multiply(a, pow3, plo, phi);
    const __m512i xlo = _mm512_add_epi64(plo, _mm512_maskz_srli_epi64(kAll, end, 5));
    const __mmask8 carry = _mm512_cmplt_epu64_mask(xlo, plo);
    const __m512i xhi = _mm512_mask_add_epi64(phi, carry, phi, _mm512_set1_epi64(1));
    const __mmask8 narrow = _mm512_cmpeq_epu64_mask(xhi, zero);
    const __mmask8 keep = plain & up & narrow;
    const __mmask8 widen = static_cast<__mmask8>(plain & up & ~narrow);
    // Whole vectors stored at the end of what is kept: the arrays have room.
    _mm512_storeu_si512(nextV + kept, _mm512_maskz_compress_epi64(keep, xlo));
    _mm512_storeu_si512(nextSteps + kept, _mm512_maskz_compress_epi64(keep, steps));
    _mm512_storeu_si512(nextStart + kept, _mm512_maskz_compress_epi64(keep, start));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(nextAt + kept),
                        _mm256_maskz_compress_epi32(keep, at));
    kept += static_cast<size_t>(__builtin_popcount(keep));
    if ((slowMask | widen) != 0) {
      alignas(64) uint64_t lanes[4][8];
      _mm512_store_si512(lanes[0], steps);
      _mm512_store_si512(lanes[1], xlo);
      _mm512_store_si512(lanes[2], xhi);
      for (unsigned bits = slowMask; bits != 0; bits &= bits - 1) {
        const unsigned i = static_cast<unsigned>(__builtin_ctz(bits));
        slowWalks[slow++] = {U128{v[j + i]}, stepsIn[j + i], atIn[j + i]};
      }
      for (unsigned bits = widen; bits != 0; bits &= bits - 1) {
        const unsigned i = static_cast<unsigned>(__builtin_ctz(bits));
        wideNext[widened++] = {U128{lanes[2][i]} << 64 | lanes[1][i], lanes[0][i], atIn[j + i]};
      }
    }
  }
  return {kept, slow, widened};
}

}  // namespace hailstone::wide::detail

#endif
