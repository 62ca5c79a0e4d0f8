// The plain kernel: CycleLength for every N, one after the other.
#include "kernels.h"

namespace hailstone::detail {

RangeResult ScanPlain(int64_t lo, int64_t hi) {
  RangeResult best;
  // A 64-bit counter, so a piece ending at 2147483647 stops there instead of
  // wrapping round to the negative values.
  for (int64_t n = lo; n <= hi; ++n) {
    const int64_t length = CycleLength(static_cast<int32_t>(n));
    if (length > best.largest) {
      best.largest = static_cast<int32_t>(length);
      best.at = static_cast<int32_t>(n);
    }
  }
  return best;
}

}  // namespace hailstone::detail
