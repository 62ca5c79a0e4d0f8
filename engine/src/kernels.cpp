#include "kernels.h"

namespace hailstone::detail {

RangeResult ScanPlain(int64_t lo, int64_t hi) {
  RangeResult best;
  // A 64-bit counter, so a piece ending at 2147483647 stops there instead of
  // wrapping round to the negative values.
  for (int64_t n = lo; n <= hi; ++n) {
    const int64_t length = CycleLength(static_cast<int32_t>(n));
    if (length > best.largest) {
      best.largest = static_cast<int32_t>(length);
      best.at = static_cast<int32_t>(n);
    }
  }
  return best;
}

ChunkScanner SelectScanner(Kernel kernel) {
  switch (kernel) {
    case Kernel::kPlain:
      return &ScanPlain;
    case Kernel::kScalar:
      return &ScanScalar;
    case Kernel::kInterleaved:
    case Kernel::kAuto:
      break;
  }
  return &ScanInterleaved;
}

}  // namespace hailstone::detail

namespace hailstone {

std::vector<Kernel> SupportedKernels() {
  return {Kernel::kPlain, Kernel::kScalar, Kernel::kInterleaved};
}

const char* KernelName(Kernel kernel) {
  switch (kernel) {
    case Kernel::kAuto:
      return "auto";
    case Kernel::kPlain:
      return "plain";
    case Kernel::kScalar:
      return "scalar";
    case Kernel::kInterleaved:
      return "interleaved";
  }
  return "unknown";
}

}  // namespace hailstone
