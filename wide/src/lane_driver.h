// The loop of the wide vector lanes, written once: every lane follows one
// N of the batch while its value stays in the window (lanes.h), hands it to
// the queue when it leaves and takes the next N in order. Each kind's file
// includes it after defining HAILSTONE_VECTOR_TARGET (its target attribute)
// and supplies a small struct of vector operations:
//
//   struct Ops {
//     using Vector = ...;  // kWidth 64-bit lanes
//     using Mask = ...;    // some lanes, as Blend takes them
//     static constexpr int kWidth, kVectors;
//     static Vector Splat(int64_t x);
//     static Vector Load(const uint64_t* from);  // unaligned
//     static Vector Places(size_t first);        // the meta of first, first + 1, ...
//     static Mask Leaving(Vector v);             // the lanes out of the window
//     static unsigned Bits(Mask m);              // bit i for lane i
//     // The leaving lanes whose meta is below limit, as Bits gives them.
//     static unsigned Real(Mask leave, Vector meta, Vector limit);
//     static Vector Blend(Vector a, Vector b, Mask m);  // b in m's lanes
//     // The lanes of bits, in lane order, to value[0..] and meta[0..]; it
//     // may write up to kWidth of each.
//     static void Enqueue(uint64_t* value, uint64_t* meta, Vector v, Vector m, unsigned bits);
//     // The lanes of leave (bits) take fresh[0], fresh[1], ... in lane
//     // order, with the places next, next + 1, ...
//     static void Refill(Vector& v, Vector& meta, Mask leave, unsigned bits,
//                        const uint64_t* fresh, size_t next);
//     static void Stride(const uint64_t* table, Vector& v, Vector& meta);
//   };
//
// Everything here sits in an unnamed namespace, so each file's copy is
// compiled for its own instruction set alone and none can stand in for
// another's at link time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lanes.h"
#include "trajectory.h"

#ifndef HAILSTONE_VECTOR_TARGET
#error "define HAILSTONE_VECTOR_TARGET, the lanes' target attribute, first"
#endif

#define HAILSTONE_VECTOR_INLINE HAILSTONE_VECTOR_TARGET inline __attribute__((always_inline))
// Each kind's entry, holding the whole loop. On a cache line of its own:
// where the unrelated code before it left the loop 16 bytes off, the
// records search ran about 4% slower on Zen 5.
#define HAILSTONE_LANES_ENTRY HAILSTONE_VECTOR_TARGET __attribute__((aligned(64)))

namespace hailstone::wide::detail {
namespace {

// The lengths of the N whose values left the lanes' window: by the table
// of small N, or on the 128-bit path past 2^53.
inline void FinishQueue(uint32_t* lengths, const uint64_t* queueValue, const uint64_t* queueMeta,
                        size_t queued, const Tables& tables) {
  const uint16_t* small = tables.small.data();
  for (size_t i = 0; i < queued; ++i) {
    const uint64_t value = queueValue[i];
    const auto steps = static_cast<uint32_t>(queueMeta[i]);
    lengths[queueMeta[i] >> 32] =
        value < kSmallEnd ? steps + small[value] : FollowCapped<128>(U128{value}, steps, tables);
  }
}

// Each lane keeps its value and, in one word, its N's place in the batch
// (high half) and the steps taken (low half). Every N is in the window, so
// a fresh one may stride at once. The batch holds at least twice the lanes.
template <class Ops>
HAILSTONE_VECTOR_INLINE void FollowLanes(const uint64_t* ns, uint32_t* lengths, size_t count,
                                         uint64_t* queueValue, uint64_t* queueMeta,
                                         const Tables& tables) {
  using Vector = typename Ops::Vector;
  constexpr size_t kLanes = size_t{Ops::kWidth} * Ops::kVectors;
  const uint64_t* table = VectorStrides().data();
  Vector v[Ops::kVectors];
  Vector meta[Ops::kVectors];
  for (int j = 0; j < Ops::kVectors; ++j) {
    v[j] = Ops::Load(ns + Ops::kWidth * j);
    meta[j] = Ops::Places(size_t{Ops::kWidth} * j);
  }
  size_t next = kLanes;
  size_t queued = 0;
  // A vector takes at most kWidth fresh N at a time.
  for (bool more = true; more;) {
    for (int j = 0; j < Ops::kVectors; ++j) {
      if (next + Ops::kWidth > count) {
        more = false;
        break;
      }
      const auto leave = Ops::Leaving(v[j]);
      const unsigned bits = Ops::Bits(leave);
      Ops::Enqueue(queueValue + queued, queueMeta + queued, v[j], meta[j], bits);
      queued += static_cast<unsigned>(__builtin_popcount(bits));
      Ops::Refill(v[j], meta[j], leave, bits, ns + next, next);
      next += static_cast<unsigned>(__builtin_popcount(bits));
      Ops::Stride(table, v[j], meta[j]);
    }
  }
  // The lanes run on until every one has left; a lane with no N left to
  // take holds a stand-in at place `count`, whose leaving is not queued:
  // 2^22 strides below 2^22 at once, so it leaves every other stride and is
  // put back.
  const Vector standIn = Ops::Splat(static_cast<int64_t>(kVectorFrom));
  const Vector standInMeta = Ops::Splat(static_cast<int64_t>(count) << 32);
  size_t going = kLanes;
  while (going > 0) {
    for (int j = 0; j < Ops::kVectors; ++j) {
      const auto leave = Ops::Leaving(v[j]);
      const unsigned real = Ops::Real(leave, meta[j], standInMeta);
      Ops::Enqueue(queueValue + queued, queueMeta + queued, v[j], meta[j], real);
      queued += static_cast<unsigned>(__builtin_popcount(real));
      going -= static_cast<unsigned>(__builtin_popcount(real));
      v[j] = Ops::Blend(v[j], standIn, leave);
      meta[j] = Ops::Blend(meta[j], standInMeta, leave);
      Ops::Stride(table, v[j], meta[j]);
    }
  }
  if (next < count) FollowMany<8>(ns + next, lengths + next, count - next, tables);
  FinishQueue(lengths, queueValue, queueMeta, queued, tables);
}

}  // namespace
}  // namespace hailstone::wide::detail
