// AVX2 lanes beside scalar lanes. Only this file's functions use AVX2 (by
// target attribute, not by compiler flag), so nothing compiled here can leak
// AVX2 code into the rest of the program on a processor without it.
#include "kernels.h"

#if HAILSTONE_HAVE_AVX2_KERNEL

#include <immintrin.h>

#include <array>
#include <bit>
#include <cstddef>

#include "steps.h"

namespace hailstone::detail {
namespace {

constexpr int kVectors = 5;           // of four lanes each
constexpr int kLanes = 4 * kVectors;  // vector lanes
constexpr int kScalarLanes = 2;       // first and second below, on the integer units
constexpr int kStepsBetweenRefills = 16;

// Where each lane that has finished takes its next N: finished lanes are
// numbered in lane order, so they get next, next + 1, ... Keyed by the
// four-lane finished mask, not by any value of a trajectory.
struct LaneOffsets {
  alignas(32) int64_t offset[16][4];
};
constexpr LaneOffsets MakeLaneOffsets() {
  LaneOffsets table{};
  for (unsigned mask = 0; mask < 16; ++mask) {
    int64_t taken = 0;
    for (unsigned lane = 0; lane < 4; ++lane) {
      table.offset[mask][lane] = taken;
      if (mask & (1u << lane)) ++taken;
    }
  }
  return table;
}
constexpr LaneOffsets kLaneOffsets = MakeLaneOffsets();

#define HAILSTONE_AVX2 __attribute__((target("avx2,bmi,bmi2,popcnt")))
#define HAILSTONE_INLINE inline __attribute__((always_inline))

// A lane holds u = v + 1, where v is the trajectory value. In that form
// both kinds of step share one shape: u' = (u >> 1) + (v odd ? u : 1).
// An even v gives (v/2) + 1, an odd v gives (3v+1)/2 + 1. A lane whose v
// has reached 1 (u == 2) is held there by taking the even shape, which
// maps 2 to 2. Its step counter packs two 32-bit counts: steps taken (low)
// and of those the odd ones (high), which counted again make the length.
struct VectorLanes {
  __m256i u[kVectors];
  __m256i counts[kVectors];
  __m256i n[kVectors];
  __m256i bestLength[kVectors];
  __m256i bestN[kVectors];
};

HAILSTONE_AVX2 HAILSTONE_INLINE void StepVectors(VectorLanes& lanes) {
  const __m256i one = _mm256_set1_epi64x(1);
  const __m256i two = _mm256_set1_epi64x(2);
  for (int j = 0; j < kVectors; ++j) {
    const __m256i u = lanes.u[j];
    const __m256i uOdd = _mm256_slli_epi64(u, 63);  // v even, in the sign bit
    const __m256i half = _mm256_srli_epi64(u, 1);
    const __m256i running = _mm256_cmpgt_epi64(u, two);
    // All ones for an odd v still running, all but the sign bit for an
    // even v still running, zero for a finished lane.
    const __m256i step = _mm256_andnot_si256(uOdd, running);
    const __m256i add = _mm256_castpd_si256(_mm256_blendv_pd(
        _mm256_castsi256_pd(one), _mm256_castsi256_pd(u), _mm256_castsi256_pd(step)));
    lanes.u[j] = _mm256_add_epi64(half, add);
    // 1 in each 32-bit half that is all ones: one step, plus an odd one.
    lanes.counts[j] = _mm256_add_epi64(lanes.counts[j], _mm256_srli_epi32(step, 31));
  }
}

HAILSTONE_AVX2 HAILSTONE_INLINE __m256i Lengths(__m256i counts) {
  const __m256i low = _mm256_and_si256(counts, _mm256_set1_epi64x(0xffffffff));
  return _mm256_add_epi64(_mm256_add_epi64(_mm256_set1_epi64x(1), low),
                          _mm256_srli_epi64(counts, 32));
}

// Records every finished lane's length and loads it with a fresh N from
// next, in lane order. Lanes of one vector keep increasing N, so a strict
// comparison keeps the lowest N of a tie within a lane.
HAILSTONE_AVX2 HAILSTONE_INLINE void Refill(VectorLanes& lanes, int64_t& next) {
  const __m256i one = _mm256_set1_epi64x(1);
  const __m256i two = _mm256_set1_epi64x(2);
  for (int j = 0; j < kVectors; ++j) {
    const __m256i finished = _mm256_cmpeq_epi64(lanes.u[j], two);
    const int mask = _mm256_movemask_pd(_mm256_castsi256_pd(finished));
    const __m256i length = Lengths(lanes.counts[j]);
    const __m256i better =
        _mm256_and_si256(finished, _mm256_cmpgt_epi64(length, lanes.bestLength[j]));
    lanes.bestLength[j] = _mm256_blendv_epi8(lanes.bestLength[j], length, better);
    lanes.bestN[j] = _mm256_blendv_epi8(lanes.bestN[j], lanes.n[j], better);
    const __m256i fresh = _mm256_add_epi64(
        _mm256_set1_epi64x(next),
        _mm256_load_si256(reinterpret_cast<const __m256i*>(kLaneOffsets.offset[mask])));
    next += std::popcount(static_cast<unsigned>(mask));
    lanes.n[j] = _mm256_blendv_epi8(lanes.n[j], fresh, finished);
    lanes.u[j] = _mm256_blendv_epi8(lanes.u[j], _mm256_add_epi64(fresh, one), finished);
    lanes.counts[j] = _mm256_andnot_si256(finished, lanes.counts[j]);
  }
}

// Hands the lanes' bests and unfinished N to the scalar steps.
HAILSTONE_AVX2 HAILSTONE_INLINE void FinishVectors(const VectorLanes& lanes, RangeResult& best) {
  for (int j = 0; j < kVectors; ++j) {
    alignas(32) std::array<uint64_t, 4> u;
    alignas(32) std::array<uint64_t, 4> counts;
    alignas(32) std::array<int64_t, 4> n;
    alignas(32) std::array<int64_t, 4> bestLength;
    alignas(32) std::array<int64_t, 4> bestN;
    _mm256_store_si256(reinterpret_cast<__m256i*>(u.data()), lanes.u[j]);
    _mm256_store_si256(reinterpret_cast<__m256i*>(counts.data()), lanes.counts[j]);
    _mm256_store_si256(reinterpret_cast<__m256i*>(n.data()), lanes.n[j]);
    _mm256_store_si256(reinterpret_cast<__m256i*>(bestLength.data()), lanes.bestLength[j]);
    _mm256_store_si256(reinterpret_cast<__m256i*>(bestN.data()), lanes.bestN[j]);
    for (int k = 0; k < 4; ++k) {
      if (bestLength[k] > 0) Offer(best, static_cast<int32_t>(bestLength[k]), bestN[k]);
      // Steps so far, then the rest: the halvings to an odd value, then
      // merged steps.
      uint64_t v = u[k] - 1;
      auto length = static_cast<uint32_t>(1 + (counts[k] & 0xffffffff) + (counts[k] >> 32));
      if (v > 1) {
        const int zeros = std::countr_zero(v);
        v >>= zeros;
        length += static_cast<uint32_t>(zeros);
      }
      Offer(best, FollowToOne(Trajectory{v, length}), n[k]);
    }
  }
}

}  // namespace

HAILSTONE_AVX2 RangeResult ScanAvx2(int64_t lo, int64_t hi) {
  RangeResult best;
  int64_t next = ScanUpToOne(lo, hi, best);

  // Too short a piece to fill the lanes: follow each N alone.
  if (hi - next + 1 < 4 * (kLanes + kScalarLanes)) {
    for (; next <= hi; ++next) Offer(best, FollowToOne(Trajectory::Start(next)), next);
    return best;
  }

  VectorLanes lanes;
  for (int j = 0; j < kVectors; ++j) {
    lanes.n[j] = _mm256_add_epi64(_mm256_set1_epi64x(next + 4 * j), _mm256_set_epi64x(3, 2, 1, 0));
    lanes.u[j] = _mm256_add_epi64(lanes.n[j], _mm256_set1_epi64x(1));
    lanes.counts[j] = _mm256_setzero_si256();
    lanes.bestLength[j] = _mm256_setzero_si256();
    lanes.bestN[j] = _mm256_setzero_si256();
  }
  next += kLanes;

  // The scalar lanes take N one at a time from the same counter; a lane
  // left without one holds v == 1 and n == -1. Lanes are plain locals so
  // that they stay in registers.
  struct ScalarLane {
    Trajectory t;
    int64_t n;
  };
  auto take = [&]() -> ScalarLane {
    while (next <= hi) {
      const int64_t n = next++;
      const Trajectory t = Trajectory::Start(n);
      if (!t.Done()) return {t, n};
      Offer(best, static_cast<int32_t>(t.length), n);
    }
    return {{1, 0}, -1};
  };
  auto advance = [&](ScalarLane & lane) __attribute__((always_inline)) {
    lane.t.Step();
    if (lane.t.Done()) [[unlikely]] {
      if (lane.n >= 0) Offer(best, static_cast<int32_t>(lane.t.length), lane.n);
      lane = take();
    }
  };
  auto finish = [&](const ScalarLane& lane) {
    if (lane.n >= 0 && !lane.t.Done()) Offer(best, FollowToOne(lane.t), lane.n);
  };
  ScalarLane first = take();
  ScalarLane second = take();

  for (;;) {
    for (int step = 0; step < kStepsBetweenRefills; ++step) {
      StepVectors(lanes);
      advance(first);
      advance(second);
    }
    // Stop while a full refill still stays within the piece.
    if (next + kLanes - 1 > hi) break;
    Refill(lanes, next);
  }

  FinishVectors(lanes, best);
  finish(first);
  finish(second);
  for (; next <= hi; ++next) Offer(best, FollowToOne(Trajectory::Start(next)), next);
  return best;
}

bool CanRunAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}

}  // namespace hailstone::detail

#else

namespace hailstone::detail {

bool CanRunAvx2() { return false; }

}  // namespace hailstone::detail

#endif
