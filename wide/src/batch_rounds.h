// The check's survivors walked in batches, a round of strides for all of
// them at once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "fall_walk.h"
#include "sieve_scan.h"

namespace hailstone::wide::detail {

// The survivors of one run, jumped, waiting to be walked together: one
// walk at a time waits on each stride's table load and guesses wrong where
// it ends, while a round of independent strides overlaps them. Room for a
// whole run, so that adding one is a store, not a branch. The rounds keep
// their walks an array a field (NarrowWalks, WideWalks); a walk they leave
// to the careful walk is one record.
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

// The wide walks, as the narrow ones an array a field: a value in its two
// words, room for N's words beside them (a vector round reads them with
// the walk) and for a round's strides.
struct WideWalks {
  // A batch holds at most 2^12 walks (a batch takes no run that would pass
  // its room, which StrideBatch keeps within this); arrays in place keep a
  // round's pointers to one.
  static constexpr size_t kRoom = (size_t{1} << kRunBits) + 8;
  BatchWalk Walk(size_t j) const { return {U128{hi[j]} << 64 | lo[j], steps[j], at[j]}; }
  void Set(size_t j, const BatchWalk& w, const U128& start) {
    lo[j] = Low64(w.v);
    hi[j] = High64(w.v);
    steps[j] = w.steps;
    at[j] = w.at;
    startLo[j] = Low64(start);
    startHi[j] = High64(start);
  }
  uint64_t lo[kRoom], hi[kRoom], steps[kRoom], startLo[kRoom], startHi[kRoom], stride[kRoom];
  uint32_t at[kRoom];
};

// A WideWalks of its own on the heap, copied whole.
class WideWalksBox {
 public:
  WideWalksBox() : walks_(std::make_unique<WideWalks>()) {}
  WideWalksBox(const WideWalksBox& other) : walks_(std::make_unique<WideWalks>(*other.walks_)) {}
  WideWalksBox& operator=(const WideWalksBox& other) {
    *walks_ = *other.walks_;
    return *this;
  }
  WideWalks& operator*() const { return *walks_; }
  WideWalks* operator->() const { return walks_.get(); }
  WideWalks* get() const { return walks_.get(); }
  friend void swap(WideWalksBox& a, WideWalksBox& b) noexcept { a.walks_.swap(b.walks_); }

 private:
  std::unique_ptr<WideWalks> walks_;
};

// A wide round's walks and bounds. A walk is plain where v < qv (a below
// quiet and v below 2^100) and, with nearLimit, its steps after the stride
// within limit. The walks kept go to next, N's words with them.
struct WideRoundArgs {
  WideWalks* walks;  // a round may write their strides (its scratch) and N's words
  size_t m;
  bool started;  // whether the walks' N's words are written (see FlushBatch)
  WideWalks* next;
  BatchWalk* slowWalks;
  const U128* n;
  const WalkStride* strides;
  U128 qv;
  uint64_t limit;
  bool nearLimit;
};

using WideRoundFn = RoundEnd (*)(const WideRoundArgs&);

// One row per wide round this build has, the portable one first, as the
// narrow rounds' table; every row makes the same choice for every walk.
struct WideRoundRow {
  const char* name;
  const char* needs;
  bool (*runs)();  // nullptr: runs everywhere
  WideRoundFn round;
};
std::span<const WideRoundRow> WideRounds();
bool WideRoundRuns(const WideRoundRow& row);
const WideRoundRow& ChosenWideRound();
void ForceWideRound(const WideRoundRow* row);

struct StrideBatch {
  explicit StrideBatch(size_t room = 0) : StrideBatch(room, ChosenNarrowRound()) {}
  StrideBatch(size_t room, const NarrowRoundRow& row)
      : narrowRound(row.round),
        narrowAddRun(row.addRun),
        keptOf(row.keptOf),
        wideRound(ChosenWideRound().round),
        n(room),
        narrow(room),
        narrowNext(room),
        widened(room),
        slow(room) {
    if (room + 8 > WideWalks::kRoom) throw std::logic_error("a batch larger than its wide walks");
  }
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
    uint64_t* wideLo;
    uint64_t* wideHi;
    uint64_t* wideSteps;
    uint32_t* wideAt;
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
      StoreWide(value, walked);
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
      StoreWide(value, walked);
      wideCount += keep;
      count += keep;
    }
    void StoreWide(const U128& value, uint64_t walked) {
      wideLo[wideCount] = Low64(value);
      wideHi[wideCount] = High64(value);
      wideSteps[wideCount] = walked;
      wideAt[wideCount] = static_cast<uint32_t>(count);
    }
  };
  Adder StartAdding() {
    return {n.data(),           narrow.v.data(), narrow.steps.data(),
            narrow.at.data(),   wide->lo,        wide->hi,
            wide->steps,        wide->at,        count,
            narrowCount,        wideCount,       narrowRound != nullptr ? size_t{1} : size_t{0},
            narrow.start.data()};
  }
  void EndAdding(const Adder& a) {
    count = a.count;
    narrowCount = a.narrowCount;
    wideCount = a.wideCount;
  }
  NarrowRoundFn narrowRound;  // the chosen rows', for the whole check
  NarrowAddFn narrowAddRun;
  RunKeptFn keptOf;
  WideRoundFn wideRound;
  size_t count = 0, narrowCount = 0, wideCount = 0;
  std::vector<U128> n;
  NarrowWalks narrow, narrowNext;
  WideWalksBox wide, wideNext;     // the others
  std::vector<BatchWalk> widened;  // narrow walks a round took past 2^64
  std::vector<BatchWalk> slow;     // walks left to the careful walk
};

