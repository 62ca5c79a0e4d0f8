// What every kind of vector lanes shares: the window they stride in, the
// stride table they look up, and each kind's entry, one row apiece in the
// lane table (lanes.cpp).
//
// A lane strides only while its value v is in kVectorFrom..kVectorEnd-1.
// From v >= 2^22 > 2^(K-1) a stride passes no value <= 1 (trajectory.h).
// From v < 2^53, a = v >> K < 2^(53-K) and 3^c a + T^K(r) < 2^(53-K) 3^K
// = 2^53 (3/2)^K < 2^63 for K <= 16: exact in a 64-bit lane, and below
// 2^63, where the signed comparisons AVX2 has are the unsigned ones. A lane
// whose value leaves that window hands it, with its step count, to a queue;
// the queue is finished afterwards by the table of small N or, past 2^53, on
// the 128-bit path, so every length is the one Follow gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "search.h"
#include "trajectory.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define HAILSTONE_WIDE_LANES 1
#else
#define HAILSTONE_WIDE_LANES 0
#endif

namespace hailstone::wide::detail {

// 15 bits (a 256 KB table) and 16 lanes were as fast as any of 14 to 16
// bits and 16 to 32 lanes on Zen 3, within the noise; 16 bits' 512 KB table
// is the whole L2.
inline constexpr unsigned kVectorStrideBits = 15;
// No stride from the window passes 1, and a value that falls out of it is
// in the table of small N.
static_assert(kVectorFrom > uint64_t{1} << (kVectorStrideBits - 1) && kVectorFrom <= kSmallEnd);

#if HAILSTONE_WIDE_LANES

// 3^c | T^K(r) << 32 | (K + c) << 58 for each r < 2^K: 3^c and T^K(r) are
// below 3^16 < 2^26, and K + c <= 32 < 2^6.
const std::vector<uint64_t>& VectorStrides();

// LaneKernel::follow of each kind, in its own file, and its lanes: a
// vector's width times the vectors in flight.
inline constexpr size_t kAvx2Lanes = 4 * 4;
inline constexpr size_t kAvx512Lanes = 8 * 4;
void FollowVectorsAvx2(const uint64_t* ns, uint32_t* lengths, size_t count, uint64_t* queueValue,
                       uint64_t* queueMeta, const Tables& tables);
void FollowVectorsAvx512(const uint64_t* ns, uint32_t* lengths, size_t count, uint64_t* queueValue,
                         uint64_t* queueMeta, const Tables& tables);

#endif

}  // namespace hailstone::wide::detail
