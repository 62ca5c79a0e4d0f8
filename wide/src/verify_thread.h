// One thread's share of the convergence check, for verify.cpp alone
// (hence the unnamed namespace): what every thread shares, and the state
// and steps of each.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "batch_rounds.h"
#include "convergence_sieve.h"
#include "fall_walk.h"
#include "field.h"
#include "sieve_scan.h"

namespace hailstone::wide::detail {
namespace {

inline unsigned Mod9(const U128& n) {
  // 2^64 = 7 mod 9.
  return static_cast<unsigned>((High64(n) % 9 * 7 + Low64(n) % 9) % 9);
}

// A low step limit can make most N candidates: only the lowest `most` are
// kept, in a max-heap. Out of line, so that the walk around it stays as
// tight as without it (inlined, it cost the check 18%).
[[gnu::noinline]] void KeepLowest(std::vector<BigInt>& kept, uint64_t most, const U128& n) {
  if (kept.size() < most) {
    kept.push_back(ToBig(n));
    std::push_heap(kept.begin(), kept.end());
  } else if (!kept.empty() && ToBig(n) < kept.front()) {
    std::pop_heap(kept.begin(), kept.end());
    kept.back() = ToBig(n);
    std::push_heap(kept.begin(), kept.end());
  }
}

// What every thread of one check shares: its rules and shortcuts.
struct VerifyPlan {
  const ConvergenceSieve* sieve;
  const SieveLift* lift;
  bool jump;
  bool mod9;
  U128 hi;
  U128 top;  // the whole range's end: see FollowDependents
  U128 from3, from9;
  Ceiling jumpCeiling, dropCeiling, liftCeiling;
  uint64_t limit;
  uint64_t candidatesKept;
  const WalkStride* strides;
};

// One thread's share of a check: its counts, the highest value it has
// met, its candidates, and the way it takes each run of a piece. It scans
// its pieces in ascending order. A cache line or more each: a thread
// counts into its own on every survivor.
class alignas(64) VerifyThread {
 public:
  explicit VerifyThread(const VerifyPlan& plan)
      : plan_(plan),
        batch_(plan.sieve != nullptr ? size_t{1} << kRunBits : 0),
        keptAt_(plan.sieve != nullptr ? (size_t{1} << kRunBits) + 8 : 0) {}

  void ScanPiece(const U128& from, const U128& to) {
    detail::ScanPiece(
        from, to, plan_.sieve,
        [this](const U128& a, const U128& first) { return StartRun(a, first); },
        [this](const U128& base, const U128& a, size_t i0, size_t i1) {
          TakeSurvivors(base, a, i0, i1);
        },
        [this](const U128& n, bool dropped) { TakeEach(n, dropped); }, plan_.lift);
    Flush();
  }

  // Adds this thread's figures to result; offer(high, at) takes a highest
  // value and the N that reached it.
  template <class Offer>
  void AddTo(VerifyResult& result, Offer&& offer) const {
    result.followed += followed_;
    if (high_ != 0) offer(ToBig(high_), highAt_);
    if (bigHigh_ != 0) offer(bigHigh_, bigHighAt_);
    if (dependentHighAt_ != 0) offer(dependentHigh_, dependentHighAt_);
    result.candidates.insert(result.candidates.end(), candidates_.begin(), candidates_.end());
    result.candidateCount += candidateCount_;
  }

 private:
  bool Covered(const U128& n) const {
    if (plan_.from3 == 0 && plan_.from9 == 0) return false;
    const unsigned m = Mod9(n);
    return (m % 3 == 2 && plan_.from3 != 0 && n >= plan_.from3) ||
           (m == 4 && plan_.from9 != 0 && n >= plan_.from9);
  }

  // By reference: a copy of its 128-bit halves, stored one way and loaded
  // another, stalls on every survivor.
  void Follow(const U128& n, Jumped& j) {
    if (high_ > j.high) j.high = high_;
    const Stop stop =
        WalkBelowFast<true, false>(n, j.v, j.steps, j.high, quiet_, plan_.limit, plan_.strides);
    if (stop == Stop::kBelow) {
      if (j.high > high_) {
        high_ = j.high;
        highAt_ = n;
        quiet_ = QuietBelow(high_);
      }
      return;
    }
    if (stop == Stop::kOverflow) {
      const ExactWalk w = ExactBelow(ToBig(n), plan_.limit);
      if (!w.limited) {
        if (w.high > bigHigh_) {
          bigHigh_ = w.high;
          bigHighAt_ = n;
        }
        return;
      }
    }
    Undecided(n);
  }

  void Undecided(const U128& n) {
    ++candidateCount_;
    KeepLowest(candidates_, plan_.candidatesKept, n);
    if (plan_.mod9) FollowDependents(n);
  }

