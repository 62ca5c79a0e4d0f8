// Cycle lengths past 32 bits: any N in multiprecision, and range and
// record searches over unsigned 64-bit N. Separate from the 32-bit engine,
// whose results and speed it leaves alone.
#pragma once

#include <boost/multiprecision/cpp_int.hpp>
#include <cstdint>
#include <functional>
#include <vector>

namespace hailstone::wide {

using BigInt = boost::multiprecision::cpp_int;

// Values from n to the first value <= 1, both included; 1 for n <= 1.
uint64_t CycleLength(const BigInt& n);

// The same for every unsigned 64-bit n, exact: 128-bit values on the way,
// multiprecision once a value would pass 2^128.
uint32_t CycleLength64(uint64_t n);

// Visits n, then each value after it, down to the first value <= 1; stops
// early when visit returns false.
void ForEachValue(const BigInt& n, const std::function<bool(const BigInt&)>& visit);

struct WideResult {
  uint32_t largest = 0;
  uint64_t at = 0;
  friend bool operator==(const WideResult&, const WideResult&) = default;
};

struct Record {
  uint64_t n = 0;
  uint32_t length = 0;
  friend bool operator==(const Record&, const Record&) = default;
};

struct WideOptions {
  unsigned threads = 0;  // 0: every hardware thread
  // On the calling thread, now and then, and once at the end with done == total.
  std::function<void(uint64_t done, uint64_t total)> progress;
};

// Largest cycle length over lo..hi (1 <= lo <= hi <= 2^64-1, else
// std::invalid_argument), the lowest N
// on ties.
WideResult WideSearch(uint64_t lo, uint64_t hi, const WideOptions& options = {});

// Every N of lo..hi whose cycle length is greater than that of every
// smaller N of lo..hi, ascending.
std::vector<Record> Records(uint64_t lo, uint64_t hi, const WideOptions& options = {});

// One part, from..to, of a records search of floor..hi (1 <= floor <= from
// <= to, else std::invalid_argument): from first, then the N of the part
// whose cycle is longer than that of every N of floor..N-1 (but 2R for
// such an R below from), among some others longer than every earlier N of
// the list. Witnesses below from rule N out here, so a part
// costs about its share of one search. JoinRecordParts(hi, lists of every
// part, in order) gives Records(floor, hi); so do lists of Records(from,
// to), the records of each part alone.
std::vector<Record> RecordsOfPart(uint64_t floor, uint64_t from, uint64_t to,
                                  const WideOptions& options = {});
std::vector<Record> JoinRecordParts(uint64_t hi, const std::vector<std::vector<Record>>& parts);

}  // namespace hailstone::wide
