#include <algorithm>
#include <vector>

#include "hailstone/cycle.h"
#include "hailstone/pieces.h"
#include "kernels.h"

namespace hailstone {

RangeResult SearchRange(int32_t first, int32_t second, const SearchOptions& options) {
  const int64_t lo = std::min(first, second);
  const int64_t hi = std::max(first, second);
  const uint64_t total = static_cast<uint64_t>(hi - lo) + 1;
  const detail::ChunkScanner scan = detail::SelectScanner(options.kernel);
  // Pieces of 2^14 to 2^16 N: long enough that taking one and filling and
  // draining a kernel's lanes cost next to nothing. The pieces count from
  // lo, as offsets; a range of one piece (the window's 1..100) stays on the
  // calling thread.
  const Pieces pieces(0, total - 1, options.threads, {uint64_t{1} << 14, uint64_t{1} << 16});
  const std::vector<RangeResult> results = ScanPieces<RangeResult>(
      pieces,
      [&](uint64_t from, uint64_t to) {
        return scan(lo + static_cast<int64_t>(from), lo + static_cast<int64_t>(to));
      },
      {&options.progress, total});
  // Merge keeps the larger length and, of equal ones, the lower N.
  RangeResult best;
  for (const RangeResult& piece : results) best = detail::Merge(best, piece);
  return best;
}

void MaxCycleInRange(int32_t first, int32_t second, int32_t& largest, int32_t& at) {
  largest = 0;
  at = 0;
  const RangeResult result = SearchRange(first, second);
  largest = result.largest;
  at = result.at;
}

}  // namespace hailstone
