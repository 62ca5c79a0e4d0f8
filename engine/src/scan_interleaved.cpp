// The interleaved kernel: several N side by side in one thread, each
// striding through the step table.
#include <array>
#include <cstddef>
#include <utility>

#include "kernels.h"
#include "step_table.h"
#include "steps.h"

namespace hailstone::detail {

namespace {

// Measured best on Zen 3 (three to eight lanes are within 10%); in 32-bit
// mode each 64-bit value takes two of the eight registers.
#if defined(__x86_64__)
constexpr size_t kTableLanes = 6;
#else
constexpr size_t kTableLanes = 4;
#endif

// Independent trajectories side by side, each striding through the step
// table: one stride waits on the one before it (load, multiply, add), so a
// single N leaves most of the core idle. A lane takes the next N as soon as
// its own reaches 1; lanes take increasing N, so a strict comparison keeps
// the lowest N of a tie, and Offer merges the lanes.
template <size_t kLanes>
RangeResult ScanTableLanes(int64_t lo, int64_t hi) {
  RangeResult best;
  int64_t next = ScanUpToOne(lo, hi, best);
  const uint64_t* const table = StepTable();

  std::array<uint64_t, kLanes> v{};
  std::array<uint32_t, kLanes> steps{};
  std::array<int64_t, kLanes> of{};
  size_t filled = 0;
  for (; filled < kLanes && next <= hi; ++filled, ++next) {
    v[filled] = static_cast<uint64_t>(next);
    of[filled] = next;
  }
  if (filled == kLanes) {
    bool more = true;
    auto advance = [&](size_t k) __attribute__((always_inline)) {
      Stride(table, v[k], steps[k]);
      if (v[k] == 1) [[unlikely]] {
        Offer(best, static_cast<int32_t>(steps[k] + 1), of[k]);
        if (next > hi) {
          more = false;
          of[k] = -1;
        } else {
          of[k] = next;
          v[k] = static_cast<uint64_t>(next++);
          steps[k] = 0;
        }
      }
    };
    while (more) {
      [&]<size_t... k>(std::index_sequence<k...>) { (advance(k), ...); }
      (std::make_index_sequence<kLanes>{});
    }
  }
  // The piece ran out: finish whatever the lanes still hold.
  for (size_t k = 0; k < filled; ++k) {
    if (of[k] >= 0 && v[k] != 1) Offer(best, FinishLength(table, v[k], steps[k]), of[k]);
  }
  return best;
}

}  // namespace

RangeResult ScanInterleaved(int64_t lo, int64_t hi) { return ScanTableLanes<kTableLanes>(lo, hi); }

}  // namespace hailstone::detail
