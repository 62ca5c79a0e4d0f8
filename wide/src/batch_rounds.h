// The check's survivors walked in batches, a round of strides for all of
// them at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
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

struct RoundEnd {
  size_t kept, slow;
  size_t widened;  // walks kept whose value passed 2^64 (narrow rounds)
};

// A narrow round's arrays and bounds, read once into registers.
struct NarrowRoundArgs {
  const uint64_t* v;
  const uint64_t* steps;
  const uint32_t* at;
  const uint64_t* start;  // N's low word
  size_t m;
  uint64_t* nextV;
  uint64_t* nextSteps;
  uint32_t* nextAt;
  uint64_t* nextStart;
  BatchWalk* wideNext;
  BatchWalk* slowWalks;
  const WalkStride* strides;
  uint64_t q;  // quiet, or 2^64 - 1 past it
  uint64_t limit;
};

using NarrowRoundFn = RoundEnd (*)(const NarrowRoundArgs&);

// A run's survivors i0..i1-1 (N = base + survivors[i], a = N >> bits),
// each kept where bit r % 9 of followMask and, lifted, its mask's liftBit
// are set, and added at n, v, steps, at (the walks' N from firstAt on) and
// start: see NarrowRoundRow::addRun.
struct NarrowRun {
  const uint32_t* survivors;
  const uint64_t* jump;   // ConvergenceSieve's
  const uint64_t* masks;  // the lift's, or nullptr
  size_t i0, i1;
  uint64_t base, a;
  unsigned bits;
  unsigned followMask, liftBit;
  U128* n = nullptr;  // these set by Adder::AddRun
  uint64_t* v = nullptr;
  uint64_t* steps = nullptr;
  uint32_t* at = nullptr;
  uint32_t firstAt = 0;
  uint64_t* start = nullptr;
};
using NarrowAddFn = size_t (*)(const NarrowRun&);  // how many it kept
// Lists the indices i a run keeps, in order, with room for 8 more; reads
// none of its jumps, base, a or outputs. Returns how many.
using RunKeptFn = size_t (*)(const NarrowRun&, uint32_t* kept);

// One row per narrow round this build has, the portable one first; a
// vector row's needs are the engine's list for it. A narrow round takes
// walks whose N and value fit 64 bits, a is one word, and a kept walk
// whose value passes 2^64 goes to wideNext. The portable row has none
// (round nullptr): every walk takes the wide rounds, as one at a time in
// 64-bit words they measured slower than in 128 bits. addRun (nullptr:
// none) adds a run whose jumps all fit 64 bits as Adder::Add would;
// keptOf (nullptr: none) lists what another run keeps.
struct NarrowRoundRow {
  const char* name;
  const char* needs;
  bool (*runs)();  // nullptr: runs everywhere
  NarrowRoundFn round;
  NarrowAddFn addRun;
  RunKeptFn keptOf;
};
std::span<const NarrowRoundRow> NarrowRounds();
bool NarrowRoundRuns(const NarrowRoundRow& row);
// The last row that runs here, unless a test forces one (nullptr: the
// choice again).
const NarrowRoundRow& ChosenNarrowRound();
void ForceNarrowRound(const NarrowRoundRow* row);

// The walks whose values fit 64 bits, an array a field, so that a vector
// round loads and stores whole vectors. Room for a vector more than a run:
// such a round stores whole vectors past what it keeps. start is N's low
// word (n[at]'s), carried along: a load, not a gather.
struct NarrowWalks {
  explicit NarrowWalks(size_t room = 0)
      : v(room + 8), steps(room + 8), start(room + 8), at(room + 8) {}
  std::vector<uint64_t> v, steps, start;
  std::vector<uint32_t> at;
};

struct StrideBatch {
  explicit StrideBatch(size_t room = 0) : StrideBatch(room, ChosenNarrowRound()) {}
  StrideBatch(size_t room, const NarrowRoundRow& row)
      : narrowRound(row.round),
        narrowAddRun(row.addRun),
        keptOf(row.keptOf),
        n(room),
        narrow(room),
        narrowNext(room),
        wide(room),
        wideNext(room),
        slow(room) {}
  // Adds walks, kept only where keep is 1: the caller's loop then has no
  // branch on it. A walk whose N and value fit 64 bits goes to the narrow
  // walks; the others (a few a batch near 2^40), to the wide ones, so that
  // one high value does not slow the whole batch. The counts and arrays
  // are its own copies, kept in registers: through the batch, every
  // store of a step count could change them.
  struct Adder {
    U128* n;
    uint64_t* v;
    uint64_t* steps;
    uint32_t* at;
    BatchWalk* wide;
    size_t count, narrowCount, wideCount;
    size_t narrowOn;  // 1 where there is a narrow round
    uint64_t* nLow;   // the narrow walks' start

