// Scanners for one contiguous piece of a range. Each returns the largest
// cycle length over [lo, hi] and the lowest N reaching it, exactly as the
// ordered step-by-step scan would.
#pragma once

#include <cstdint>
#include <span>

#include "hailstone/cycle.h"

// The SIMD kernels are built wherever GCC or Clang targets x86 and chosen
// at run time only on a processor that has them.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define HAILSTONE_HAVE_AVX2_KERNEL 1
#else
#define HAILSTONE_HAVE_AVX2_KERNEL 0
#endif
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define HAILSTONE_HAVE_AVX512_KERNEL 1
#else
#define HAILSTONE_HAVE_AVX512_KERNEL 0
#endif

// What each vector kernel needs of the processor, written once: its
// file's target attribute, the run-time check and the kernel table's text
// are all made from the one list.
#define HAILSTONE_AVX2_NEEDS(X) X(avx2) X(bmi) X(bmi2) X(popcnt)
#define HAILSTONE_AVX512_NEEDS(X) \
  X(avx512f) X(avx512vl) X(avx512cd) X(avx512dq) HAILSTONE_AVX2_NEEDS(X)

// target("sse2,avx2,...") for a needs list; SSE2 leads only to carry the
// commas, every kernel here has it.
#define HAILSTONE_NEED_COMMA(feature) "," #feature
#define HAILSTONE_TARGET(NEEDS) __attribute__((target("sse2" NEEDS(HAILSTONE_NEED_COMMA))))
#define HAILSTONE_NEED_TEXT(feature) " " #feature
#define HAILSTONE_NEEDS_TEXT(NEEDS) (&(NEEDS(HAILSTONE_NEED_TEXT))[1])  // "avx2 bmi ..."
#define HAILSTONE_NEED_CHECK(feature) &&__builtin_cpu_supports(#feature)
// A table row's run-time check for a needs list (x86 with GCC or Clang).
#define HAILSTONE_CPU_HAS(NEEDS)             \
  +[] {                                      \
    __builtin_cpu_init();                    \
    return true NEEDS(HAILSTONE_NEED_CHECK); \
  }

namespace hailstone::detail {

using ChunkScanner = RangeResult (*)(int64_t lo, int64_t hi);

// One row per kernel this build has, slowest first. A new kernel is one row
// here and one file of its own.
struct KernelRow {
  Kernel kernel;
  const char* name;  // short and stable, for tests, benchmarks and messages
  ChunkScanner scan;
  const char* needs;  // what it needs of the processor beyond the build's baseline
  bool (*runs)();     // whether this processor has that; null: every one does
  bool automatic;     // whether the automatic choice may take it
};

// Every row, in the table's order.
std::span<const KernelRow> KernelTable();

// The row of a kernel this build has; null for kAuto and the others.
const KernelRow* FindKernel(Kernel kernel);

// Whether this processor runs a row's kernel, asked once per process.
bool Runs(const KernelRow& row);

// The scanner that a kernel choice stands for on this processor: the
// kernel asked for where the processor runs it, else the automatic choice,
// the last row it may take that the processor runs.
ChunkScanner SelectScanner(Kernel kernel);

RangeResult ScanPlain(int64_t lo, int64_t hi);
RangeResult ScanScalar(int64_t lo, int64_t hi);
RangeResult ScanInterleaved(int64_t lo, int64_t hi);
#if HAILSTONE_HAVE_AVX2_KERNEL
RangeResult ScanAvx2(int64_t lo, int64_t hi);
#endif
#if HAILSTONE_HAVE_AVX512_KERNEL
RangeResult ScanAvx512(int64_t lo, int64_t hi);
#endif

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
