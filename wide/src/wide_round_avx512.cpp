#include "wide_round_avx512.h"

#if HAILSTONE_CHECK_AVX512

#include <immintrin.h>

#include <cstddef>

#define HAILSTONE_WIDE_AVX512_TARGET HAILSTONE_TARGET(HAILSTONE_AVX512_NEEDS)

namespace hailstone::wide::detail {
namespace {

// GCC 12's plain forms of these start from an undefined vector and trip
// -Wmaybe-uninitialized; the masked forms with every lane set are the same
// instructions.
constexpr __mmask8 kAll = 0xff;

// (xhi 2^64 + xlo) y mod 2^128, as (hi, lo), for y < 2^32: the vector unit
// multiplies 32 by 32 bits, so xlo goes in as its two halves and xhi as its
// low one (exact for xhi < 2^32). With p0 = xlo0 y, p1 = xlo1 y and
// p2 = xhi y, each below 2^64, the product is p0 + 2^32 p1 + 2^64 p2: the
// low word is p0 + 2^32 (p1 mod 2^32), carrying where it wraps below p0.
HAILSTONE_WIDE_AVX512_TARGET inline void Multiply(__m512i xlo, __m512i xhi, __m512i y, __m512i& lo,
                                                  __m512i& hi) {
  const __m512i p0 = _mm512_maskz_mul_epu32(kAll, xlo, y);
  const __m512i p1 = _mm512_maskz_mul_epu32(kAll, _mm512_maskz_srli_epi64(kAll, xlo, 32), y);
  const __m512i p2 = _mm512_maskz_mul_epu32(kAll, xhi, y);
  lo = _mm512_add_epi64(p0, _mm512_maskz_slli_epi64(kAll, p1, 32));
  const __mmask8 carry = _mm512_cmplt_epu64_mask(lo, p0);
  hi = _mm512_add_epi64(_mm512_maskz_srli_epi64(kAll, p1, 32), p2);
  hi = _mm512_mask_add_epi64(hi, carry, hi, _mm512_set1_epi64(1));
}

// x < y for 128-bit x and y in two words each.
HAILSTONE_WIDE_AVX512_TARGET inline __mmask8 Below(__m512i xlo, __m512i xhi, __m512i ylo,
                                                   __m512i yhi) {
  return _mm512_cmplt_epu64_mask(xhi, yhi) |
         _mm512_mask_cmplt_epu64_mask(_mm512_cmpeq_epu64_mask(xhi, yhi), xlo, ylo);
}

}  // namespace

HAILSTONE_WIDE_AVX512_TARGET RoundEnd WideRoundAvx512(const WideRoundArgs& r) {
  constexpr unsigned kK = kWalkStrideBits;
  // A plain walk has v < qv <= 2^100, so a = v >> K < 2^86: its high word
  // is below 2^32, as Multiply needs, and a minSlope (minSlope < 2^32) and
  // a 3^c + T^K(R) (3^c, T^K(R) < 3^K < 2^23) stay below 2^128, so the
  // products are exact where they decide. Other lanes go to the careful
  // walk whatever their products. c <= K < 16: two registers hold every
  // power a stride's end can name.
  static_assert(kK < 16 && kPow3Count >= 16 && 100 - kK + 23 < 128);
  const uint64_t* const lo = r.lo;
  const uint64_t* const hi = r.hi;
  const uint64_t* const stepsIn = r.steps;
  const uint32_t* const atIn = r.at;
  uint64_t* const nextLo = r.nextLo;
  uint64_t* const nextHi = r.nextHi;
  uint64_t* const nextSteps = r.nextSteps;
  uint32_t* const nextAt = r.nextAt;
  BatchWalk* const slowWalks = r.slowWalks;
  const char* const n = reinterpret_cast<const char*>(r.n);
  const int* const table = reinterpret_cast<const int*>(r.strides);
  static_assert(sizeof(WalkStride) == 12 && offsetof(WalkStride, minSlope) == 4 &&
                offsetof(WalkStride, minRest) == 8 && sizeof(U128) == 16);
  const __m512i mask = _mm512_set1_epi64((int64_t{1} << kK) - 1);
  const __m512i qvLo = _mm512_set1_epi64(static_cast<int64_t>(Low64(r.qv)));
  const __m512i qvHi = _mm512_set1_epi64(static_cast<int64_t>(High64(r.qv)));
  // Checked in every round: without nearLimit no walk's steps can pass
  // limit (see FlushBatch), so the check changes no choice.
  const __m512i limit = _mm512_set1_epi64(static_cast<int64_t>(r.limit));
  const __m512i k = _mm512_set1_epi64(kK);
  const __m512i low5 = _mm512_set1_epi64(31);
  const __m512i low32 = _mm512_set1_epi64(0xffffffff);
  const __m512i one = _mm512_set1_epi64(1);
  const __m512i zero = _mm512_setzero_si512();
  const __m512i pow3Lo = _mm512_loadu_si512(kPow3.data());
  const __m512i pow3Hi = _mm512_loadu_si512(kPow3.data() + 8);
  size_t kept = 0, slow = 0;
  for (size_t j = 0; j < r.m; j += 8) {
    const __mmask8 live = r.m - j >= 8 ? 0xff : static_cast<__mmask8>((1u << (r.m - j)) - 1);
    const __m512i vlo = _mm512_maskz_loadu_epi64(live, lo + j);
    const __m512i vhi = _mm512_maskz_loadu_epi64(live, hi + j);
    const __m512i steps0 = _mm512_maskz_loadu_epi64(live, stepsIn + j);
    const __m256i at = _mm256_maskz_loadu_epi32(live, atIn + j);
    // A stride is three 32-bit words at word 3 R: end and minSlope in one
    // 64-bit load, minRest in another.
    const __m512i rowR = _mm512_and_si512(vlo, mask);
    const __m512i row = _mm512_add_epi64(rowR, _mm512_maskz_slli_epi64(kAll, rowR, 1));
    const __m512i endSlope = _mm512_mask_i64gather_epi64(zero, kAll, row, table, 4);
    const __m512i rest = _mm512_maskz_cvtepu32_epi64(
        kAll, _mm512_mask_i64gather_epi32(_mm256_setzero_si256(), kAll, row, table + 2, 4));
    const __m512i end = _mm512_and_si512(endSlope, low32);
    const __m512i slope = _mm512_maskz_srli_epi64(kAll, endSlope, 32);
    const __m512i c = _mm512_and_si512(endSlope, low5);
    const __m512i steps = _mm512_add_epi64(steps0, _mm512_add_epi64(k, c));
    const __mmask8 plain =
        live & Below(vlo, vhi, qvLo, qvHi) & _mm512_cmple_epu64_mask(steps, limit);
    const __m512i alo = _mm512_or_si512(_mm512_maskz_srli_epi64(kAll, vlo, kK),
                                        _mm512_maskz_slli_epi64(kAll, vhi, 64 - kK));
    const __m512i ahi = _mm512_maskz_srli_epi64(kAll, vhi, kK);
    // N in 16-byte entries: at 2 words and at 2 + 1.
    const __m512i at2 = _mm512_maskz_slli_epi64(kAll, _mm512_maskz_cvtepu32_epi64(kAll, at), 1);
    const __m512i startLo = _mm512_mask_i64gather_epi64(zero, kAll, at2, n, 8);
    const __m512i startHi = _mm512_mask_i64gather_epi64(zero, kAll, at2, n + 8, 8);
    __m512i llo, lhi;
    Multiply(alo, ahi, slope, llo, lhi);
    const __mmask8 up = static_cast<__mmask8>(~Below(llo, lhi, startLo, startHi));
    const __m512i rlo = _mm512_add_epi64(llo, rest);
    const __m512i rhi = _mm512_mask_add_epi64(lhi, _mm512_cmplt_epu64_mask(rlo, llo), lhi, one);
    const __mmask8 fell = Below(rlo, rhi, startLo, startHi);
    const __mmask8 slowMask = static_cast<__mmask8>(live & ~(plain & (up | fell)));
    const __mmask8 keep = plain & up;
    const __m512i pow3 = _mm512_permutex2var_epi64(pow3Lo, c, pow3Hi);
    __m512i plo, phi;
    Multiply(alo, ahi, pow3, plo, phi);
    const __m512i xlo = _mm512_add_epi64(plo, _mm512_maskz_srli_epi64(kAll, end, 5));
    const __m512i xhi = _mm512_mask_add_epi64(phi, _mm512_cmplt_epu64_mask(xlo, plo), phi, one);
    // Whole vectors stored at the end of what is kept: the arrays have room.
    _mm512_storeu_si512(nextLo + kept, _mm512_maskz_compress_epi64(keep, xlo));
    _mm512_storeu_si512(nextHi + kept, _mm512_maskz_compress_epi64(keep, xhi));
    _mm512_storeu_si512(nextSteps + kept, _mm512_maskz_compress_epi64(keep, steps));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(nextAt + kept),
                        _mm256_maskz_compress_epi32(keep, at));
    kept += static_cast<size_t>(__builtin_popcount(keep));
    for (unsigned bits = slowMask; bits != 0; bits &= bits - 1) {
      const size_t i = j + static_cast<unsigned>(__builtin_ctz(bits));
      slowWalks[slow++] = {U128{hi[i]} << 64 | lo[i], stepsIn[i], atIn[i]};
    }
  }
  return {kept, slow, 0};
}

}  // namespace hailstone::wide::detail

#endif
