// Cycle lengths of the 3n+1 problem and the search for the largest one
// over an inclusive range of N.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace hailstone {

// Number of values from n to the first value that is not greater than 1,
// both included: 16 for 22, and 1 for every n <= 1. Followed step by step
// in 64-bit arithmetic; this is the readable statement of the rule that
// every faster path is checked against.
int64_t CycleLength(int32_t n);

// Largest cycle length over every N between the two bounds (either order,
// both included) and the lowest N that reaches it. Both outputs are set to
// 0 first, so the caller may pass variables it has not set. Returns once
// the whole range is searched; a wide range is spread over every hardware
// thread meanwhile, with the same answer as the ordered scan.
void MaxCycleInRange(int32_t first, int32_t second, int32_t& largest, int32_t& at);

struct RangeResult {
  int32_t largest = 0;
  int32_t at = 0;
  friend bool operator==(const RangeResult&, const RangeResult&) = default;
};

// How one range is scanned. The result never depends on any of these.
enum class Kernel {
  kAuto,         // the fastest this processor runs
  kPlain,        // CycleLength for every N, one after the other
  kScalar,       // one N at a time, runs of halvings merged
  kInterleaved,  // several N side by side in one thread, many steps per lookup
  kAvx2,         // the same in AVX2 lanes (x86, 64- and 32-bit)
  kAvx512,       // the same in AVX-512 lanes (x86-64)
};

// Every kernel that this build has, kAuto excluded, whether or not this
// processor can run it; the ones it can run; and a short
// stable name for each (for tests, benchmarks and messages). Asking for a
// kernel the processor cannot run gets the kAuto choice.
std::vector<Kernel> AllKernels();
std::vector<Kernel> SupportedKernels();
const char* KernelName(Kernel kernel);

struct SearchOptions {
  // Threads to spread a wide range over; 0 means every hardware thread.
  unsigned threads = 0;
  Kernel kernel = Kernel::kAuto;
  // Called on the calling thread now and then while a wide range runs, and
  // once at the end with done == total. Counts are numbers of N.
  std::function<void(uint64_t done, uint64_t total)> progress;
};

RangeResult SearchRange(int32_t first, int32_t second, const SearchOptions& options = {});

// Number of N between the two bounds, both included: 1 to 2^32.
inline uint64_t RangeSize(int32_t first, int32_t second) {
  const int64_t lo = first < second ? first : second;
  const int64_t hi = first < second ? second : first;
  return static_cast<uint64_t>(hi - lo) + 1;
}

}  // namespace hailstone
