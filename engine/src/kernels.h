// Scanners for one contiguous piece of a range. Each returns the largest
// cycle length over [lo, hi] and the lowest N reaching it, exactly as the
// ordered step-by-step scan would.
#pragma once

#include <cstdint>

#include "hailstone/cycle.h"

// The SIMD kernels are built wherever GCC or Clang targets x86 (AVX-512 on
// x86-64 only) and chosen at run time only on a processor that has them.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define HAILSTONE_HAVE_AVX2_KERNEL 1
#else
#define HAILSTONE_HAVE_AVX2_KERNEL 0
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define HAILSTONE_HAVE_AVX512_KERNEL 1
#else
#define HAILSTONE_HAVE_AVX512_KERNEL 0
#endif

namespace hailstone::detail {

using ChunkScanner = RangeResult (*)(int64_t lo, int64_t hi);

RangeResult ScanPlain(int64_t lo, int64_t hi);
RangeResult ScanScalar(int64_t lo, int64_t hi);
RangeResult ScanInterleaved(int64_t lo, int64_t hi);
#if HAILSTONE_HAVE_AVX2_KERNEL
RangeResult ScanAvx2(int64_t lo, int64_t hi);
#endif
#if HAILSTONE_HAVE_AVX512_KERNEL
RangeResult ScanAvx512(int64_t lo, int64_t hi);
#endif
bool CanRunAvx2();
bool CanRunAvx512();

// The scanner that a kernel choice stands for on this processor.
ChunkScanner SelectScanner(Kernel kernel);

// Keeps the larger length and, of equal ones, the lower N, so pieces and
// lanes that finish in any order still give the ordered scan's answer.
inline void Offer(RangeResult& best, int32_t length, int64_t n) {
  if (length > best.largest || (length == best.largest && n < best.at)) {
    best.largest = length;
    best.at = static_cast<int32_t>(n);
  }
}

inline RangeResult Merge(RangeResult a, const RangeResult& b) {
  Offer(a, b.largest, b.at);
  return a;
}

}  // namespace hailstone::detail
