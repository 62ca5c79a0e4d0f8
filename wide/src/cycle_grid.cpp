#include "hailstone/cycle_grid.h"

#include <algorithm>
#include <bit>
#include <mutex>

#include "hailstone/pieces.h"
#include "search.h"
#include "trajectory.h"

namespace hailstone::wide {

namespace {

using detail::U128;

// Offset of the first N of column c from lo: floor(c * size / columns).
uint64_t ColumnStart(uint64_t size, uint32_t columns, uint64_t c) {
  return static_cast<uint64_t>(U128{c} * size / columns);
}

// Batches are long enough for the lanes to stay full and short enough to
// stay in L2 with the stride table.
constexpr size_t kBatch = size_t{1} << 14;

// Lengths of ascending N, each run of them handed to the lanes that take
// its regime whole: the small table, the AVX2 window, the 128-bit lanes.
void FollowAscending(const uint64_t* ns, size_t count, uint32_t* lengths,
                     const detail::Tables& tables) {
  for (size_t i = 0; i < count;) {
    const uint64_t n = ns[i];
    const uint64_t end = n < detail::kSmallEnd    ? detail::kSmallEnd
                         : n < detail::kVectorEnd ? detail::kVectorEnd
                                                  : 0;
    const size_t j =
        end == 0 ? count : static_cast<size_t>(std::lower_bound(ns + i, ns + count, end) - ns);
    if (n < detail::kSmallEnd) {
      for (size_t k = i; k < j; ++k) lengths[k] = tables.small[ns[k]];
    } else if (n < detail::kVectorEnd && j - i >= 64 && detail::VectorLanesAvailable()) {
      detail::FollowVectors(ns + i, lengths + i, j - i);
    } else {
      detail::FollowMany<8>(ns + i, lengths + i, j - i, tables);
    }
    i = j;
  }
}

// A piece's counts, by column, for the columns it has touched. Kept per
// thread and emptied after each piece, so a grid allocates little.
struct PieceCounts {
  std::vector<std::vector<uint64_t>> columns;
  std::vector<uint32_t> touched;

  // Empties every touched column, keeping its memory for the next piece.
  void Clear() {
    for (uint32_t c : touched) columns[c].clear();
    touched.clear();
  }

  void Add(uint32_t column, uint32_t length) {
    std::vector<uint64_t>& counts = columns[column];
    if (counts.empty()) touched.push_back(column);
    if (length > counts.size()) counts.resize(length + 64);
    ++counts[length - 1];
  }
};

// Finds the column of ascending offsets from lo, moving forward only.
class ColumnCursor {
 public:
  explicit ColumnCursor(const std::vector<uint64_t>& starts) : starts_(starts) {}
  void Seek(uint64_t off) {
    column_ = static_cast<uint32_t>(std::upper_bound(starts_.begin(), starts_.end() - 1, off) -
                                    starts_.begin() - 1);
  }
  uint32_t At(uint64_t off) {
    while (starts_[column_ + 1] <= off) ++column_;
    return column_;
  }

