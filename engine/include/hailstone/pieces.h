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

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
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

// The span first..last (both included) of an unsigned integer type of 64
// bits or more, cut into pieces aligned to blocks of 2^Bits(): piece i is
// the i-th block the span meets, cut to the span. Sized as Pieces are,
// `sizes` in powers of two; never more than 2^62 pieces, so spans past 64
// bits get larger blocks.
template <class N>
class BlockPieces {
 public:
  BlockPieces(const N& first, const N& last, unsigned threads, const PieceSizes& sizes)
      : first_(first), last_(last) {
    const uint64_t workers = threads != 0 ? threads : HardwareThreads();
    const N span = last - first;
    unsigned bits = static_cast<unsigned>(std::bit_width(sizes.largest) - 1);
    const unsigned least = static_cast<unsigned>(std::bit_width(sizes.smallest) - 1);
    const N wanted = N{workers * sizes.perWorker};
    while (bits > least && (span >> bits) < wanted) --bits;
    const N most = N{std::min<uint64_t>(sizes.most, uint64_t{1} << 62)};
    while (bits + 1 < std::numeric_limits<N>::digits && (span >> bits) >= most) ++bits;
    bits_ = bits;
    count_ = static_cast<uint64_t>((last >> bits) - (first >> bits)) + 1;
    workers_ = static_cast<unsigned>(std::min(workers, count_));
  }

  uint64_t Count() const { return count_; }
  unsigned Bits() const { return bits_; }
  unsigned Workers() const { return workers_; }
  N From(uint64_t piece) const {
    return piece == 0 ? first_ : ((first_ >> bits_) + N{piece}) << bits_;
  }
  N To(uint64_t piece) const {
    if (piece + 1 == count_) return last_;
    return (((first_ >> bits_) + N{piece} + 1) << bits_) - 1;
  }
  // Its N, where they fit 64 bits (a piece of a span past them may not).
  uint64_t Weight(uint64_t piece) const {
    return static_cast<uint64_t>(To(piece) - From(piece)) + 1;
  }

 private:
  N first_;
  N last_;
  unsigned bits_;
  uint64_t count_;
  unsigned workers_;
};

// Calls piece(worker, index) once for every index 0 .. count - 1, spread
// over `workers` threads (at least 1; one is the calling thread alone), and
// returns when all have run. worker (0 .. workers - 1) is the running
// thread's own for this run: a slot for state that threads do not share.
// weight(index) is what a piece adds to the progress (not called without
// a report). An exception in any piece stops the hand-out; once every
// piece begun is done, the one thrown by the lowest piece is rethrown, so
// the failure a run reports does not depend on timing. Safe to call from
// several threads at once, and from inside a piece.
void RunIndexedPieces(uint64_t count, unsigned workers,
                      const std::function<void(unsigned worker, uint64_t index)>& piece,
                      const std::function<uint64_t(uint64_t index)>& weight,
                      const PieceProgress& progress = {});

// Calls piece(index, from, to) once for every piece, as RunIndexedPieces.
void RunPieces(const Pieces& pieces,
               const std::function<void(uint64_t index, uint64_t from, uint64_t to)>& piece,
               const PieceProgress& progress = {});

// The same for pieces of blocks, with the worker's slot:
// piece(worker, index, from, to).
template <class N, class Piece>
void RunBlockPieces(const BlockPieces<N>& pieces, Piece&& piece,
                    const PieceProgress& progress = {}) {
  RunIndexedPieces(
      pieces.Count(), pieces.Workers(),
      [&](unsigned worker, uint64_t index) {
        piece(worker, index, pieces.From(index), pieces.To(index));
      },
      [&](uint64_t index) { return pieces.Weight(index); }, progress);
}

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
