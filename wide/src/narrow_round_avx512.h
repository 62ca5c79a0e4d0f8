// The narrow round in eight 64-bit lanes, for processors with AVX-512.
#pragma once

#include "batch_rounds.h"
#include "kernels.h"  // the engine's needs lists, written once for both

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define HAILSTONE_CHECK_AVX512 1
// The check's vector files' functions, built for the avx512 row's needs.
#define HAILSTONE_CHECK_AVX512_TARGET HAILSTONE_TARGET(HAILSTONE_AVX512_NEEDS)
#else
#define HAILSTONE_CHECK_AVX512 0
#endif

namespace hailstone::wide::detail {

#if HAILSTONE_CHECK_AVX512
// A narrow round (see NarrowRoundRow) in eight 64-bit lanes; call it only
// where the processor has HAILSTONE_AVX512_NEEDS.
RoundEnd NarrowRoundAvx512(const NarrowRoundArgs& r);
// Its row's addRun and keptOf (see NarrowRun), in scan_run_avx512.cpp.
size_t AddNarrowRunAvx512(const NarrowRun& run);
size_t KeptOfRunAvx512(const NarrowRun& run, uint32_t* kept);
#endif

}  // namespace hailstone::wide::detail
