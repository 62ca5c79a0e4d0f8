#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "convergence_sieve.h"
#include "fall_walk.h"
#include "field.h"
#include "hailstone/pieces.h"
#include "sieve_scan.h"

namespace hailstone::wide {

StepLimitReached::StepLimitReached(uint64_t n, uint64_t limit)
    : std::runtime_error(std::to_string(n) + " has not fallen below itself after " +
                         std::to_string(limit) + " steps"),
      n_(n) {}

namespace detail {
namespace {

// One record scan for both searches: from..hi in pieces of 2^least N or
// more (at most 2^20 of them), each with a walker of its own made by
// walkerOf(list) that keeps its piece's list: where walker.Drops(a) the
// run sees the sieve's survivors alone, else every N. The lists, joined in
// piece order, keep each record whose value tops every one kept before it,
// so any timing gives the same list.
template <class Record, class WalkerOf, class Value>
void ScanForRecords(const U128& lo, const U128& from, const U128& hi, unsigned least,
                    const FieldOptions& options, const ConvergenceSieve* sieve, bool jump,
                    WalkerOf&& walkerOf, Value value, std::vector<Record>& records) {
  const hailstone::BlockPieces<U128> pieces = PiecesOf(from, hi, options.threads, least, 20);
  std::vector<std::vector<Record>> lists(pieces.Count());
  hailstone::RunBlockPieces(
      pieces,
      [&](unsigned, uint64_t p, const U128& first, const U128& last) {
        auto walker = walkerOf(lists[p]);
        ScanPiece(
            first, last, sieve, [&](const U128& a, const U128&) { return walker.Drops(a); },
            [&](const U128& base, const U128& a, size_t i0, size_t i1) {
              for (size_t i = i0; i < i1; ++i) {
                const U128 n = base + sieve->survivors[i];
                walker.Follow(n, jump ? Jump(*sieve, a, i) : Jumped{n, 0, n});
              }
            },
            [&](const U128& n, bool) {
              walker.Follow(n, Jumped{n, 0, n});
            });
      },
      ProgressOf(options, lo, from, hi));
  for (const std::vector<Record>& list : lists) {
    for (const Record& r : list) {
      if (records.empty() || value(records.back()) < value(r)) records.push_back(r);
    }
  }
}

// The glide of a residue that falls within k steps is its i + c for every
// a >= aSafe (see ConvergenceSieve), at most longestSkippedGlide: once a
// piece has a glide that long, no such N can beat it and only survivors
// are followed.
class GlideWalker {
 public:
  GlideWalker(std::vector<GlideRecord>& mine, const ConvergenceSieve* sieve, uint64_t limit)
      : mine_(mine), sieve_(sieve), limit_(limit), strides_(GetWalkStrides().data()) {}

  bool Drops(const U128& a) const { return a < kJumpEnd && best_ >= sieve_->longestSkippedGlide; }

  void Follow(const U128& n, Jumped j) {
    U128 unused = 0;
    const Stop stop = WalkBelowFast<false>(n, j.v, j.steps, unused, 0, limit_, strides_);
    uint64_t glide = j.steps;
    if (stop == Stop::kOverflow) {
      const ExactWalk w = ExactBelow(ToBig(n), limit_);
      if (w.limited) throw StepLimitReached(Low64(n), limit_);
      glide = w.steps;
    } else if (stop == Stop::kLimit) {
      throw StepLimitReached(Low64(n), limit_);
    }
    if (glide > best_) {
      best_ = glide;
      mine_.push_back({Low64(n), glide});
    }
  }

 private:
  std::vector<GlideRecord>& mine_;
  const ConvergenceSieve* sieve_;
  uint64_t limit_;
  const WalkStride* strides_;
  uint64_t best_ = 0;
};

// Let w be the first value below N and P the highest peak of the N of
// floor..N-1. If w >= floor, w is one of those N, so peak(w) <= P and N
// is a record exactly when the values before w top P: only N whose
// w < floor, and those a piece keeps, are followed on to 1. A piece keeps
// each N whose value so found tops the peak of every earlier one it kept
// (that best is never more than P, so nothing it drops is a record), and
// the merge keeps those that top every record before them.
//
// The sieve: a residue that falls within k steps has w >= N / 2^k (no step
// more than halves), so w >= lo once a >= lo; its values before w are
// among those JumpCeiling bounds, so once a piece has a value that high it
// cannot be a record there and only survivors are followed. No rule of the
// check's 3q+2 kind is used: the peak of the N left out would have to be
// seen anyway.
class PathWalker {
 public:
  PathWalker(std::vector<PathRecord>& mine, const ConvergenceSieve* sieve, uint64_t floor,
             uint64_t limit)
      : mine_(mine),
        jumpCeiling_(JumpCeiling(sieve != nullptr ? kPow3[sieve->bits] : 0)),
        floor_(floor),
        limit_(limit),
        strides_(GetWalkStrides().data()),
        peaks_(Peaks().data()) {}

  bool Drops(const U128& a) const {
    return a < kJumpEnd && a >= floor_ && jumpCeiling_(a) <= best_;
  }

