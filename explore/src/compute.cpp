/*
 * Computes the data behind each view: one flight, histograms, a grid of peaks and sets of records.
 * A Control, which may be null, links a running computation to its caller: progress is written to
 * done, and a set cancel flag ends the work with Cancelled. Lengths and records are handed to the
 * wide searches, while glides and peaks are worked out N by N through EachPiece, whose threads
 * tally locally and merge under a mutex.
 */
#include "compute.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>

#include "hailstone/pieces.h"

namespace hailstone::explore {

namespace {

// The progress callback of the engines' searches: it runs on the calling
// thread, where an exception stops the hand-out of pieces at once.
// A computation of several searches reports each as its share (part of
// parts) of the whole.
std::function<void(uint64_t, uint64_t)> Watch(Control* control, unsigned part = 0,
                                              unsigned parts = 1) {
  // With no control the result is an empty std::function, so callers can pass it on without a test
  // of their own.
  if (control == nullptr) return {};
  return [control, part, parts](uint64_t done, uint64_t total) {
    const double share = total == 0 ? 1 : static_cast<double>(done) / static_cast<double>(total);
    // The second of three searches, half done, stores (1 + 0.5) / 3 = 0.5. Relaxed order is enough
    // because no other data is published through these two atomics.
    control->done.store((part + share) / parts, std::memory_order_relaxed);
    if (control->cancel.load(std::memory_order_relaxed)) throw Cancelled();
  };
}

bool Stopped(const Control* control) {
  return control != nullptr && control->cancel.load(std::memory_order_relaxed);
}

void CheckFollowed(uint64_t lo, uint64_t hi) {
  // hi - lo is one less than the number of N, so >= refuses the first count above the limit. It
  // needs lo <= hi, or the subtraction wraps.
  if (hi - lo >= kMostFollowed) {
    throw InputError("at most 10000000000 N for this view; " + std::to_string(hi - lo + 1) +
                     " asked");
  }
}

// Runs piece(from, to) over lo..hi on every thread, its results kept under
// a lock by the caller; stops early when cancelled.
void EachPiece(uint64_t lo, uint64_t hi, Control* control,
               const std::function<void(uint64_t, uint64_t)>& piece) {
  const Pieces pieces(lo, hi, 0, {uint64_t{1} << 12, uint64_t{1} << 18, 32, uint64_t{1} << 20});
  const std::function<void(uint64_t, uint64_t)> progress = Watch(control);
  RunPieces(pieces,
            [&](uint64_t, uint64_t from, uint64_t to) {
              // After a cancel the remaining pieces do nothing, which leaves the caller's tallies
              // incomplete; the check after the run throws so that they are never returned.
              if (!Stopped(control)) piece(from, to);
            },
            {&progress, hi - lo + 1});
  if (Stopped(control)) throw Cancelled();
}

}  // namespace

double Log2(const wide::BigInt& v) {
  // msb is not defined for zero or negative values, so they are answered before it is called.
  if (v <= 0) return 0;
  const unsigned top = boost::multiprecision::msb(v);
  // A double overflows at 2^1024; below bit 900 the direct conversion stays well clear of that.
  if (top < 900) return std::log2(static_cast<double>(v));
  // Only the leading bits matter to a double.
  double lead = 0;
  for (unsigned i = 0; i < 64; ++i) {
    lead = 2 * lead + (boost::multiprecision::bit_test(v, top - i) ? 1 : 0);
  }
  // lead holds the top 64 bits, so the value is about lead * 2^(top - 63). For 2^1000, lead is
  // 2^63 and the result is 63 + 937 = 1000.
  return std::log2(lead) + static_cast<double>(top - 63);
}

Flight ComputeFlight(const wide::BigInt& n, Control* control) {
  if (n < 1) throw InputError("a flight needs N >= 1");
  Flight flight;
  flight.n = n;
  wide::ForEachValue(n, [&](const wide::BigInt& v) {
    // The starting N counts towards the limit, and the test comes before the push, so values never
    // grows past kMostFlightSteps.
    if (flight.values.size() == kMostFlightSteps) {
      throw InputError("the flight is longer than 10000000 steps");
    }
    // Polled at the first value and then once every 4096, which keeps the check cheap on long
    // flights.
    if (flight.values.size() % 4096 == 0 && Stopped(control)) throw Cancelled();
    const size_t step = flight.values.size();
    // For 3, 10, 5, 16, 8, 4, 2, 1 the peak is at step 3 and the fall below N at step 6. The step
    // > 0 test keeps the first call from indexing an empty vector, and the strict comparison keeps
    // the earliest of equal peaks. A fallStep of 0 means no fall yet, as for N = 1.
    if (step > 0 && v > flight.values[flight.peakStep]) flight.peakStep = step;
    if (flight.fallStep == 0 && step > 0 && v < n) flight.fallStep = step;
    flight.values.push_back(v);
    return true;
  });
  return flight;
}

wide::CycleGrid ComputeGrid(uint64_t lo, uint64_t hi, uint32_t columns, Control* control) {
  wide::GridOptions options;
  options.progress = Watch(control);
  if (control != nullptr) options.cancel = &control->cancel;
  try {
    return wide::CycleLengthGrid(lo, hi, columns, options);
  } catch (const wide::GridCancelled&) {
    // A cancel can surface as Cancelled from the progress callback or as GridCancelled from the
    // grid; callers see just the one type.
    throw Cancelled();
  }
}

Histogram LengthHistogram(uint64_t lo, uint64_t hi, Control* control) {
  // With a single column the grid's counts are already the histogram of the whole range.
  const wide::CycleGrid grid = ComputeGrid(lo, hi, 1, control);
  Histogram histogram;
  histogram.first = 1;
  histogram.counts = grid.counts;
  return histogram;
}

Histogram GlideHistogram(uint64_t lo, uint64_t hi, Control* control) {
  CheckFollowed(lo, hi);
  Histogram histogram;
  histogram.first = 1;
  // N = 1 has no value below it, so no glide.
  if (hi < 2) return histogram;
  std::mutex lock;
  EachPiece(std::max<uint64_t>(lo, 2), hi, control, [&](uint64_t from, uint64_t to) {
    std::vector<uint64_t> mine;
    // The end test sits inside the loop because to may be the largest uint64_t, where n <= to
    // would always hold.
    for (uint64_t n = from;; ++n) {
      const uint64_t glide = wide::Glide(n);
      if (glide > mine.size()) mine.resize(glide);
      // Slot 0 stands for a glide of 1, matching histogram.first. This relies on a glide of at
      // least 1, which is why the range starts at 2.
      ++mine[glide - 1];
      if (n == to) break;
    }
    // Each piece takes the lock once, after its counting is finished. Addition gives the same
    // totals in whatever order pieces end.
    const std::lock_guard<std::mutex> hold(lock);
    if (histogram.counts.size() < mine.size()) histogram.counts.resize(mine.size());
    for (size_t i = 0; i < mine.size(); ++i) histogram.counts[i] += mine[i];
  });
  return histogram;
}

PeakGrid ComputePeaks(uint64_t lo, uint64_t hi, uint32_t columns, Control* control) {
  CheckFollowed(lo, hi);
  PeakGrid grid;
  wide::CycleGrid& layout = grid.layout;
  layout.lo = lo;
  layout.hi = hi;
  // There is at least one column and never more than there are N: 100 columns asked for 1 to 10
  // become 10.
  layout.columns = static_cast<uint32_t>(std::min<uint64_t>(std::max(columns, 1u), hi - lo + 1));
  std::vector<wide::BigInt> best(layout.columns);
  std::vector<std::vector<uint64_t>> bins(layout.columns);
  grid.at.assign(layout.columns, 0);
  std::mutex lock;
  EachPiece(lo, hi, control, [&](uint64_t from, uint64_t to) {
    for (uint64_t n = from;;) {
      const uint32_t c = layout.ColumnOf(n);
      // A piece may cross column borders, so it is cut into stretches that each lie in one column
      // and are merged separately.
      const uint64_t end = std::min(to, layout.ColumnTo(c));
      wide::BigInt high = 0;
      uint64_t at = 0;
      std::vector<uint32_t> mine;
      for (uint64_t m = n;; ++m) {
        wide::BigInt peak = wide::Peak(m);
        const auto bin = static_cast<size_t>(Log2(peak) * PeakGrid::kBinsPerBit);
        // The spare 16 slots save repeated resizing; empty ones at the top are dropped when the
        // rows are counted.
        if (bin >= mine.size()) mine.resize(bin + 16);
        ++mine[bin];
        if (peak > high) {
          high = std::move(peak);
          at = m;
        }
        if (m == end) break;
      }
      {
        const std::lock_guard<std::mutex> hold(lock);
        // Of equal peaks the lowest N stands, whichever piece came first.
        if (high > best[c] || (high == best[c] && at < grid.at[c])) {
          best[c] = high;
          grid.at[c] = at;
        }
        std::vector<uint64_t>& into = bins[c];
        if (into.size() < mine.size()) into.resize(mine.size());
        for (size_t i = 0; i < mine.size(); ++i) into[i] += mine[i];
      }
      // Leaving before end + 1 is computed avoids a wrap at the top of the 64-bit range.
      if (end == to) break;
      n = end + 1;
    }
  });
  for (const std::vector<uint64_t>& b : bins) {
    // Looks down from the top for the highest bin in use, and only above the rows already needed.
    // With 6 rows so far and a last filled bin of index 9, rows becomes 10.
    for (size_t i = b.size(); i > grid.rows; --i) {
      if (b[i - 1] != 0) {
        grid.rows = static_cast<uint32_t>(i);
        break;
      }
    }
  }
  // Column c occupies rows consecutive slots from c * rows. The size_t casts widen before
  // multiplying, and columns with fewer bins keep zeros in their upper rows.
  grid.counts.assign(size_t{layout.columns} * grid.rows, 0);
  for (uint32_t c = 0; c < layout.columns; ++c) {
    const size_t keep = std::min<size_t>(bins[c].size(), grid.rows);
    std::copy_n(bins[c].begin(), keep, grid.counts.begin() + size_t{c} * grid.rows);
    grid.highest.push_back(static_cast<double>(best[c]));
  }
  return grid;
}

std::vector<wide::Record> DelayRecords(uint64_t lo, uint64_t hi, Control* control) {
  wide::WideOptions options;
  options.progress = Watch(control);
  return wide::Records(lo, hi, options);
}

std::vector<wide::PathRecord> PathRecords(uint64_t lo, uint64_t hi, Control* control) {
  wide::FieldOptions options;
  options.progress = Watch(control);
  return wide::PathRecords(lo, hi, options);
}

RecordSets ComputeRecords(uint64_t lo, uint64_t hi, Control* control) {
  RecordSets sets;
  wide::WideOptions delay;
  // Each search reports a third of the whole, so progress runs on from one to the next instead of
  // starting again. A cancel in any of them throws, and the sets already found are dropped.
  delay.progress = Watch(control, 0, 3);
  sets.delay = wide::Records(lo, hi, delay);
  wide::FieldOptions path;
  path.progress = Watch(control, 1, 3);
  sets.path = wide::PathRecords(lo, hi, path);
  // Glides start at N = 2, so for a range that ends at 1 this search is not run.
  if (hi >= 2) {
    wide::FieldOptions glide;
    glide.progress = Watch(control, 2, 3);
    sets.glide = wide::GlideRecords(std::max<uint64_t>(lo, 2), hi, glide);
  }
  return sets;
}

}  // namespace hailstone::explore