// The portable wide round (see FlushBatch), in a function of its own: the
// loop is short of registers, and each spill is a load and a store a walk.
template <bool kNearLimit>
RoundEnd WideRound(const WideRoundArgs& r);
// Without a narrow round: a round of wide walks whose N and values all fit
// 64 bits, in 64-bit words; highs takes the high words of the values kept.
// The walks' room for strides is its scratch.
RoundEnd WholeNarrowRound(WideWalks& walks, size_t m, WideWalks& next, BatchWalk* slowWalks,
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
  for (size_t j = 0; j < wide && highs == 0; ++j) highs |= b.wide->hi[j];
  b.count = b.narrowCount = b.wideCount = 0;
  constexpr unsigned kRounds = 12;
  BatchWalk* slowWalks = b.slow.data();
  size_t slow = 0;
  // A batch's walks start from a jump (at most 2 kMaxConvergenceBits
  // steps), and a round adds at most 2K steps to each.
  const bool nearLimit = 2 * kMaxConvergenceBits + kRounds * 2 * kWalkStrideBits > limit;
  // A narrow walk whose value passes 2^64 goes on with the wide ones.
  const NarrowRoundFn narrowRound = b.narrowRound;
  const WideRoundFn wideRound = b.wideRound;
  const uint64_t q = High64(quiet) != 0 ? UINT64_MAX : Low64(quiet);
  // v < qv says both a < quiet and v < 2^100 (qv is at most 2^100).
  const U128 qv = std::min(quiet, U128{1} << (100 - kWalkStrideBits)) << kWalkStrideBits;
  bool started = false;  // see WideRoundArgs; walks widened get N's words
  for (unsigned round = 0; round < kRounds && m + wide != 0; ++round) {
    size_t wideKept = 0;
    if (wide != 0) {
      const bool whole = highs == 0;
      const RoundEnd end = whole ? WholeNarrowRound(*b.wide, wide, *b.wideNext, slowWalks + slow, n,
                                                    strides, quiet, limit, highs)
                                 : wideRound({b.wide.get(), wide, started, b.wideNext.get(),
                                              slowWalks + slow, n, strides, qv, limit, nearLimit});
      // A wide row's walks kept have N's words if it writes them; the
      // others' have not.
      started = !whole;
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
                                 b.widened.data(),
                                 slowWalks + slow,
                                 strides,
                                 q,
                                 limit};
      const RoundEnd end = narrowRound(args);
      slow += end.slow;
      for (size_t j = 0; j < end.widened; ++j) {
        b.wideNext->Set(wideKept++, b.widened[j], n[b.widened[j].at]);
      }
      m = end.kept;
      std::swap(b.narrow, b.narrowNext);
    }
    wide = wideKept;
    swap(b.wide, b.wideNext);
  }
  for (size_t j = 0; j < m; ++j) {
    slowWalks[slow++] = {U128{b.narrow.v[j]}, b.narrow.steps[j], b.narrow.at[j]};
  }
  for (size_t j = 0; j < wide; ++j) slowWalks[slow++] = b.wide->Walk(j);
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
