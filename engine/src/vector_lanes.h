// The driver of the vector kernels, written once: lanes striding through
// the step table, refilled after every few strides, finished by the scalar
// strides. Each vector kernel's file includes it after defining
// HAILSTONE_VECTOR_TARGET (its target attribute) and supplies a small
// struct of vector operations:
//
//   struct Ops {
//     using Vector = ...;                     // kWidth 64-bit lanes
//     static constexpr int kWidth, kVectors;
//     static Vector Zero();
//     static Vector Lanes(int64_t first);     // first, first + 1, ...
//     static void Store(int64_t* to, Vector); // to aligned as a Vector
//     // Stride (step_table.h) on every lane of one vector.
//     static void Stride(const uint64_t* table, Vector& v, Vector& steps);
//     // Records each finished lane (v == 1) in bestSteps/bestN where its
//     // steps are more, and loads it with next, next + 1, ... in lane order.
//     static void Refill(Vector& v, Vector& steps, Vector& n, Vector& bestSteps,
//                        Vector& bestN, int64_t& next);
//   };
//
// Everything here sits in an unnamed namespace, so each file's copy is
// compiled for its own instruction set alone and none can stand in for
// another's at link time.
#pragma once

#include <array>
#include <cstdint>

#include "kernels.h"
#include "step_table.h"
#include "steps.h"

#ifndef HAILSTONE_VECTOR_TARGET
#error "define HAILSTONE_VECTOR_TARGET, the kernel's target attribute, first"
#endif

#define HAILSTONE_VECTOR_INLINE HAILSTONE_VECTOR_TARGET inline __attribute__((always_inline))

namespace hailstone::detail {
namespace {

// Refilling after every stride costs more than the strides that finished
// lanes idle through.
constexpr int kStridesBetweenRefills = 4;

// Each lane holds its trajectory value v and the steps taken so far; a lane
// whose v is 1 has finished and idles until the next refill.
template <class Ops>
struct VectorLanes {
  typename Ops::Vector v[Ops::kVectors];
  typename Ops::Vector steps[Ops::kVectors];
  typename Ops::Vector n[Ops::kVectors];
  typename Ops::Vector bestSteps[Ops::kVectors];
  typename Ops::Vector bestN[Ops::kVectors];
};

// Hands the lanes' bests and unfinished N to the scalar strides.
template <class Ops>
HAILSTONE_VECTOR_INLINE void FinishVectors(const uint64_t* table, const VectorLanes<Ops>& lanes,
                                           RangeResult& best) {
  for (int j = 0; j < Ops::kVectors; ++j) {
    alignas(typename Ops::Vector) std::array<int64_t, Ops::kWidth> v;
    alignas(typename Ops::Vector) std::array<int64_t, Ops::kWidth> steps;
    alignas(typename Ops::Vector) std::array<int64_t, Ops::kWidth> n;
    alignas(typename Ops::Vector) std::array<int64_t, Ops::kWidth> bestSteps;
    alignas(typename Ops::Vector) std::array<int64_t, Ops::kWidth> bestN;
    Ops::Store(v.data(), lanes.v[j]);
    Ops::Store(steps.data(), lanes.steps[j]);
    Ops::Store(n.data(), lanes.n[j]);
    Ops::Store(bestSteps.data(), lanes.bestSteps[j]);
    Ops::Store(bestN.data(), lanes.bestN[j]);
    for (int k = 0; k < Ops::kWidth; ++k) {
      if (bestSteps[k] > 0) Offer(best, static_cast<int32_t>(bestSteps[k] + 1), bestN[k]);
      Offer(best, FinishLength(table, static_cast<uint64_t>(v[k]), static_cast<uint32_t>(steps[k])),
            n[k]);
    }
  }
}

template <class Ops>
HAILSTONE_VECTOR_INLINE RangeResult ScanVectors(int64_t lo, int64_t hi) {
  constexpr int kLanes = Ops::kWidth * Ops::kVectors;
  RangeResult best;
  int64_t next = ScanUpToOne(lo, hi, best);
  const uint64_t* const table = StepTable();

  // Too short a piece to fill the lanes: follow each N alone.
  if (hi - next + 1 < 4 * kLanes) {
    for (; next <= hi; ++next)
      Offer(best, FinishLength(table, static_cast<uint64_t>(next), 0), next);
    return best;
  }

  VectorLanes<Ops> lanes;
  for (int j = 0; j < Ops::kVectors; ++j) {
    lanes.n[j] = Ops::Lanes(next + Ops::kWidth * j);
    lanes.v[j] = lanes.n[j];
    lanes.steps[j] = Ops::Zero();
    lanes.bestSteps[j] = Ops::Zero();
    lanes.bestN[j] = Ops::Zero();
  }
  next += kLanes;

  for (;;) {
    for (int s = 0; s < kStridesBetweenRefills; ++s) {
      for (int j = 0; j < Ops::kVectors; ++j) Ops::Stride(table, lanes.v[j], lanes.steps[j]);
    }
    // Stop while a full refill still stays within the piece. Lanes of one
    // vector take increasing N, so a strict comparison in Refill keeps the
    // lowest N of a tie within a lane.
    if (next + kLanes - 1 > hi) break;
    for (int j = 0; j < Ops::kVectors; ++j) {
      Ops::Refill(lanes.v[j], lanes.steps[j], lanes.n[j], lanes.bestSteps[j], lanes.bestN[j], next);
    }
  }

  FinishVectors(table, lanes, best);
  for (; next <= hi; ++next) Offer(best, FinishLength(table, static_cast<uint64_t>(next), 0), next);
  return best;
}

}  // namespace
}  // namespace hailstone::detail
