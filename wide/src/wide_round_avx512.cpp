#include "wide_round_avx512.h"

#if HAILSTONE_CHECK_AVX512

#include <immintrin.h>

#include <cstddef>
#include <stdexcept>
#include <vector>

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
HAILSTONE_CHECK_AVX512_TARGET inline void Multiply(__m512i xlo, __m512i xhi, __m512i y, __m512i& lo,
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
HAILSTONE_CHECK_AVX512_TARGET inline __mmask8 Below(__m512i xlo, __m512i xhi, __m512i ylo,
                                                    __m512i yhi) {
  return _mm512_cmplt_epu64_mask(xhi, yhi) |
         _mm512_mask_cmplt_epu64_mask(_mm512_cmpeq_epu64_mask(xhi, yhi), xlo, ylo);
}

// A stride in one word, so that a lane's is one load (a gather here costs
// as much as eight plain loads): end (T^K(R) << 5 | c, below 2^28),
// minRest (below 3^K < 2^23) and minSlope = 3^x 2^y (x <= K, y < K) as x
// and y.
constexpr unsigned kRestShift = 28, kXShift = 51, kYShift = 55;
static_assert(kPow3[kWalkStrideBits] < (uint64_t{1} << 23) && kWalkStrideBits < 16 &&
              kRestShift + 23 <= kXShift && kYShift + 4 <= 64);

std::vector<uint64_t> PackStrides(const std::vector<WalkStride>& strides) {
  std::vector<uint64_t> packed(strides.size());
  for (size_t r = 0; r < strides.size(); ++r) {
    const WalkStride& s = strides[r];
    const unsigned y = static_cast<unsigned>(__builtin_ctz(s.minSlope));
    unsigned x = 0;
    while (kPow3[x] << y < s.minSlope) ++x;
    if (kPow3[x] << y != s.minSlope || s.end >= (1u << kRestShift) || s.minRest >= (1u << 23)) {
      throw std::logic_error("a stride that does not pack");
    }
    packed[r] =
        s.end | uint64_t{s.minRest} << kRestShift | uint64_t{x} << kXShift | uint64_t{y} << kYShift;
  }
  return packed;
}

}  // namespace

