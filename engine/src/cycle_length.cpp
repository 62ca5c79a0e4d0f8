#include "hailstone/cycle.h"

namespace hailstone {

int64_t CycleLength(int32_t n) {
  int32_t steps = 1;
  int64_t v = n;
  // No 32-bit n drives v to 2^63: the highest any of them climbs is
  // 7125885122794452160, from n = 1410123943.
  while (v > 1) {
    if (v & 1) {
      v = 3 * v + 1;
    } else {
      v /= 2;
    }
    ++steps;
  }
  return steps;
}

}  // namespace hailstone
