// The check's scan of a run in eight AVX-512 lanes: which survivors it
// keeps (the mod-9 rule and the lift as lane masks) and, where every jump
// fits 64 bits, their walks added to the batch; rows of batch_rounds.cpp's
// narrow-round table.
#include "narrow_round_avx512.h"

#if HAILSTONE_CHECK_AVX512

#include <immintrin.h>

#include <cstdint>

namespace hailstone::wide::detail {
namespace {

constexpr __mmask8 kAll = 0xff;

// Asks for p[ahead] as an address, not a pointer: it may lie past the
// table's end, which a prefetch may touch but a pointer may not name.
template <class T>
void Prefetch(const T* p, size_t ahead) {
  _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(p) + ahead * sizeof(T)),
               _MM_HINT_T0);
}

HAILSTONE_CHECK_AVX512_TARGET inline __mmask8 Live(size_t i, size_t end) {
  return end - i >= 8 ? kAll : static_cast<__mmask8>((1u << (end - i)) - 1);
}

// Which of a run's survivors it keeps, eight at a time: bit r % 9 of its
// followMask and, lifted, bit liftBit of the survivor's mask.
struct Keeps {
  HAILSTONE_CHECK_AVX512_TARGET explicit Keeps(const NarrowRun& run)
      : follow(_mm512_set1_epi64(run.followMask)),
        liftBit(_mm512_set1_epi64(int64_t{1} << run.liftBit)) {}

  // The residues from i on, and which of them are kept. Also asks for the
  // tables a few runs ahead: they stream from memory, and a round between
  // two runs hides them from the hardware's prefetcher.
  HAILSTONE_CHECK_AVX512_TARGET __mmask8 At(const NarrowRun& run, size_t i, __mmask8 live,
                                            __m512i& r) const {
    constexpr size_t kAhead = 256;
    Prefetch(run.jump + i, kAhead);
    Prefetch(run.survivors + i, kAhead);
    if (run.masks != nullptr) Prefetch(run.masks + i, kAhead);
    r = _mm512_maskz_cvtepu32_epi64(kAll, _mm256_maskz_loadu_epi32(live, run.survivors + i));
    // r / 9 = (r 0x38e38e39) >> 33 for every r < 2^32.
    const __m512i q = _mm512_maskz_srli_epi64(
        kAll, _mm512_maskz_mul_epu32(kAll, r, _mm512_set1_epi64(0x38e38e39)), 33);
    const __m512i r9 =
        _mm512_sub_epi64(r, _mm512_add_epi64(q, _mm512_maskz_slli_epi64(kAll, q, 3)));
    __mmask8 keep = live & _mm512_test_epi64_mask(_mm512_maskz_srlv_epi64(kAll, follow, r9),
                                                  _mm512_set1_epi64(1));
    if (run.masks != nullptr) {
      keep &= _mm512_test_epi64_mask(_mm512_maskz_loadu_epi64(live, run.masks + i), liftBit);
    }
    return keep;
  }

  __m512i follow, liftBit;
};

}  // namespace

// Eight survivors at a time, each kept one stored in order; stores are
// whole vectors past what is kept (a run has at most 2^11 survivors, all
// odd, and the arrays room for 2^12 and more).
HAILSTONE_CHECK_AVX512_TARGET size_t AddNarrowRunAvx512(const NarrowRun& in) {
  // A copy: the stores below could change what a reference names.
  const NarrowRun run = in;
  // c <= kMaxConvergenceBits: the powers a jump names in four registers
  // and one more.
  static_assert(kMaxConvergenceBits <= 32 && kPow3Count > 32);
  const __m512i pow3a = _mm512_loadu_si512(kPow3.data());
  const __m512i pow3b = _mm512_loadu_si512(kPow3.data() + 8);
  const __m512i pow3c = _mm512_loadu_si512(kPow3.data() + 16);
  const __m512i pow3d = _mm512_loadu_si512(kPow3.data() + 24);
  const __m512i pow3Top = _mm512_set1_epi64(static_cast<int64_t>(kPow3[32]));
  const __m512i a = _mm512_set1_epi64(static_cast<int64_t>(run.a));
  const __m512i base = _mm512_set1_epi64(static_cast<int64_t>(run.base));
  const __m512i bits = _mm512_set1_epi64(run.bits);
  const __m512i low6 = _mm512_set1_epi64(63);
  const __m512i sixteen = _mm512_set1_epi64(16);
  const __m512i thirtyTwo = _mm512_set1_epi64(32);
  const __m512i zero = _mm512_setzero_si512();
  // N's low words spread to 128 bits: lanes 0-3 and 4-7 with zeros between.
  const __m512i spreadLo = _mm512_set_epi64(8, 3, 8, 2, 8, 1, 8, 0);
  const __m512i spreadHi = _mm512_set_epi64(8, 7, 8, 6, 8, 5, 8, 4);
  const __m256i iota = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  const Keeps keeps(run);
  size_t kept = 0;
  for (size_t i = run.i0; i < run.i1; i += 8) {
    const __mmask8 live = Live(i, run.i1);
    __m512i r;
    const __mmask8 keep = keeps.At(run, i, live, r);
    const __m512i e = _mm512_maskz_loadu_epi64(live, run.jump + i);
    const __m512i c = _mm512_and_si512(e, low6);
    __m512i pow3 = _mm512_mask_blend_epi64(_mm512_test_epi64_mask(c, sixteen),
                                           _mm512_permutex2var_epi64(pow3a, c, pow3b),
                                           _mm512_permutex2var_epi64(pow3c, c, pow3d));
    pow3 = _mm512_mask_mov_epi64(pow3, _mm512_cmpeq_epu64_mask(c, thirtyTwo), pow3Top);
    const __m512i v =
        _mm512_add_epi64(_mm512_mullo_epi64(a, pow3), _mm512_maskz_srli_epi64(kAll, e, 7));
    const __m512i steps = _mm512_add_epi64(bits, c);
    const __m512i n = _mm512_maskz_compress_epi64(keep, _mm512_add_epi64(base, r));
    _mm512_storeu_si512(run.start + kept, n);
    _mm512_storeu_si512(run.v + kept, _mm512_maskz_compress_epi64(keep, v));
    _mm512_storeu_si512(run.steps + kept, _mm512_maskz_compress_epi64(keep, steps));
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(run.at + kept),
        _mm256_add_epi32(iota, _mm256_set1_epi32(static_cast<int>(run.firstAt + kept))));
    _mm512_storeu_si512(run.n + kept, _mm512_permutex2var_epi64(n, spreadLo, zero));
    _mm512_storeu_si512(run.n + kept + 4, _mm512_permutex2var_epi64(n, spreadHi, zero));
    kept += static_cast<size_t>(__builtin_popcount(keep));
  }
  return kept;
}

// The kept survivors' indices, in order; whole vectors stored past them.
HAILSTONE_CHECK_AVX512_TARGET size_t KeptOfRunAvx512(const NarrowRun& in, uint32_t* kept) {
  const NarrowRun run = in;
  const __m256i iota = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  const Keeps keeps(run);
  size_t count = 0;
  for (size_t i = run.i0; i < run.i1; i += 8) {
    const __mmask8 live = Live(i, run.i1);
    __m512i r;
    const __mmask8 keep = keeps.At(run, i, live, r);
    const __m256i at = _mm256_add_epi32(iota, _mm256_set1_epi32(static_cast<int>(i)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(kept + count),
                        _mm256_maskz_compress_epi32(keep, at));
    count += static_cast<size_t>(__builtin_popcount(keep));
  }
  return count;
}

}  // namespace hailstone::wide::detail

#endif
