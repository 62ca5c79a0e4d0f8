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

// The larger result wins; of equal lengths the lower N does.
inline RangeResult Merge(const RangeResult& a, const RangeResult& b) {
  if (b.largest > a.largest || (b.largest == a.largest && b.at < a.at)) return b;
  return a;
}

}  // namespace hailstone::detail
