// AVX2 lanes: four 64-bit trajectories a vector, several vectors. Only
// this file's functions use AVX2 (by target attribute, not by compiler
// flag).
#include "lanes.h"

#if HAILSTONE_WIDE_LANES

#include <immintrin.h>

#include "kernels.h"  // the engine's needs lists, written once for both

#define HAILSTONE_VECTOR_TARGET HAILSTONE_TARGET(HAILSTONE_AVX2_NEEDS)
#include "lane_driver.h"

namespace hailstone::wide::detail {
namespace {

// For each four-lane mask of lanes that leave: vpermd indices that put the
// leaving lanes first (compress), that give leaving lane i the i-th fresh N
// counted among the leaving ones (expand), and that count itself (offset).
struct LaneMoves {
  alignas(32) int32_t compress[16][8];
  alignas(32) int32_t expand[16][8];
  alignas(32) int64_t offset[16][4];
};
constexpr LaneMoves MakeLaneMoves() {
  LaneMoves m{};
  for (unsigned mask = 0; mask < 16; ++mask) {
    unsigned out = 0;
    for (unsigned pass = 0; pass < 2; ++pass) {
      for (unsigned lane = 0; lane < 4; ++lane) {
        if (((mask >> lane) & 1) != (pass == 0 ? 1u : 0u)) continue;
        m.compress[mask][2 * out] = static_cast<int32_t>(2 * lane);
        m.compress[mask][2 * out + 1] = static_cast<int32_t>(2 * lane + 1);
        ++out;
      }
    }
    int64_t taken = 0;
    for (unsigned lane = 0; lane < 4; ++lane) {
      m.offset[mask][lane] = taken;
      m.expand[mask][2 * lane] = static_cast<int32_t>(2 * taken);
      m.expand[mask][2 * lane + 1] = static_cast<int32_t>(2 * taken + 1);
      if ((mask >> lane) & 1) ++taken;
    }
  }
  return m;
}
constexpr LaneMoves kLaneMoves = MakeLaneMoves();

HAILSTONE_VECTOR_INLINE __m256i Moves(const int32_t (&row)[8]) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(row));
}

struct Avx2Ops {
  using Vector = __m256i;
  using Mask = __m256i;  // all ones in each lane of it
  static constexpr int kWidth = 4;
  static constexpr int kVectors = kAvx2Lanes / kWidth;

  static HAILSTONE_VECTOR_INLINE Vector Splat(int64_t x) { return _mm256_set1_epi64x(x); }

  static HAILSTONE_VECTOR_INLINE Vector Load(const uint64_t* from) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
  }

  static HAILSTONE_VECTOR_INLINE Vector Places(size_t first) {
    return _mm256_slli_epi64(_mm256_add_epi64(_mm256_set1_epi64x(static_cast<int64_t>(first)),
                                              _mm256_set_epi64x(3, 2, 1, 0)),
                             32);
  }

  static HAILSTONE_VECTOR_INLINE Mask Leaving(Vector v) {
    const __m256i below = _mm256_set1_epi64x(static_cast<int64_t>(kVectorFrom));
    const __m256i top = _mm256_set1_epi64x(static_cast<int64_t>(kVectorEnd - 1));
    return _mm256_or_si256(_mm256_cmpgt_epi64(below, v), _mm256_cmpgt_epi64(v, top));
  }

  static HAILSTONE_VECTOR_INLINE unsigned Bits(Mask m) {
    return static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(m)));
  }

  static HAILSTONE_VECTOR_INLINE unsigned Real(Mask leave, Vector meta, Vector limit) {
    return Bits(_mm256_and_si256(leave, _mm256_cmpgt_epi64(limit, meta)));
  }

  static HAILSTONE_VECTOR_INLINE Vector Blend(Vector a, Vector b, Mask m) {
    return _mm256_blendv_epi8(a, b, m);
  }

  static HAILSTONE_VECTOR_INLINE void Enqueue(uint64_t* value, uint64_t* meta, Vector v, Vector m,
                                              unsigned bits) {
    const __m256i compress = Moves(kLaneMoves.compress[bits]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(value),
                        _mm256_permutevar8x32_epi32(v, compress));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(meta), _mm256_permutevar8x32_epi32(m, compress));
  }

  static HAILSTONE_VECTOR_INLINE void Refill(Vector& v, Vector& meta, Mask leave, unsigned bits,
                                             const uint64_t* fresh, size_t next) {
    const __m256i freshV = _mm256_permutevar8x32_epi32(Load(fresh), Moves(kLaneMoves.expand[bits]));
    const __m256i freshMeta = _mm256_slli_epi64(
        _mm256_add_epi64(
            _mm256_set1_epi64x(static_cast<int64_t>(next)),
            _mm256_load_si256(reinterpret_cast<const __m256i*>(kLaneMoves.offset[bits]))),
        32);
    v = Blend(v, freshV, leave);
    meta = Blend(meta, freshMeta, leave);
  }

  // One stride of four lanes, every value in the window.
  static HAILSTONE_VECTOR_INLINE void Stride(const uint64_t* table, Vector& v, Vector& meta) {
    const __m256i residue = _mm256_set1_epi64x((int64_t{1} << kVectorStrideBits) - 1);
    const __m256i addendMask = _mm256_set1_epi64x((int64_t{1} << 26) - 1);
    // The four entries by plain loads (faster than a gather on Zen 3).
    const __m256i index = _mm256_and_si256(v, residue);
    const __m128i low = _mm256_castsi256_si128(index);
    const __m128i high = _mm256_extracti128_si256(index, 1);
    const __m256i entry = _mm256_set_epi64x(
        static_cast<int64_t>(table[static_cast<uint32_t>(_mm_extract_epi32(high, 2))]),
        static_cast<int64_t>(table[static_cast<uint32_t>(_mm_cvtsi128_si32(high))]),
        static_cast<int64_t>(table[static_cast<uint32_t>(_mm_extract_epi32(low, 2))]),
        static_cast<int64_t>(table[static_cast<uint32_t>(_mm_cvtsi128_si32(low))]));
    // a * 3^c from two 32x32 products: a < 2^38, so a's high half is small.
    const __m256i a = _mm256_srli_epi64(v, kVectorStrideBits);
    const __m256i product =
        _mm256_add_epi64(_mm256_mul_epu32(a, entry),
                         _mm256_slli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(a, 32), entry), 32));
    v = _mm256_add_epi64(product, _mm256_and_si256(_mm256_srli_epi64(entry, 32), addendMask));
    meta = _mm256_add_epi64(meta, _mm256_srli_epi64(entry, 58));
  }
};

}  // namespace

HAILSTONE_LANES_ENTRY void FollowVectorsAvx2(const uint64_t* ns, uint32_t* lengths, size_t count,
                                             uint64_t* queueValue, uint64_t* queueMeta,
                                             const Tables& tables) {
  FollowLanes<Avx2Ops>(ns, lengths, count, queueValue, queueMeta, tables);
}

}  // namespace hailstone::wide::detail

#endif
