// The piece runner every multi-threaded search is built on: a span of N cut
// into pieces, the pieces handed out one at a time to the calling thread and
// to threads that are started once and kept, progress reported on the
// calling thread.
//
//   const hailstone::Pieces pieces(lo, hi, options.threads, {1 << 16, 1 << 22});
//   const std::vector<Best> bests = hailstone::ScanPieces<Best>(
//       pieces, [&](uint64_t from, uint64_t to) { return ScanOnePiece(from, to); },
//       {&options.progress, hi - lo + 1});
//   Best best;
//   for (const Best& b : bests) best = Merge(best, b);  // in piece order: ties stay lowest
//
// Which thread runs which piece, and in what order, varies from run to run;
// anything that keeps results by piece and merges them in piece order (or by
// a rule that ignores order) gets the same answer on any number of threads.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace hailstone {

// The processor's hardware threads (at least 1), read once per process.
unsigned HardwareThreads();

// How a span is cut. Pieces are short enough that threads finish close
// together and progress moves smoothly, long enough that taking one costs
// next to nothing. Sizes are at least 1.
struct PieceSizes {
  uint64_t smallest;           // no piece is shorter (but the last, or a short span)
  uint64_t largest;            // pieces start at this size and halve towards smallest
  uint64_t perWorker = 32;     // ...until each worker gets about this many
  uint64_t most = UINT64_MAX;  // pieces grow past largest to stay fewer than this
};

// The span first..last (both included; last may be UINT64_MAX) cut into
// pieces of Size() N each, the last one maybe shorter.
class Pieces {
 public:
  // threads: the workers asked for, 0 meaning every hardware thread.
  Pieces(uint64_t first, uint64_t last, unsigned threads, const PieceSizes& sizes);

  uint64_t Count() const { return count_; }
  uint64_t Size() const { return size_; }
  // The threads that share the pieces, the calling thread included: the
  // workers asked for, or fewer where there are fewer pieces.
  unsigned Workers() const { return workers_; }
  uint64_t From(uint64_t piece) const { return first_ + piece * size_; }
  uint64_t To(uint64_t piece) const {
    const uint64_t from = From(piece);
    return last_ - from < size_ ? last_ : from + size_ - 1;
  }

 private:
  uint64_t first_;
  uint64_t last_;
  uint64_t size_;
  uint64_t count_;
  unsigned workers_;
};

// What to tell the caller while pieces run: report(done, total) now and
// then on the calling thread, and once at the end with done == total.
struct PieceProgress {
  const std::function<void(uint64_t done, uint64_t total)>* report = nullptr;  // or empty
  uint64_t total = 0;    // N the caller counts, those of `skipped` included
  uint64_t skipped = 0;  // N counted as done before the first piece
};

// Calls piece(index, from, to) once for every piece, spread over
// Workers() threads, and returns when all have run. A single worker is the
// calling thread alone. The first exception thrown on the calling thread
// stops the hand-out and is rethrown once the other workers are done;
// `piece` must not throw on the others. Safe to call from several threads
// at once, and from inside a piece.
void RunPieces(const Pieces& pieces,
               const std::function<void(uint64_t index, uint64_t from, uint64_t to)>& piece,
               const PieceProgress& progress = {});

// RunPieces keeping scan(from, to)'s result for each piece, in piece order.
template <class Result, class Scan>
std::vector<Result> ScanPieces(const Pieces& pieces, Scan&& scan,
                               const PieceProgress& progress = {}) {
  std::vector<Result> results(pieces.Count());
  RunPieces(
      pieces, [&](uint64_t index, uint64_t from, uint64_t to) { results[index] = scan(from, to); },
      progress);
  return results;
}

}  // namespace hailstone