  void Follow(const U128& n, Jumped j) {
    if (best_ > j.high) j.high = best_;
    Stop stop = WalkBelowFast<true>(n, j.v, j.steps, j.high, quiet_, limit_, strides_);
    // An N that is kept gets its whole peak, so that every value a piece
    // reports is one anybody can check.
    if (stop == Stop::kBelow && (j.v < floor_ || j.high > best_)) {
      stop = WalkToOne(j.v, j.steps, j.high, limit_, peaks_);
    }
    if (stop == Stop::kBelow) {
      if (j.high > best_) {
        best_ = j.high;
        quiet_ = QuietBelow(best_);
        bigBest_ = ToBig(best_);
        mine_.push_back({Low64(n), bigBest_});
      }
      return;
    }
    if (stop == Stop::kOverflow) {
      ExactWalk w = ExactBelow(ToBig(n), limit_);
      if (!w.limited && (w.value < ToBig(floor_) || w.high > bigBest_)) ExactToOne(w, limit_);
      if (!w.limited) {
        if (w.high > bigBest_) {
          bigBest_ = w.high;
          best_ = bigBest_ > ToBig(~U128{0}) ? ~U128{0} : FromBig(bigBest_);
          quiet_ = QuietBelow(best_);
          mine_.push_back({Low64(n), w.high});
        }
        return;
      }
    }
    throw StepLimitReached(Low64(n), limit_);
  }

 private:
  std::vector<PathRecord>& mine_;
  Ceiling jumpCeiling_;
  U128 floor_;
  uint64_t limit_;
  const WalkStride* strides_;
  const uint64_t* peaks_;
  U128 best_ = 0;  // saturated once a peak passes 2^128
  U128 quiet_ = 0;
  BigInt bigBest_;
};

}  // namespace

std::vector<GlideRecord> GlideRecordsWith(uint64_t lo, uint64_t hi, const FieldOptions& options,
                                          const FieldShortcuts& shortcuts) {
  if (lo < 2 || lo > hi) throw std::invalid_argument("glide records need 2 <= low <= high");
  const ConvergenceSieve* sieve = SieveOf(shortcuts, options, options.threads);
  std::vector<GlideRecord> records;
  ScanForRecords(
      lo, lo, hi, 16, options, sieve, shortcuts.jump,
      [&](std::vector<GlideRecord>& mine) { return GlideWalker(mine, sieve, options.stepLimit); },
      [](const GlideRecord& r) { return r.glide; }, records);
  return records;
}

std::vector<PathRecord> PathRecordsWith(uint64_t lo, uint64_t hi, const FieldOptions& options,
                                        const FieldShortcuts& shortcuts, uint64_t floor) {
  if (floor == 0) floor = lo;
  if (lo < 1 || lo > hi || floor > lo) {
    throw std::invalid_argument("path records need 1 <= low <= high");
  }
  std::vector<PathRecord> records;
  if (lo == 1) records.push_back({1, 1});
  if (hi == 1) return records;
  const ConvergenceSieve* sieve = SieveOf(shortcuts, options, options.threads);
  ScanForRecords(
      lo, std::max<uint64_t>(lo, 2), hi, 20, options, sieve, shortcuts.jump,
      [&](std::vector<PathRecord>& mine) {
        return PathWalker(mine, sieve, floor, options.stepLimit);
      },
      [](const PathRecord& r) { return r.peak; }, records);
  return records;
}

}  // namespace detail

std::vector<GlideRecord> GlideRecords(uint64_t lo, uint64_t hi, const FieldOptions& options) {
  detail::FieldShortcuts shortcuts;
  if (lo <= hi) shortcuts.sieveBits = detail::DefaultSieveBits(lo, detail::U128{hi - lo} + 1);
  return detail::GlideRecordsWith(lo, hi, options, shortcuts);
}

std::vector<PathRecord> PathRecords(uint64_t lo, uint64_t hi, const FieldOptions& options) {
  detail::FieldShortcuts shortcuts;
  if (lo <= hi) shortcuts.sieveBits = detail::DefaultSieveBits(lo, detail::U128{hi - lo} + 1);
  return detail::PathRecordsWith(lo, hi, options, shortcuts);
}

std::vector<PathRecord> PathRecordsOfPart(uint64_t floor, uint64_t from, uint64_t to,
                                          const FieldOptions& options) {
  if (floor < 1 || floor > from || from > to) {
    throw std::invalid_argument("a part of a path record search needs 1 <= floor <= from <= to");
  }
  detail::FieldShortcuts shortcuts;
  shortcuts.sieveBits = detail::DefaultSieveBits(from, detail::U128{to - from} + 1);
  return detail::PathRecordsWith(from, to, options, shortcuts, floor);
}

uint64_t Glide(uint64_t n) {
  if (n < 2) throw std::invalid_argument("a glide needs N >= 2");
  const detail::U128 start = n;
  detail::U128 v = n;
  detail::U128 unused = 0;
  uint64_t steps = 0;
  if (detail::WalkBelow<false>(start, v, steps, unused, UINT64_MAX) == detail::Stop::kBelow) {
    return steps;
  }
  return detail::ExactBelow(n, UINT64_MAX).steps;
}

BigInt Peak(uint64_t n) {
  detail::U128 v = n;
  detail::U128 high = n;
  uint64_t steps = 0;
  if (detail::WalkToOne(v, steps, high, UINT64_MAX, detail::Peaks().data()) ==
      detail::Stop::kBelow) {
    return detail::ToBig(high);
  }
  detail::ExactWalk w;
  w.value = n;
  w.high = n;
  detail::ExactToOne(w, UINT64_MAX);
  return w.high;
}

}  // namespace hailstone::wide
