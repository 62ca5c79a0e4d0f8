/*
 * Cuts an inclusive range into equal pieces, the last perhaps shorter, and shares them among
 * threads. Workers draw piece indices from one atomic counter, so a slow piece holds up only its
 * own worker. The first exception caught stops the handing out, and the one from the lowest piece
 * reaches the caller once the workers are done.
 */
#include "hailstone/pieces.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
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
  // Starts large and halves until each worker has enough pieces: with 8 workers, perWorker 4 and a
  // span of 2^20 - 1, 2^16 gives 15 and 2^15 gives 31, both below 32, so 2^14 is taken if smallest
  // allows. The second loop then doubles to keep the count within most, even past largest; its
  // size test stops the doubling from wrapping to 0.
  uint64_t size = sizes.largest;
  while (size > sizes.smallest && span / size < workers * sizes.perWorker) size /= 2;
  while (span / size >= sizes.most && size <= UINT64_MAX / 2) size *= 2;
  size_ = size;
  count_ = span / size + 1;
  workers_ = static_cast<unsigned>(std::min(workers, count_));
}

void RunIndexedPieces(uint64_t count, unsigned workers,
                      const std::function<void(unsigned worker, uint64_t index)>& piece,
                      const std::function<uint64_t(uint64_t index)>& weight,
                      const PieceProgress& progress) {
  const bool reports = progress.report != nullptr && *progress.report;
  // At least one worker even for no pieces, or workers - 1 below would wrap.
  workers = static_cast<unsigned>(std::clamp<uint64_t>(workers, 1, std::max<uint64_t>(count, 1)));
  std::atomic<uint64_t> next{0};
  std::atomic<uint64_t> done{progress.skipped};
  std::atomic<unsigned> helperSlots{1};  // 0 is the calling thread's
  std::mutex failureMutex;
  uint64_t failedPiece = UINT64_MAX;
  std::exception_ptr failure;
  auto work = [&](unsigned worker) {
    for (uint64_t c; (c = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
      try {
        piece(worker, c);
      } catch (...) {
        // Every piece below this one was handed out before it and runs to
        // its end, so the lowest failure is among those caught here.
        next.store(count, std::memory_order_relaxed);
        const std::lock_guard lock(failureMutex);
        if (c < failedPiece) {
          failedPiece = c;
          failure = std::current_exception();
        }
        return;
      }
      if (!reports) continue;
      const uint64_t n = weight(c);
      // fetch_add returns the sum before this piece, hence the added n.
      const uint64_t now = done.fetch_add(n, std::memory_order_relaxed) + n;
      // The last report comes once, below, when every worker is done.
      if (worker == 0 && now != progress.total) (*progress.report)(now, progress.total);
    }
  };
  detail::RunWithHelpers(
      workers - 1, [&] { work(helperSlots.fetch_add(1, std::memory_order_relaxed)); },
      [&] { work(0); });
  // Comes before the final report, so a failed run never claims completion.
  if (failure) std::rethrow_exception(failure);
  if (reports) (*progress.report)(progress.total, progress.total);
}

void RunPieces(const Pieces& pieces,
               const std::function<void(uint64_t index, uint64_t from, uint64_t to)>& piece,
               const PieceProgress& progress) {
  // Both ends of a piece are included, hence the + 1 in its weight.
  RunIndexedPieces(
      pieces.Count(), pieces.Workers(),
      [&](unsigned, uint64_t index) { piece(index, pieces.From(index), pieces.To(index)); },
      [&](uint64_t index) { return pieces.To(index) - pieces.From(index) + 1; }, progress);
}

}  // namespace hailstone