HAILSTONE_CHECK_AVX512_TARGET RoundEnd WideRoundAvx512(const WideRoundArgs& r) {
  constexpr unsigned kK = kWalkStrideBits;
  constexpr uint64_t kMask = (uint64_t{1} << kK) - 1;
  // A plain walk has v < qv <= 2^100, so a = v >> K < 2^86: its high word
  // is below 2^32, as Multiply needs, and a minSlope (minSlope < 2^32) and
  // a 3^c + T^K(R) (3^c, T^K(R) < 3^K < 2^23) stay below 2^128, so the
  // products are exact where they decide. Other lanes go to the careful
  // walk whatever their products. c, x <= K < 16: two registers hold every
  // power a stride names.
  static_assert(kPow3Count >= 16 && 100 - kK + 23 < 128);
  // The walks' strides are the fall walk's own.
  static const std::vector<uint64_t> packed = PackStrides(GetWalkStrides());
  if (r.strides != GetWalkStrides().data()) throw std::logic_error("strides of another walk");
  WideWalks& w = *r.walks;
  WideWalks& next = *r.next;
  const size_t m = r.m;
  // Each lane's stride, and N's words where the walks have none yet, in
  // plain loads ahead of the round.
  {
    const uint64_t* const lo = w.lo;
    uint64_t* const stride = w.stride;
    const uint64_t* const table = packed.data();
    for (size_t j = 0; j < m; ++j) stride[j] = table[lo[j] & kMask];
    if (!r.started) {
      const U128* const n = r.n;
      for (size_t j = 0; j < m; ++j) {
        w.startLo[j] = Low64(n[w.at[j]]);
        w.startHi[j] = High64(n[w.at[j]]);
      }
    }
  }
  BatchWalk* const slowWalks = r.slowWalks;
  const __m512i qvLo = _mm512_set1_epi64(static_cast<int64_t>(Low64(r.qv)));
  const __m512i qvHi = _mm512_set1_epi64(static_cast<int64_t>(High64(r.qv)));
  // Checked in every round: without nearLimit no walk's steps can pass
  // limit (see FlushBatch), so the check changes no choice.
  const __m512i limit = _mm512_set1_epi64(static_cast<int64_t>(r.limit));
  const __m512i k = _mm512_set1_epi64(kK);
  const __m512i low4 = _mm512_set1_epi64(15);
  const __m512i low5 = _mm512_set1_epi64(31);
  const __m512i low23 = _mm512_set1_epi64((1 << 23) - 1);
  const __m512i endMask = _mm512_set1_epi64((1 << kRestShift) - 1);
  const __m512i one = _mm512_set1_epi64(1);
  const __m512i pow3Lo = _mm512_loadu_si512(kPow3.data());
  const __m512i pow3Hi = _mm512_loadu_si512(kPow3.data() + 8);
  size_t kept = 0, slow = 0;
  for (size_t j = 0; j < m; j += 8) {
    const __mmask8 live = m - j >= 8 ? 0xff : static_cast<__mmask8>((1u << (m - j)) - 1);
    const __m512i vlo = _mm512_maskz_loadu_epi64(live, w.lo + j);
    const __m512i vhi = _mm512_maskz_loadu_epi64(live, w.hi + j);
    const __m512i steps0 = _mm512_maskz_loadu_epi64(live, w.steps + j);
    const __m512i startLo = _mm512_maskz_loadu_epi64(live, w.startLo + j);
    const __m512i startHi = _mm512_maskz_loadu_epi64(live, w.startHi + j);
    const __m512i stride = _mm512_maskz_loadu_epi64(live, w.stride + j);
    const __m256i at = _mm256_maskz_loadu_epi32(live, w.at + j);
    const __m512i end = _mm512_and_si512(stride, endMask);
    const __m512i c = _mm512_and_si512(stride, low5);
    const __m512i rest = _mm512_and_si512(_mm512_maskz_srli_epi64(kAll, stride, kRestShift), low23);
    const __m512i x = _mm512_and_si512(_mm512_maskz_srli_epi64(kAll, stride, kXShift), low4);
    const __m512i y = _mm512_maskz_srli_epi64(kAll, stride, kYShift);
    const __m512i slope =
        _mm512_maskz_sllv_epi64(kAll, _mm512_permutex2var_epi64(pow3Lo, x, pow3Hi), y);
    const __m512i steps = _mm512_add_epi64(steps0, _mm512_add_epi64(k, c));
    const __mmask8 plain =
        live & Below(vlo, vhi, qvLo, qvHi) & _mm512_cmple_epu64_mask(steps, limit);
    const __m512i alo = _mm512_or_si512(_mm512_maskz_srli_epi64(kAll, vlo, kK),
                                        _mm512_maskz_slli_epi64(kAll, vhi, 64 - kK));
    const __m512i ahi = _mm512_maskz_srli_epi64(kAll, vhi, kK);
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
    _mm512_storeu_si512(next.lo + kept, _mm512_maskz_compress_epi64(keep, xlo));
    _mm512_storeu_si512(next.hi + kept, _mm512_maskz_compress_epi64(keep, xhi));
    _mm512_storeu_si512(next.steps + kept, _mm512_maskz_compress_epi64(keep, steps));
    _mm512_storeu_si512(next.startLo + kept, _mm512_maskz_compress_epi64(keep, startLo));
    _mm512_storeu_si512(next.startHi + kept, _mm512_maskz_compress_epi64(keep, startHi));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(next.at + kept),
                        _mm256_maskz_compress_epi32(keep, at));
    kept += static_cast<size_t>(__builtin_popcount(keep));
    for (unsigned bits = slowMask; bits != 0; bits &= bits - 1) {
      const size_t i = j + static_cast<unsigned>(__builtin_ctz(bits));
      slowWalks[slow++] = w.Walk(i);
    }
  }
  return {kept, slow, 0};
}

}  // namespace hailstone::wide::detail

#endif
