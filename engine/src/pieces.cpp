/*
 * Cuts a span into pieces and lets workers claim them from a shared counter, so a faster thread
 * simply takes more. The constructor fixes size, count and workers once. RunPieces then runs one
 * loop on the caller and the helpers alike, while a second counter sums the finished N for
 * progress reports.
 */
#include "hailstone/pieces.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "thread_pool.h"

namespace hailstone {

unsigned HardwareThreads() {
  static const unsigned count = std::max(1u, std::thread::hardware_concurrency());
  return count;
}

Pieces::Pieces(uint64_t first, uint64_t last, unsigned threads, const PieceSizes& sizes)
    : first_(first), last_(last) {
  const uint64_t workers = threads != 0 ? threads : HardwareThreads();
  const uint64_t span = last - first;  // one less than the N, so 2^64 - 1 fits
  // With 2^20 N, 8 workers, 32 pieces each and sizes 2^14 to 2^16, the size halves twice and stops
  // at the smallest, giving 64 pieces.
  uint64_t size = sizes.largest;
  while (size > sizes.smallest && span / size < workers * sizes.perWorker) size /= 2;
  while (span / size >= sizes.most && size <= UINT64_MAX / 2) size *= 2;
  size_ = size;
  count_ = span / size + 1;
  workers_ = static_cast<unsigned>(std::min(workers, count_));
}

void RunPieces(const Pieces& pieces,
               const std::function<void(uint64_t index, uint64_t from, uint64_t to)>& piece,
               const PieceProgress& progress) {
  const bool reports = progress.report != nullptr && *progress.report;
  std::atomic<uint64_t> next{0};
  std::atomic<uint64_t> done{progress.skipped};
  auto work = [&](bool onCaller) {
    // Each fetch_add returns a different index, so no piece runs twice.
    for (uint64_t c; (c = next.fetch_add(1, std::memory_order_relaxed)) < pieces.Count();) {
      const uint64_t from = pieces.From(c);
      const uint64_t to = pieces.To(c);
      piece(c, from, to);
      const uint64_t count = to - from + 1;
      const uint64_t now = done.fetch_add(count, std::memory_order_relaxed) + count;
      // The last report comes once, below, when every worker is done.
      if (onCaller && reports && now != progress.total) (*progress.report)(now, progress.total);
    }
  };
  // The caller is a worker too, hence one helper fewer; Workers() is at least 1, so this cannot
  // wrap.
  detail::RunWithHelpers(
      pieces.Workers() - 1, [&] { work(false); },
      [&] {
        try {
          work(true);
        } catch (...) {
          next.store(pieces.Count(), std::memory_order_relaxed);  // the others stop too
          throw;
        }
      });
  if (reports) (*progress.report)(progress.total, progress.total);
}

}  // namespace hailstone
