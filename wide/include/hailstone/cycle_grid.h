// The cycle length of every N of a 64-bit range, counted into a grid:
// columns of consecutive N across, one row per cycle length. What a picture
// of a whole range's shape needs, at about the cost of one search over it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

namespace hailstone::wide {

// The most columns a grid may have: far more than any screen is wide, few
// enough that a grid's counts stay a small allocation.
inline constexpr uint32_t kMostGridColumns = uint32_t{1} << 16;

struct CycleGrid {
  uint64_t lo = 0;
  uint64_t hi = 0;
  uint32_t columns = 0;
  // Rows for cycle lengths 1..rows: the longest length met in the range.
  uint32_t rows = 0;
  // counts[column * rows + length - 1]: the N of that column with that length.
  std::vector<uint64_t> counts;

  uint64_t Count(uint32_t column, uint32_t length) const {
    return length < 1 || length > rows ? 0 : counts[size_t{column} * rows + length - 1];
  }
  // The first and last N of a column: columns split lo..hi as evenly as
  // whole N allow, the wider ones last.
  uint64_t ColumnFrom(uint32_t column) const;
  uint64_t ColumnTo(uint32_t column) const;
  // The column that holds n, lo <= n <= hi.
  uint32_t ColumnOf(uint64_t n) const;
};

struct GridOptions {
  unsigned threads = 0;  // 0: every hardware thread
  // On the calling thread, now and then, and once at the end with done == total.
  std::function<void(uint64_t done, uint64_t total)> progress;
  // Set from any thread to stop early: the grid then throws GridCancelled.
  const std::atomic<bool>* cancel = nullptr;
};

class GridCancelled : public std::runtime_error {
 public:
  GridCancelled() : std::runtime_error("the grid was cancelled") {}
};

// The grid of lo..hi (1 <= lo <= hi) in `columns` columns (1 <= columns <=
// min(hi - lo + 1, kMostGridColumns)); anything else is std::invalid_argument.
// Counts do not depend on the threads or on how the range is cut.
CycleGrid CycleLengthGrid(uint64_t lo, uint64_t hi, uint32_t columns,
                          const GridOptions& options = {});

}  // namespace hailstone::wide
