// The lane table, the choice among its rows, and what the rows share.
#include "lanes.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "kernels.h"  // the engine's needs lists, written once for both

namespace hailstone::wide::detail {

#if HAILSTONE_WIDE_LANES

// Built on the first call and kept for the process. For r = 1, fifteen steps of T alternate 2, 1,
// 2, ... and end on 2 with 8 odd ones, so the entry packs 6561, 2 and 23: a value 2^15 a + 1
// strides to 6561 a + 2, and its step count grows by 23.
const std::vector<uint64_t>& VectorStrides() {
  static const std::vector<uint64_t> table = [] {
    std::vector<uint64_t> t(size_t{1} << kVectorStrideBits);
    for (uint32_t r = 0; r < t.size(); ++r) {
      const Ending e = TSteps(r, kVectorStrideBits);
      uint64_t pow3 = 1;
      for (uint32_t c = 0; c < e.odd; ++c) pow3 *= 3;
      // The power must have the low 32 bits to itself: the AVX2 stride multiplies by that half of
      // the entry without masking it.
      t[r] = pow3 | e.value << 32 | uint64_t{kVectorStrideBits + e.odd} << 58;
    }
    return t;
  }();
  return table;
}

#endif

namespace {

#if HAILSTONE_WIDE_LANES
// Order is preference: ChosenLanes takes the last row that runs.
const std::array<LaneKernel, 2> kLaneKernels = {{
    {"avx2", HAILSTONE_NEEDS_TEXT(HAILSTONE_AVX2_NEEDS), HAILSTONE_CPU_HAS(HAILSTONE_AVX2_NEEDS),
     kAvx2Lanes, &FollowVectorsAvx2},
    {"avx512", HAILSTONE_NEEDS_TEXT(HAILSTONE_AVX512_NEEDS),
     HAILSTONE_CPU_HAS(HAILSTONE_AVX512_NEEDS), kAvx512Lanes, &FollowVectorsAvx512},
}};
#else
const std::array<LaneKernel, 0> kLaneKernels{};
#endif

}  // namespace

std::span<const LaneKernel> LaneKernels() { return kLaneKernels; }

// The argument must be an element of kLaneKernels itself, not a copy, since its address gives the
// index.
bool LanesRun(const LaneKernel& lanes) {
  // Asked once per row and process.
  static const std::vector<bool> runs = [] {
    std::vector<bool> each;
    for (const LaneKernel& row : kLaneKernels) each.push_back(row.runs());
    return each;
  }();
  return runs[static_cast<size_t>(&lanes - kLaneKernels.data())];
}

const LaneKernel* ChosenLanes() {
  static const LaneKernel* const chosen = [] {
    const LaneKernel* last = nullptr;
    for (const LaneKernel& row : kLaneKernels) {
      if (LanesRun(row)) last = &row;
    }
    return last;
  }();
  return chosen;
}

bool VectorLanesAvailable() { return ChosenLanes() != nullptr; }

void FollowVectors(const LaneKernel& lanes, const uint64_t* ns, uint32_t* lengths, size_t count) {
  if (!LanesRun(lanes)) throw std::logic_error("this processor lacks the lanes' instructions");
  for (size_t i = 0; i < count; ++i) {
    // Checked for the whole input before any length is written, because the lanes stride a fresh N
    // without testing it.
    if (ns[i] < kVectorFrom || ns[i] >= kVectorEnd) {
      throw std::invalid_argument("the vector lanes take N in 2^22..2^53-1 only");
    }
  }
  const Tables& tables = GetTables();
  // A lane keeps its N's place in 31 bits: batches of at most 2^20.
  constexpr size_t kMost = size_t{1} << 20;
  // The 4 spare places take the AVX2 Enqueue, which stores a whole vector however few lanes leave.
  std::vector<uint64_t> queueValue(std::min(count, kMost) + 4);
  std::vector<uint64_t> queueMeta(queueValue.size());
  // With 16 lanes, 2^20 + 10 N make one batch of 2^20, and the last 10, fewer than 32, go to
  // FollowMany.
  while (count >= 2 * lanes.lanes) {
    const size_t part = std::min(count, kMost);
    lanes.follow(ns, lengths, part, queueValue.data(), queueMeta.data(), tables);
    ns += part;
    lengths += part;
    count -= part;
  }
  FollowMany<8>(ns, lengths, count, tables);
}

void FollowVectors(const uint64_t* ns, uint32_t* lengths, size_t count) {
  if (!VectorLanesAvailable()) throw std::logic_error("no vector lanes on this processor or build");
  FollowVectors(*ChosenLanes(), ns, lengths, count);
}

}  // namespace hailstone::wide::detail
