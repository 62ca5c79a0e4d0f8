// The check's survivors walked in batches, a round of strides for all of
// them at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "fall_walk.h"
#include "sieve_scan.h"

namespace hailstone::wide::detail {

// The survivors of one run, jumped, waiting to be walked together: one
// walk at a time waits on each stride's table load and guesses wrong where
// it ends, while a round of independent strides overlaps them. Room for a
// whole run, so that adding one is a store, not a branch; a walk is one
// record, so that a round keeps its few arrays in registers.
struct BatchWalk {
  U128 v;
  uint64_t steps;
  uint32_t at;  // index into n
};

struct StrideBatch {
  explicit StrideBatch(size_t room = 0) : n(room), walks(room), next(room), slow(room) {}
  size_t count = 0;
  std::vector<U128> n;
  std::vector<BatchWalk> walks, next;
  std::vector<BatchWalk> slow;  // walks left to the careful walk
};

struct RoundEnd {
  size_t kept, slow;
  uint64_t highs;  // of the values kept, or'ed
};

// One round of the batch (see FlushBatch), each in a function of its own:
// the loops are short of registers, and each spill is a load and a store a
// walk.
template <bool kNearLimit>
RoundEnd WideRound(const BatchWalk* walks, size_t m, BatchWalk* next, BatchWalk* slowWalks,
                   const U128* n, const WalkStride* strides, const U128 quiet, uint64_t limit);
// Every value and every N below 2^64: a is one word and each product one
// multiplication.
RoundEnd NarrowRound(const BatchWalk* walks, size_t m, BatchWalk* next, BatchWalk* slowWalks,
                     const U128* n, const WalkStride* strides, const U128 quiet, uint64_t limit);

// Takes, for every walk of the batch at once and round by round, the
// strides WalkBelowFast<true, false> would take in one step: quiet ones
// (a < quiet: nothing in them tops high, which therefore no round changes)
// that stay below 2^100 and within the limit, where the stride's lowest
// point shows the walk either stays up (taken) or falls (done). A walk
// that meets any other stride, or is still up after the last round, goes
// on from there in follow, which makes the same choices one step at a
// time; those walks run in the order of their N, as if each had been
// followed alone, so the first N to reach the highest value is named.
// The jump's own values are below the thread's high (batches are made
// only then), so a walk that falls in a round changes nothing, and follow
// starts the others' highest from the thread's high.
template <class Follow>
void FlushBatch(StrideBatch& b, const U128& quiet, uint64_t limit, const WalkStride* strides,
                Follow&& follow) {
  size_t m = b.count;
  if (m == 0) return;
  b.count = 0;
  constexpr unsigned kRounds = 4;
  const U128* n = b.n.data();
  BatchWalk* slowWalks = b.slow.data();
  size_t slow = 0;
  // A batch's walks start from a jump (at most 2 kMaxConvergenceBits
  // steps), and a round adds at most 2K steps to each.
  const bool nearLimit = 2 * kMaxConvergenceBits + kRounds * 2 * kWalkStrideBits > limit;
  // Where every value and every N of a round fits 64 bits (near 2^40,
  // nearly every round), its strides are taken in 64-bit words. The
  // batch's N ascend with their index, so the last is the largest.
  uint64_t highs = High64(n[m - 1]);
  for (size_t j = 0; j < m && highs == 0; ++j) highs |= High64(b.walks[j].v);
  for (unsigned round = 0; round < kRounds && m != 0; ++round) {
    const RoundEnd end = highs == 0  ? NarrowRound(b.walks.data(), m, b.next.data(),
                                                   slowWalks + slow, n, strides, quiet, limit)
                         : nearLimit ? WideRound<true>(b.walks.data(), m, b.next.data(),
                                                       slowWalks + slow, n, strides, quiet, limit)
                                     : WideRound<false>(b.walks.data(), m, b.next.data(),
                                                        slowWalks + slow, n, strides, quiet, limit);
    highs |= end.highs;
    slow += end.slow;
    m = end.kept;
    std::swap(b.walks, b.next);
  }
  for (size_t j = 0; j < m; ++j) slowWalks[slow++] = b.walks[j];
  // A handful a run: sorted in place by N's index.
  for (size_t i = 1; i < slow; ++i) {
    for (size_t j = i; j > 0 && slowWalks[j - 1].at > slowWalks[j].at; --j) {
      std::swap(slowWalks[j - 1], slowWalks[j]);
    }
  }
  for (size_t i = 0; i < slow; ++i) {
    Jumped j{slowWalks[i].v, slowWalks[i].steps, 0};
    follow(n[slowWalks[i].at], j);
  }
}

}  // namespace hailstone::wide::detail
