#include <array>
#include <cstddef>
#include <utility>

#include "kernels.h"
#include "steps.h"

namespace hailstone::detail {

RangeResult ScanScalar(int64_t lo, int64_t hi) {
  RangeResult best;
  for (int64_t n = ScanUpToOne(lo, hi, best); n <= hi; ++n) {
    Offer(best, FollowToOne(Trajectory::Start(n)), n);
  }
  return best;
}

namespace {

// Independent trajectories side by side: each merged step waits on the one
// before it (multiply, count zeros, shift), so a single N leaves most of the
// core idle. Lanes take the next N as soon as their own reaches 1.
template <size_t kLanes>
RangeResult ScanLanes(int64_t lo, int64_t hi) {
  RangeResult best;
  int64_t next = ScanUpToOne(lo, hi, best);

  std::array<Trajectory, kLanes> lane{};
  std::array<int64_t, kLanes> of{};
  // Loads the next N that needs more than its first halvings; false when
  // the piece has none left.
  auto refill = [&](size_t k) {
    while (next <= hi) {
      const int64_t n = next++;
      const Trajectory t = Trajectory::Start(n);
      if (t.Done()) {
        Offer(best, static_cast<int32_t>(t.length), n);
        continue;
      }
      lane[k] = t;
      of[k] = n;
      return true;
    }
    return false;
  };

  size_t filled = 0;
  while (filled < kLanes && refill(filled)) ++filled;
  if (filled == kLanes) {
    bool more = true;
    auto advance = [&](size_t k) {
      lane[k].Step();
      if (lane[k].Done()) [[unlikely]] {
        Offer(best, static_cast<int32_t>(lane[k].length), of[k]);
        if (!refill(k)) more = false;
      }
    };
    while (more) {
      [&]<size_t... k>(std::index_sequence<k...>) { (advance(k), ...); }
      (std::make_index_sequence<kLanes>{});
    }
  }
  // The piece ran out: finish whatever the lanes still hold.
  for (size_t k = 0; k < filled; ++k) {
    if (!lane[k].Done()) Offer(best, FollowToOne(lane[k]), of[k]);
  }
  return best;
}

}  // namespace

RangeResult ScanInterleaved(int64_t lo, int64_t hi) { return ScanLanes<4>(lo, hi); }

}  // namespace hailstone::detail
