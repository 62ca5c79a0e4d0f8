/*
 * Scans 64-bit N in increasing order with CycleLength64: WideSearch keeps the greatest length and
 * the lowest N that has it, Records each N that beats all before it in the range.
 */
#include <algorithm>
#include <stdexcept>

#include "hailstone/wide.h"

namespace hailstone::wide {
namespace {

void CheckRange(uint64_t lo, uint64_t hi) {
  if (lo < 1 || lo > hi) throw std::invalid_argument("wide range needs 1 <= low <= high");
}

}  // namespace

WideResult WideSearch(uint64_t lo, uint64_t hi, const WideOptions& options) {
  CheckRange(lo, hi);
  WideResult best;
  // The exit test sits after the work because n <= hi would hold forever with hi at UINT64_MAX.
  for (uint64_t n = lo;; ++n) {
    const uint32_t length = CycleLength64(n);
    if (length > best.largest) best = {length, n};
    if (n == hi) break;
  }
  if (options.progress) options.progress(hi - lo + 1, hi - lo + 1);
  return best;
}

std::vector<Record> Records(uint64_t lo, uint64_t hi, const WideOptions& options) {
  CheckRange(lo, hi);
  std::vector<Record> records;
  uint32_t best = 0;
  for (uint64_t n = lo;; ++n) {
    const uint32_t length = CycleLength64(n);
    // From 1 to 6 the lengths are 1, 2, 8, 3, 6 and 9, so the records are 1, 2, 3 and 6.
    if (length > best) {
      best = length;
      records.push_back({n, length});
    }
    if (n == hi) break;
  }
  if (options.progress) options.progress(hi - lo + 1, hi - lo + 1);
  return records;
}

}  // namespace hailstone::wide
