// What each picture shows, computed apart from any toolkit: a number's
// flight, a range's grid of cycle lengths, histograms, peaks and records.
// Each runs on the thread that calls it, spreading wide ranges over every
// hardware thread, and can be stopped from another thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "hailstone/cycle_grid.h"
#include "hailstone/field.h"
#include "hailstone/wide.h"

namespace hailstone::explore {

// Shared between a computation and whoever watches it: how much is done,
// 0 to 1, and a flag that stops it.
struct Control {
  std::atomic<bool> cancel{false};
  std::atomic<double> done{0};
};

class Cancelled : public std::runtime_error {
 public:
  Cancelled() : std::runtime_error("cancelled") {}
};

// Bad input, worded for the person who typed it.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Flight {
  wide::BigInt n;
  std::vector<wide::BigInt> values;  // n first, 1 last
  size_t peakStep = 0;               // first step at the highest value
  size_t fallStep = 0;               // first step below n (0: none, as for n = 1)
};

// Longer flights than this are refused: no N anyone types has one.
inline constexpr size_t kMostFlightSteps = 10000000;
Flight ComputeFlight(const wide::BigInt& n, Control* control = nullptr);

// The most N the per-N views (peaks, glide histograms) follow: their
// numbers are exact ones, at several times a length's cost.
inline constexpr uint64_t kMostFollowed = 10000000000;

wide::CycleGrid ComputeGrid(uint64_t lo, uint64_t hi, uint32_t columns, Control* control = nullptr);

struct Histogram {
  // counts[i]: the N whose cycle length (or glide) is first + i.
  uint64_t first = 0;
  std::vector<uint64_t> counts;
};
Histogram LengthHistogram(uint64_t lo, uint64_t hi, Control* control = nullptr);
Histogram GlideHistogram(uint64_t lo, uint64_t hi, Control* control = nullptr);

// The highest value each N of a range reaches, counted into a grid as a
// range's cycle lengths are: columns of N across, rows of log2 of the peak
// in steps of 1/kBinsPerBit.
struct PeakGrid {
  static constexpr int kBinsPerBit = 8;
  wide::CycleGrid layout;        // its lo, hi and columns; no rows
  uint32_t rows = 0;             // row b: the N whose peak has floor(kBinsPerBit * log2) == b
  std::vector<uint64_t> counts;  // counts[column * rows + row]
  std::vector<double> highest;   // each column's highest peak
  std::vector<uint64_t> at;      // and its lowest N with it
  uint64_t Count(uint32_t column, uint32_t row) const {
    return row < rows ? counts[size_t{column} * rows + row] : 0;
  }
};
PeakGrid ComputePeaks(uint64_t lo, uint64_t hi, uint32_t columns, Control* control = nullptr);

struct RecordSets {
  std::vector<wide::Record> delay;
  std::vector<wide::PathRecord> path;
  std::vector<wide::GlideRecord> glide;  // empty where the range is only N = 1
};
RecordSets ComputeRecords(uint64_t lo, uint64_t hi, Control* control = nullptr);
std::vector<wide::Record> DelayRecords(uint64_t lo, uint64_t hi, Control* control = nullptr);
std::vector<wide::PathRecord> PathRecords(uint64_t lo, uint64_t hi, Control* control = nullptr);

// log2 of a positive value, for values past a double's range too.
double Log2(const wide::BigInt& v);

}  // namespace hailstone::explore
