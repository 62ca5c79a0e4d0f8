// The wide round in eight 64-bit lanes, for processors with AVX-512.
#pragma once

#include "batch_rounds.h"
#include "narrow_round_avx512.h"  // HAILSTONE_CHECK_AVX512 and the needs lists

namespace hailstone::wide::detail {

#if HAILSTONE_CHECK_AVX512
// A wide round (see WideRoundRow) in eight 64-bit lanes, each value in two
// words; call it only where the processor has HAILSTONE_AVX512_NEEDS.
RoundEnd WideRoundAvx512(const WideRoundArgs& r);
#endif

}  // namespace hailstone::wide::detail