    void Add(const U128& start, const U128& value, uint64_t walked, size_t keep) {
      n[count] = start;
      const size_t isNarrow = (High64(start) | High64(value)) == 0 ? narrowOn : 0;
      v[narrowCount] = Low64(value);
      steps[narrowCount] = walked;
      at[narrowCount] = static_cast<uint32_t>(count);
      nLow[narrowCount] = Low64(start);
      wide[wideCount] = {value, walked, static_cast<uint32_t>(count)};
      narrowCount += keep & isNarrow;
      wideCount += keep & (isNarrow ^ 1);
      count += keep;
    }
    // As Add for each survivor of a run (see NarrowRun) whose jumps all
    // fit 64 bits, where the narrow round's row has an addRun.
    void AddRun(NarrowAddFn addRun, NarrowRun run) {
      run.n = n + count;
      run.v = v + narrowCount;
      run.steps = steps + narrowCount;
      run.at = at + narrowCount;
      run.firstAt = static_cast<uint32_t>(count);
      run.start = nLow + narrowCount;
      const size_t kept = addRun(run);
      count += kept;
      narrowCount += kept;
    }
    // As Add, for N past 2^64: its walk is a wide one.
    void AddWide(const U128& start, const U128& value, uint64_t walked, size_t keep) {
      n[count] = start;
      wide[wideCount] = {value, walked, static_cast<uint32_t>(count)};
      wideCount += keep;
      count += keep;
    }
  };
  Adder StartAdding() {
    return {n.data(),           narrow.v.data(), narrow.steps.data(),
            narrow.at.data(),   wide.data(),     count,
            narrowCount,        wideCount,       narrowRound != nullptr ? size_t{1} : size_t{0},
            narrow.start.data()};
  }
  void EndAdding(const Adder& a) {
    count = a.count;
    narrowCount = a.narrowCount;
    wideCount = a.wideCount;
  }
  NarrowRoundFn narrowRound;  // the chosen row's, for the whole check
  NarrowAddFn narrowAddRun;
  RunKeptFn keptOf;
  size_t count = 0, narrowCount = 0, wideCount = 0;
  std::vector<U128> n;
  NarrowWalks narrow, narrowNext;
  std::vector<BatchWalk> wide, wideNext;  // the others
  std::vector<BatchWalk> slow;            // walks left to the careful walk
};

// One round of the batch (see FlushBatch), each in a function of its own:
// the loops are short of registers, and each spill is a load and a store a
// walk.
template <bool kNearLimit>
RoundEnd WideRound(const BatchWalk* walks, size_t m, BatchWalk* next, BatchWalk* slowWalks,
                   const U128* n, const WalkStride* strides, const U128 quiet, uint64_t limit);
// Without a narrow round: a round of wide walks whose N and values all fit
// 64 bits, in 64-bit words; highs takes the high words of the values kept.
RoundEnd WholeNarrowRound(const BatchWalk* walks, size_t m, BatchWalk* next, BatchWalk* slowWalks,
                          const U128* n, const WalkStride* strides, const U128 quiet,
                          uint64_t limit, uint64_t& highs);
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
  if (b.count == 0) return;
  size_t m = b.narrowCount, wide = b.wideCount;
  const U128* n = b.n.data();
  // Without a narrow round, a batch whose N and values all fit 64 bits
  // takes its rounds in 64-bit words until one passes 2^64. The batch's N
  // ascend with their index, so the last is the largest.
  uint64_t highs = b.narrowRound != nullptr ? 1 : High64(n[b.count - 1]);
  for (size_t j = 0; j < wide && highs == 0; ++j) highs |= High64(b.wide[j].v);
  b.count = b.narrowCount = b.wideCount = 0;
  constexpr unsigned kRounds = 12;
  BatchWalk* slowWalks = b.slow.data();
  size_t slow = 0;
  // A batch's walks start from a jump (at most 2 kMaxConvergenceBits
  // steps), and a round adds at most 2K steps to each.
  const bool nearLimit = 2 * kMaxConvergenceBits + kRounds * 2 * kWalkStrideBits > limit;
  // A narrow walk whose value passes 2^64 goes on with the wide ones.
  const NarrowRoundFn narrowRound = b.narrowRound;
  const uint64_t q = High64(quiet) != 0 ? UINT64_MAX : Low64(quiet);
  for (unsigned round = 0; round < kRounds && m + wide != 0; ++round) {
    size_t wideKept = 0;
    if (wide != 0) {
      const RoundEnd end =
          highs == 0 ? WholeNarrowRound(b.wide.data(), wide, b.wideNext.data(), slowWalks + slow, n,
                                        strides, quiet, limit, highs)
          : nearLimit ? WideRound<true>(b.wide.data(), wide, b.wideNext.data(), slowWalks + slow, n,
                                        strides, quiet, limit)
                      : WideRound<false>(b.wide.data(), wide, b.wideNext.data(), slowWalks + slow,
                                         n, strides, quiet, limit);
      slow += end.slow;
      wideKept = end.kept;
    }
    if (m != 0) {
      const NarrowRoundArgs args{b.narrow.v.data(),
                                 b.narrow.steps.data(),
                                 b.narrow.at.data(),
                                 b.narrow.start.data(),
                                 m,
                                 b.narrowNext.v.data(),
                                 b.narrowNext.steps.data(),
                                 b.narrowNext.at.data(),
                                 b.narrowNext.start.data(),
                                 b.wideNext.data() + wideKept,
                                 slowWalks + slow,
                                 strides,
                                 q,
                                 limit};
      const RoundEnd end = narrowRound(args);
      slow += end.slow;
      wideKept += end.widened;
      m = end.kept;
      std::swap(b.narrow, b.narrowNext);
    }
    wide = wideKept;
    std::swap(b.wide, b.wideNext);
  }
  for (size_t j = 0; j < m; ++j) {
    slowWalks[slow++] = {U128{b.narrow.v[j]}, b.narrow.steps[j], b.narrow.at[j]};
  }
  for (size_t j = 0; j < wide; ++j) slowWalks[slow++] = b.wide[j];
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
