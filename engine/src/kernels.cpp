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

namespace {

bool HasAvx2() {
  static const bool has = CanRunAvx2();
  return has;
}

// No test has run the AVX-512 kernel on a processor that has AVX-512, so
// the automatic choice never takes it; asking for it by name does, where
// the processor can run it.
bool HasAvx512() {
  static const bool has = CanRunAvx512();
  return has;
}

}  // namespace

ChunkScanner SelectScanner(Kernel kernel) {
  switch (kernel) {
    case Kernel::kPlain:
      return &ScanPlain;
    case Kernel::kScalar:
      return &ScanScalar;
    case Kernel::kInterleaved:
      return &ScanInterleaved;
    case Kernel::kAvx512:
#if HAILSTONE_HAVE_AVX512_KERNEL
      if (HasAvx512()) return &ScanAvx512;
#endif
      break;
    case Kernel::kAvx2:
    case Kernel::kAuto:
      break;
  }
#if HAILSTONE_HAVE_AVX2_KERNEL
  if (HasAvx2()) return &ScanAvx2;
#endif
  return &ScanInterleaved;
}

}  // namespace hailstone::detail

namespace hailstone {

std::vector<Kernel> AllKernels() {
  std::vector<Kernel> kernels = {Kernel::kPlain, Kernel::kScalar, Kernel::kInterleaved};
  if (HAILSTONE_HAVE_AVX2_KERNEL) kernels.push_back(Kernel::kAvx2);
  if (HAILSTONE_HAVE_AVX512_KERNEL) kernels.push_back(Kernel::kAvx512);
  return kernels;
}

std::vector<Kernel> SupportedKernels() {
  std::vector<Kernel> kernels = {Kernel::kPlain, Kernel::kScalar, Kernel::kInterleaved};
  if (detail::HasAvx2()) kernels.push_back(Kernel::kAvx2);
  if (detail::HasAvx512()) kernels.push_back(Kernel::kAvx512);
  return kernels;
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
    case Kernel::kAvx2:
      return "avx2";
    case Kernel::kAvx512:
      return "avx512";
  }
  return "unknown";
}

}  // namespace hailstone
