// The scalar kernel: one N at a time, each odd step and the halvings after
// it merged.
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

}  // namespace hailstone::detail
