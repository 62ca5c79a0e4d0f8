// The same lanes eight to a vector, where the processor has AVX-512: the
// leaving lanes go to the queue by compressing stores, and fresh N come in
// by expanding loads, so no table of lane moves is needed. Only this
// file's functions use AVX-512 (by target attribute, not by compiler flag).
#include "lanes.h"

#if HAILSTONE_WIDE_LANES

#include <immintrin.h>

#include "kernels.h"  // the engine's needs lists, written once for both

#define HAILSTONE_VECTOR_TARGET HAILSTONE_TARGET(HAILSTONE_AVX512_NEEDS)
#include "lane_driver.h"

namespace hailstone::wide::detail {
namespace {

// GCC 12's plain shifts start from an undefined vector and trip
// -Wmaybe-uninitialized; the masked forms with every lane set are the same
// instructions.
constexpr __mmask8 kAll = 0xff;
template <unsigned kBits>
HAILSTONE_VECTOR_INLINE __m512i ShiftRight(__m512i a) {
  return _mm512_maskz_srli_epi64(kAll, a, kBits);
}

HAILSTONE_VECTOR_INLINE __m512i Order() { return _mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0); }

struct Avx512Ops {
  using Vector = __m512i;
  using Mask = __mmask8;
  static constexpr int kWidth = 8;
  static constexpr int kVectors = kAvx512Lanes / kWidth;

  static HAILSTONE_VECTOR_INLINE Vector Splat(int64_t x) { return _mm512_set1_epi64(x); }

  static HAILSTONE_VECTOR_INLINE Vector Load(const uint64_t* from) {
    return _mm512_loadu_si512(from);
  }

  // place << 32 for first + each lane's offset in the vector.
  static HAILSTONE_VECTOR_INLINE Vector Placed(size_t first, Vector offsets) {
    return _mm512_maskz_slli_epi64(
        kAll, _mm512_add_epi64(_mm512_set1_epi64(static_cast<int64_t>(first)), offsets), 32);
  }

  static HAILSTONE_VECTOR_INLINE Vector Places(size_t first) { return Placed(first, Order()); }

  static HAILSTONE_VECTOR_INLINE Mask Leaving(Vector v) {
    const __m512i below = _mm512_set1_epi64(static_cast<int64_t>(kVectorFrom));
    const __m512i top = _mm512_set1_epi64(static_cast<int64_t>(kVectorEnd - 1));
    return static_cast<__mmask8>(_mm512_cmplt_epu64_mask(v, below) |
                                 _mm512_cmpgt_epu64_mask(v, top));
  }

  static HAILSTONE_VECTOR_INLINE unsigned Bits(Mask m) { return m; }

  static HAILSTONE_VECTOR_INLINE unsigned Real(Mask leave, Vector meta, Vector limit) {
    return static_cast<__mmask8>(leave & _mm512_cmplt_epu64_mask(meta, limit));
  }

  static HAILSTONE_VECTOR_INLINE Vector Blend(Vector a, Vector b, Mask m) {
    return _mm512_mask_mov_epi64(a, m, b);
  }

  static HAILSTONE_VECTOR_INLINE void Enqueue(uint64_t* value, uint64_t* meta, Vector v, Vector m,
                                              unsigned bits) {
    _mm512_mask_compressstoreu_epi64(value, static_cast<__mmask8>(bits), v);
    _mm512_mask_compressstoreu_epi64(meta, static_cast<__mmask8>(bits), m);
  }

  static HAILSTONE_VECTOR_INLINE void Refill(Vector& v, Vector& meta, Mask leave, unsigned,
                                             const uint64_t* fresh, size_t next) {
    v = _mm512_mask_expandloadu_epi64(v, leave, fresh);
    meta = Blend(meta, Placed(next, _mm512_maskz_expand_epi64(leave, Order())), leave);
  }

  static HAILSTONE_VECTOR_INLINE void Stride(const uint64_t* table, Vector& v, Vector& meta) {
    const __m512i residue = _mm512_set1_epi64((int64_t{1} << kVectorStrideBits) - 1);
    const __m512i addendMask = _mm512_set1_epi64((int64_t{1} << 26) - 1);
    const __m512i multiplierMask = _mm512_set1_epi64(0xffffffff);
    // The eight entries by plain loads, faster than a gather on Zen 5.
    alignas(64) uint64_t at[8];
    _mm512_store_si512(at, _mm512_and_si512(v, residue));
    auto entryAt = [table](uint64_t i) { return static_cast<int64_t>(table[i]); };
    const __m512i entry =
        _mm512_set_epi64(entryAt(at[7]), entryAt(at[6]), entryAt(at[5]), entryAt(at[4]),
                         entryAt(at[3]), entryAt(at[2]), entryAt(at[1]), entryAt(at[0]));
    // a < 2^38 and 3^c < 2^24: the 64-bit product is exact.
    const __m512i product = _mm512_mullo_epi64(ShiftRight<kVectorStrideBits>(v),
                                               _mm512_and_si512(entry, multiplierMask));
    v = _mm512_add_epi64(product, _mm512_and_si512(ShiftRight<32>(entry), addendMask));
    meta = _mm512_add_epi64(meta, ShiftRight<58>(entry));
  }
};

}  // namespace

HAILSTONE_LANES_ENTRY void FollowVectorsAvx512(const uint64_t* ns, uint32_t* lengths, size_t count,
                                               uint64_t* queueValue, uint64_t* queueMeta,
                                               const Tables& tables) {
  FollowLanes<Avx512Ops>(ns, lengths, count, queueValue, queueMeta, tables);
}

}  // namespace hailstone::wide::detail

#endif