  // A witness that has not fallen shows nothing of the N its rule left
  // out: those are followed on their own here, and any of them that has
  // not fallen either in turn. Each such N has one witness, so the thread
  // that names the witness answers for it, past this part's end too (up to
  // the whole range's). Their highest values are kept apart from the
  // thread's, which decides what the sieve may drop in piece order.
  void FollowDependents(const U128& witness) {
    pending_.push_back(witness);
    while (!pending_.empty()) {
      const U128 m = pending_.back();
      pending_.pop_back();
      const U128 room = plan_.top - m;
      // m = 2q+1 leads to 3q+2, m = 8q+3 to 9q+4.
      if ((Low64(m) & 1) != 0 && (m >> 1) + 1 <= room) FollowDependent(m + (m >> 1) + 1);
      if ((Low64(m) & 7) == 3 && (m >> 3) + 1 <= room) FollowDependent(m + (m >> 3) + 1);
    }
  }

  void FollowDependent(const U128& d) {
    ++followed_;
    U128 v = d;
    U128 high = d;
    uint64_t steps = 0;
    const Stop stop = WalkBelow<true>(d, v, steps, high, plan_.limit);
    BigInt reached = ToBig(high);
    bool fell = stop == Stop::kBelow;
    if (stop == Stop::kOverflow) {
      const ExactWalk w = ExactBelow(ToBig(d), plan_.limit);
      fell = !w.limited;
      reached = w.high;
    }
    if (!fell) {
      ++candidateCount_;
      KeepLowest(candidates_, plan_.candidatesKept, d);
      pending_.push_back(d);
    } else if (d <= plan_.hi &&
               (reached > dependentHigh_ || (reached == dependentHigh_ && d < dependentHighAt_))) {
      dependentHigh_ = reached;
      dependentHighAt_ = d;
    }
  }

  void Flush() {
    FlushBatch(batch_, quiet_, plan_.limit, plan_.strides,
               [this](const U128& n, Jumped& j) { Follow(n, j); });
  }

  // The run's decisions, made once (the ceilings divide): whether the sieve
  // drops its residues (the answer), whether survivors jump and are
  // batched, which residues the rules leave out, and what the lift does.
  // Each shortcut waits for the thread's high to meet a bound, and the
  // high only grows: where all are met before the batch's walks are
  // followed, they are met after, and the batch takes this run too
  // (larger batches fill the rounds' vectors; its walks stay in the order
  // of their N). Else the batch goes first, so that the run's decisions see
  // the high it leaves.
  bool StartRun(const U128& a, const U128& first) {
    const bool drops = Decide(a, first);
    if (batch_.count == 0 || (runBatches_ && (!runLifted_ || runLiftDrops_))) return drops;
    Flush();
    return Decide(a, first);
  }

  bool Decide(const U128& a, const U128& first) {
    const VerifyPlan& p = plan_;
    const bool drops = a < kJumpEnd && (p.dropCeiling(a) <= high_ || bigHigh_ != 0);
    // Batched where the jump's own values are below the thread's high, so
    // that a walk that falls in a round can change nothing.
    runBatches_ = drops && p.jump && p.jumpCeiling(a) <= high_;
    runJumps_ = drops && p.jump && (runBatches_ || bigHigh_ != 0);
    const bool on3 = p.from3 != 0 && first >= p.from3;
    const bool on9 = p.from9 != 0 && first >= p.from9;
    runMasked_ = (p.from3 == 0 || on3) && (p.from9 == 0 || on9);
    runLifted_ = p.lift != nullptr && (a >> p.lift->bits) >= p.lift->aSafe;
    runLiftDrops_ =
        runLifted_ && drops && (p.liftCeiling(a >> p.lift->bits) <= high_ || bigHigh_ != 0);
    liftBit_ = runLifted_ ? p.lift->BitOf(a) : 0;
    if (runLifted_ && !runLiftDrops_) runMasked_ = false;
    if (runBatches_ && runMasked_) {
      const unsigned base = Mod9(a << p.sieve->bits);
      followMask_ = 0;
      for (unsigned r = 0; r < 9; ++r) {
        const unsigned m = (base + r) % 9;
        if (!((on3 && m % 3 == 2) || (on9 && m == 4))) followMask_ |= 1u << r;
      }
    }
    return drops;
  }

