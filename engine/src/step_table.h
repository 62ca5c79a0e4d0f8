// How K steps at a time act on a trajectory value: the table the fast
// kernels stride with, and the scalar stride they all finish lanes with.
//
// The kernels count in T-steps, T(v) = v/2 for even v and (3v+1)/2 for odd
// v: an odd T-step is two steps of the rule (the 3v+1 between them is even
// and above 1), so j T-steps with c odd ones are j + c steps.
//
// Residue entries. Write v = 2^K*a + r with r < 2^K. By induction, after
// i < K T-steps v stands at 3^c_i*2^(K-i)*a + T^i(r), with c_i odd steps so
// far, which has the parity of T^i(r); so T^K(v) = 3^c*a + T^K(r), c being
// the odd steps among r's first K: plain algebra, true for every a >= 0.
// The entry for r holds 3^c, T^K(r) and K + c.
//
// Direct entries, for v <= 2^K. A blind stride of s T-steps is safe when
// no value <= 1 can come before its end: T(v) >= v/2, so T^i(v) >= v/2^i,
// and that is > 1 for every i < s as long as v > 2^(s-1). The entry for v
// takes s = min(K, bit_width(v - 1)), the most steps that bound allows
// (2^(s-1) < v <= 2^s when s < K), and holds T^s(v) with a multiplier of 0,
// so the same formula serves both kinds. A stride may end exactly on 1,
// which ends the trajectory, and 1 maps to itself in no steps, so a lane
// that has finished idles harmlessly. Which entry applies depends on v's
// size and low bits alone, never on where a trajectory ends: the table says
// how steps act, it holds no cycle length.
//
// Overflow: no 32-bit N climbs past 7125885122794452160 < 2^63 (N =
// 1410123943, a 3v+1 value; T-values are never larger). 3^c*a <= T^K(v),
// so neither the product nor the sum ever wraps in unsigned 64 bits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hailstone::detail {

// K. 14 measured best on Zen 3: 2^15 entries of 8 bytes fit its 512 KB L2;
// 12 takes more strides, 16 misses L2.
constexpr int kStrideBits = 14;
constexpr uint64_t kDirectLimit = uint64_t{1} << kStrideBits;
constexpr uint64_t kResidueMask = kDirectLimit - 1;
constexpr uint64_t kResidueBase = kDirectLimit + 1;
constexpr size_t kStepTableSize = kResidueBase + kDirectLimit;

// One 64-bit word per entry, so one load (or one gather) fetches all of it:
// the multiplier in the low 32 bits, where a 32x32 multiply reads it
// unmasked, the addend in the next 26 and the step count in the top 6.
constexpr int kAddendShift = 32;
constexpr int kAddendBits = 26;
constexpr uint64_t kAddendMask = (uint64_t{1} << kAddendBits) - 1;
constexpr int kStepsShift = kAddendShift + kAddendBits;
static_assert(2 * kStrideBits < 64, "a stride's steps must fit in the top bits");

// Built on first use, thread-safe, never changed afterwards.
const uint64_t* StepTable();

inline uint64_t StepIndex(uint64_t v) {
  return v <= kDirectLimit ? v : kResidueBase + (v & kResidueMask);
}

// One stride: v becomes T^s(v) for the entry's s, and steps grows by the
// steps of the rule it took.
inline void Stride(const uint64_t* table, uint64_t& v, uint32_t& steps) {
  const uint64_t entry = table[StepIndex(v)];
  v = (v >> kStrideBits) * static_cast<uint32_t>(entry) + ((entry >> kAddendShift) & kAddendMask);
  steps += static_cast<uint32_t>(entry >> kStepsShift);
}

// The length of a trajectory that has taken `steps` so far and stands at v.
inline int32_t FinishLength(const uint64_t* table, uint64_t v, uint32_t steps) {
  while (v > 1) Stride(table, v, steps);
  return static_cast<int32_t>(steps + 1);
}

}  // namespace hailstone::detail
