// Scanners for one contiguous piece of a range. Each returns the largest
// cycle length over [lo, hi] and the lowest N reaching it, exactly as the
// ordered step-by-step scan would.
#pragma once

#include <cstdint>

#include "hailstone/cycle.h"

// The AVX2 kernel is built wherever GCC or Clang targets x86-64 and chosen
// at run time only on a processor that has it.
#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
#define HAILSTONE_HAVE_AVX2_KERNEL 1
#else
#define HAILSTONE_HAVE_AVX2_KERNEL 0
#endif

namespace hailstone::detail {

using ChunkScanner = RangeResult (*)(int64_t lo, int64_t hi);

RangeResult ScanPlain(int64_t lo, int64_t hi);
RangeResult ScanScalar(int64_t lo, int64_t hi);
RangeResult ScanInterleaved(int64_t lo, int64_t hi);
#if HAILSTONE_HAVE_AVX2_KERNEL
RangeResult ScanAvx2(int64_t lo, int64_t hi);
#endif
bool CanRunAvx2();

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
