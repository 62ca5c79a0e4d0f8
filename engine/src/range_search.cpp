#include <algorithm>
#include <atomic>
#include <vector>

#include "hailstone/cycle.h"
#include "kernels.h"
#include "hailstone/workers.h"

namespace hailstone {
namespace {

// Pieces are handed out one at a time, so threads finish close together
// and progress moves smoothly; each piece is long enough that taking it and
// filling and draining the kernel's lanes cost next to nothing.
constexpr uint64_t kMinChunk = uint64_t{1} << 14;
constexpr uint64_t kMaxChunk = uint64_t{1} << 16;
constexpr uint64_t kChunksPerThread = 32;

uint64_t ChunkSize(uint64_t total, unsigned threads) {
  uint64_t size = kMaxChunk;
  while (size > kMinChunk && total / size < uint64_t{threads} * kChunksPerThread) size /= 2;
  return size;
}

unsigned RequestedThreads(const SearchOptions& options) {
  return options.threads != 0 ? options.threads : detail::HardwareThreads();
}

}  // namespace

RangeResult SearchRange(int32_t first, int32_t second, const SearchOptions& options) {
  const int64_t lo = std::min(first, second);
  const int64_t hi = std::max(first, second);
  const uint64_t total = static_cast<uint64_t>(hi - lo) + 1;
  const detail::ChunkScanner scan = detail::SelectScanner(options.kernel);
  const unsigned requested = RequestedThreads(options);
  const uint64_t chunkSize = ChunkSize(total, requested);
  const uint64_t chunks = (total + chunkSize - 1) / chunkSize;
  const auto threads = static_cast<unsigned>(std::min<uint64_t>(requested, chunks));

  // A range of one piece (the window's 1..100) stays on the calling thread.
  if (chunks == 1) {
    const RangeResult result = scan(lo, hi);
    if (options.progress) options.progress(total, total);
    return result;
  }

  // Merge picks the larger length and, of equal ones, the lower N: the same
  // pick whatever order pieces are merged in, so the answer does not depend
  // on which thread scanned what.
  std::atomic<uint64_t> next{0};
  std::atomic<uint64_t> done{0};
  auto work = [&](bool reports) {
    RangeResult best;
    for (uint64_t c; (c = next.fetch_add(1, std::memory_order_relaxed)) < chunks;) {
      const int64_t from = lo + static_cast<int64_t>(c * chunkSize);
      const int64_t to = std::min(hi, from + static_cast<int64_t>(chunkSize) - 1);
      best = detail::Merge(best, scan(from, to));
      const uint64_t count = static_cast<uint64_t>(to - from) + 1;
      const uint64_t now = done.fetch_add(count, std::memory_order_relaxed) + count;
      if (reports && options.progress) options.progress(now, total);
    }
    return best;
  };

  std::vector<RangeResult> partial(threads);
  detail::RunOnThreads(threads, [&](unsigned t) { partial[t] = work(t == 0); });
  if (options.progress) options.progress(total, total);

  RangeResult best = partial[0];
  for (unsigned t = 1; t < threads; ++t) best = detail::Merge(best, partial[t]);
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