 private:
  const std::vector<uint64_t>& starts_;  // columns + 1 offsets, the last the range's size
  uint32_t column_ = 0;
};

}  // namespace

uint64_t CycleGrid::ColumnFrom(uint32_t column) const {
  return lo + ColumnStart(hi - lo + 1, columns, column);
}

uint64_t CycleGrid::ColumnTo(uint32_t column) const {
  return column + 1 == columns ? hi : lo + ColumnStart(hi - lo + 1, columns, column + 1) - 1;
}

uint32_t CycleGrid::ColumnOf(uint64_t n) const {
  const uint64_t off = n - lo;
  // floor(c * size / columns) <= off exactly when c < (off + 1) * columns / size.
  const U128 scaled = (U128{off} + 1) * columns;
  const uint64_t size = hi - lo + 1;
  return static_cast<uint32_t>((scaled + size - 1) / size - 1);
}

// Each N of the range is 2^k m with m odd, and L(2^k m) = L(m) + k (each
// halving adds one value; L(2) = 2 = L(1) + 1 too). So an odd m of the
// range is followed once and counted for each 2^k m of the range, and only
// the N whose odd part lies below lo are followed themselves: from lo = 1
// that is half the N, and never more than all of them.
CycleGrid CycleLengthGrid(uint64_t lo, uint64_t hi, uint32_t columns, const GridOptions& options) {
  if (lo < 1 || lo > hi) throw std::invalid_argument("a grid needs 1 <= low <= high");
  const uint64_t size = hi - lo + 1;
  if (columns < 1 || columns > kMostGridColumns || columns > size) {
    throw std::invalid_argument("a grid needs 1 to 65536 columns, and no more than N in range");
  }
  const detail::Tables& tables = detail::GetTables();
  std::vector<uint64_t> starts(columns + 1);
  for (uint32_t c = 0; c < columns; ++c) starts[c] = ColumnStart(size, columns, c);
  starts[columns] = size;
  // Counts summed into one table under a lock, a piece at a time: sums do
  // not depend on the order the pieces finish in.
  std::vector<std::vector<uint64_t>> total(columns);
  std::mutex totalLock;
  auto cancelled = [&] {
    return options.cancel && options.cancel->load(std::memory_order_relaxed);
  };

  const Pieces pieces(lo, hi, options.threads,
                      {uint64_t{1} << 16, uint64_t{1} << 22, 32, uint64_t{1} << 20});
  RunPieces(pieces,
            [&](uint64_t, uint64_t from, uint64_t to) {
              if (cancelled()) return;
              thread_local PieceCounts mine;
              mine.columns.resize(std::max<size_t>(mine.columns.size(), columns));
              // A cancelled piece leaves nothing behind for the thread's next one.
              struct Emptied {
                PieceCounts& counts;
                ~Emptied() { counts.Clear(); }
              } emptied{mine};
              std::vector<uint64_t> ns(kBatch);
              std::vector<uint32_t> lengths(kBatch);
              ColumnCursor cursor(starts);
              size_t count = 0;
              // The odd m of the piece, each counted at every 2^k m <= hi.
              auto flushOdd = [&] {
                FollowAscending(ns.data(), count, lengths.data(), tables);
                for (unsigned k = 0; k < 64 && ns[0] <= (hi >> k); ++k) {
                  cursor.Seek((ns[0] << k) - lo);
                  for (size_t i = 0; i < count && ns[i] <= (hi >> k); ++i) {
                    mine.Add(cursor.At((ns[i] << k) - lo), lengths[i] + k);
                  }
                }
                count = 0;
              };
              for (uint64_t m = from | 1; m <= to && m >= from; m += 2) {
                ns[count++] = m;
                if (count == kBatch) {
                  flushOdd();
                  if (cancelled()) return;
                }
              }
              if (count != 0) flushOdd();
              // The even N whose odd part is below lo, followed themselves.
              auto flushEven = [&] {
                FollowAscending(ns.data(), count, lengths.data(), tables);
                cursor.Seek(ns[0] - lo);
                for (size_t i = 0; i < count; ++i) mine.Add(cursor.At(ns[i] - lo), lengths[i]);
                count = 0;
              };
              if (lo > 1) {
                for (uint64_t n = (from + 1) & ~uint64_t{1}; n <= to && n >= from; n += 2) {
                  if ((n >> std::countr_zero(n)) >= lo) continue;
                  ns[count++] = n;
                  if (count == kBatch) {
                    flushEven();
                    if (cancelled()) return;
                  }
                }
                if (count != 0) flushEven();
              }
              const std::lock_guard<std::mutex> hold(totalLock);
              for (uint32_t c : mine.touched) {
                std::vector<uint64_t>& counts = mine.columns[c];
                std::vector<uint64_t>& into = total[c];
                if (into.size() < counts.size()) into.resize(counts.size());
                for (size_t i = 0; i < counts.size(); ++i) into[i] += counts[i];
              }
            },
            {&options.progress, size});
  if (cancelled()) throw GridCancelled();

  CycleGrid grid;
  grid.lo = lo;
  grid.hi = hi;
  grid.columns = columns;
  for (const std::vector<uint64_t>& column : total) {
    for (size_t i = column.size(); i > grid.rows; --i) {
      if (column[i - 1] != 0) {
        grid.rows = static_cast<uint32_t>(i);
        break;
      }
    }
  }
  grid.counts.assign(size_t{columns} * grid.rows, 0);
  for (uint32_t c = 0; c < columns; ++c) {
    const size_t keep = std::min<size_t>(total[c].size(), grid.rows);
    std::copy_n(total[c].begin(), keep, grid.counts.begin() + size_t{c} * grid.rows);
  }
  return grid;
}

}  // namespace hailstone::wide