  void TakeSurvivors(const U128& base, const U128& a, size_t i0, size_t i1) {
    // Room for the whole run, and a vector's stores past it.
    if (batch_.count + (i1 - i0) + 8 > batch_.n.size()) Flush();
    if (runBatches_ && runMasked_) {
      BatchRun(base, a, i0, i1);
      return;
    }
    const ConvergenceSieve& sieve = *plan_.sieve;
    for (size_t i = i0; i < i1; ++i) {
      const U128 n = base + sieve.survivors[i];
      if (Covered(n)) continue;
      const bool liftKeeps = !runLifted_ || (plan_.lift->masks[i] >> liftBit_ & 1) != 0;
      if (!liftKeeps && runLiftDrops_) continue;
      if (liftKeeps) ++followed_;
      Jumped j = runJumps_ ? Jump(sieve, a, i) : Jumped{n, 0, n};
      if (runBatches_) {
        StrideBatch::Adder adder = batch_.StartAdding();
        if (High64(n) != 0 || adder.narrowOn == 0) {
          adder.AddWide(n, j.v, j.steps, 1);
        } else {
          adder.Add(n, j.v, j.steps, 1);
        }
        batch_.EndAdding(adder);
      } else {
        Follow(n, j);
      }
    }
  }

  // The run's loop without a branch on any N: each is written to the batch
  // and kept there (and counted) or overwritten.
  void BatchRun(const U128& base, const U128& a, size_t i0, size_t i1) {
    const ConvergenceSieve& sieve = *plan_.sieve;
    const uint32_t* kept = sieve.survivors.data();
    const uint64_t* masks = runLifted_ ? plan_.lift->masks.data() : nullptr;
    const unsigned followMask = followMask_;
    const unsigned liftBit = liftBit_;
    StrideBatch::Adder batch = batch_.StartAdding();
    const size_t before = batch.count;
    auto each = [&](auto add) {
      for (size_t i = i0; i < i1; ++i) {
        const uint32_t r = kept[i];
        uint64_t keep = followMask >> (r % 9);
        if (masks != nullptr) keep &= masks[i] >> liftBit;
        keep &= 1;
        const Jumped j = Jump(sieve, a, i);
        add(base + r, j, keep);
      }
    };
    // A run past 2^64, or without a narrow round, has only wide walks: its
    // loop skips the narrow stores. One whose jumps all fit 64 bits (each
    // below (a+1) 3^k, as T^k(r) < 3^k) is added by the round's row where
    // it has a way to.
    if (High64(base) == 0 && batch_.narrowAddRun != nullptr &&
        (a + 1) * kPow3[sieve.bits] <= U128{1} << 64) {
      batch.AddRun(batch_.narrowAddRun, {kept, sieve.jump.data(), masks, i0, i1, Low64(base),
                                         Low64(a), sieve.bits, followMask, liftBit});
    } else if (High64(base) != 0 && batch_.keptOf != nullptr) {
      // The kept ones listed first, so that only they jump.
      uint32_t* at = keptAt_.data();
      const size_t m =
          batch_.keptOf({kept, sieve.jump.data(), masks, i0, i1, 0, 0, 0, followMask, liftBit}, at);
      for (size_t k = 0; k < m; ++k) {
        const Jumped j = Jump(sieve, a, at[k]);
        batch.AddWide(base + kept[at[k]], j.v, j.steps, 1);
      }
    } else if (High64(base) != 0 || batch.narrowOn == 0) {
      each([&batch](const U128& n, const Jumped& j, uint64_t keep) {
        batch.AddWide(n, j.v, j.steps, keep);
      });
    } else {
      each([&batch](const U128& n, const Jumped& j, uint64_t keep) {
        batch.Add(n, j.v, j.steps, keep);
      });
    }
    batch_.EndAdding(batch);
    followed_ += batch.count - before;
  }

  void TakeEach(const U128& n, bool dropped) {
    Flush();
    if (Covered(n)) return;
    if (!dropped) ++followed_;
    Jumped j{n, 0, n};
    Follow(n, j);
  }

  const VerifyPlan plan_;
  uint64_t followed_ = 0;
  U128 high_ = 0;
  U128 quiet_ = 0;   // QuietBelow(high_)
  U128 highAt_ = 0;  // the first N to reach high_
  BigInt bigHigh_;   // a value past 2^128, met in multiprecision
  U128 bigHighAt_ = 0;
  std::vector<BigInt> candidates_;  // a max-heap of the lowest candidatesKept
  uint64_t candidateCount_ = 0;
  StrideBatch batch_;
  std::vector<uint32_t> keptAt_;  // see BatchRun
  std::vector<U128> pending_;     // see FollowDependents
  BigInt dependentHigh_;
  U128 dependentHighAt_ = 0;
  // The current run's decisions: see StartRun.
  bool runBatches_ = false;
  bool runJumps_ = false;
  bool runMasked_ = false;
  unsigned followMask_ = 0;  // where runMasked_: bit r % 9 for each r followed
  bool runLifted_ = false;
  bool runLiftDrops_ = false;
  unsigned liftBit_ = 0;
};

}  // namespace
}  // namespace hailstone::wide::detail
