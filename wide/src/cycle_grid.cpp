#include "hailstone/cycle_grid.h"

#include <algorithm>
#include <mutex>

#include "hailstone/pieces.h"
#include "search.h"
#include "trajectory.h"

namespace hailstone::wide {

namespace {

using detail::U128;

uint64_t GridSize(const CycleGrid& grid) { return grid.hi - grid.lo + 1; }

// Offset of the first N of column c from lo: floor(c * size / columns).
uint64_t ColumnStart(uint64_t size, uint32_t columns, uint64_t c) {
  return static_cast<uint64_t>(U128{c} * size / columns);
}

// The column holding the N at offset `off` from lo.
uint32_t ColumnOf(uint64_t size, uint32_t columns, uint64_t off) {
  auto c = static_cast<uint64_t>(U128{off} * columns / size);
  while (c + 1 < columns && ColumnStart(size, columns, c + 1) <= off) ++c;
  while (c > 0 && ColumnStart(size, columns, c) > off) --c;
  return static_cast<uint32_t>(c);
}

// Every N is followed: no skip rule applies, as each N's own length is
// counted, not only the longest. Batches are long enough for the lanes to
// stay full and short enough to stay in L2 with the stride table.
constexpr size_t kBatch = size_t{1} << 14;

// Lengths of the consecutive N from..from+count-1, each in one of the
// regimes the wide engine's lanes take whole.
void FollowRun(uint64_t from, size_t count, uint64_t* ns, uint32_t* lengths,
               const detail::Tables& tables) {
  if (from + count - 1 < detail::kSmallEnd) {
    for (size_t i = 0; i < count; ++i) lengths[i] = tables.small[from + i];
    return;
  }
  for (size_t i = 0; i < count; ++i) ns[i] = from + i;
  if (from >= detail::kVectorFrom && from + (count - 1) < detail::kVectorEnd && count >= 64 &&
      detail::VectorLanesAvailable()) {
    detail::FollowVectors(ns, lengths, count);
  } else {
    detail::FollowMany<8>(ns, lengths, count, tables);
  }
}

// Where a run must stop so that it stays within one regime.
uint64_t RegimeEnd(uint64_t n) {
  if (n < detail::kSmallEnd) return detail::kSmallEnd - 1;
  if (n < detail::kVectorEnd) return detail::kVectorEnd - 1;
  return UINT64_MAX;
}

}  // namespace

uint64_t CycleGrid::ColumnFrom(uint32_t column) const {
  return lo + ColumnStart(GridSize(*this), columns, column);
}

uint64_t CycleGrid::ColumnTo(uint32_t column) const {
  return column + 1 == columns ? hi : lo + ColumnStart(GridSize(*this), columns, column + 1) - 1;
}

CycleGrid CycleLengthGrid(uint64_t lo, uint64_t hi, uint32_t columns, const GridOptions& options) {
  if (lo < 1 || lo > hi) throw std::invalid_argument("a grid needs 1 <= low <= high");
  const uint64_t size = hi - lo + 1;
  if (columns < 1 || columns > kMostGridColumns || columns > size) {
    throw std::invalid_argument("a grid needs 1 to 65536 columns, and no more than N in range");
  }
  const detail::Tables& tables = detail::GetTables();
  // Counts summed into one table under a lock, a piece at a time: sums do
  // not depend on the order the pieces finish in.
  std::vector<std::vector<uint64_t>> total(columns);
  std::mutex totalLock;
  auto cancelled = [&] {
    return options.cancel && options.cancel->load(std::memory_order_relaxed);
  };

  const Pieces pieces(lo, hi, options.threads,
                      {uint64_t{1} << 16, uint64_t{1} << 22, 32, uint64_t{1} << 20});
  RunPieces(
      pieces,
      [&](uint64_t, uint64_t from, uint64_t to) {
        if (cancelled()) return;
        std::vector<uint64_t> ns(kBatch);
        std::vector<uint32_t> lengths(kBatch);
        const uint32_t first = ColumnOf(size, columns, from - lo);
        const uint32_t last = ColumnOf(size, columns, to - lo);
        std::vector<std::vector<uint32_t>> mine(last - first + 1);
        for (uint32_t c = first; c <= last; ++c) {
          std::vector<uint32_t>& counts = mine[c - first];
          const uint64_t a = std::max(from, lo + ColumnStart(size, columns, c));
          const uint64_t b =
              c + 1 == columns ? to : std::min(to, lo + ColumnStart(size, columns, c + 1) - 1);
          for (uint64_t n = a;;) {
            if (cancelled()) return;
            const uint64_t batchEnd = n > UINT64_MAX - (kBatch - 1) ? UINT64_MAX : n + (kBatch - 1);
            const uint64_t end = std::min({b, RegimeEnd(n), batchEnd});
            const auto count = static_cast<size_t>(end - n + 1);
            FollowRun(n, count, ns.data(), lengths.data(), tables);
            for (size_t i = 0; i < count; ++i) {
              const uint32_t length = lengths[i];
              if (length > counts.size()) counts.resize(length + 64);
              ++counts[length - 1];
            }
            if (end == b) break;
            n = end + 1;
          }
        }
        const std::lock_guard<std::mutex> hold(totalLock);
        for (uint32_t c = first; c <= last; ++c) {
          const std::vector<uint32_t>& counts = mine[c - first];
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
