// The kernel table, and everything that walks it: the choice of a scanner,
// the lists and names of kernels.
#include "kernels.h"

#include <array>

namespace hailstone::detail {
namespace {

// Order matters: the automatic choice keeps the last eligible row, so a faster kernel must stand
// below a slower one.
const KernelRow kKernels[] = {
    {Kernel::kPlain, "plain", &ScanPlain, "", nullptr, false},
    {Kernel::kScalar, "scalar", &ScanScalar, "", nullptr, false},
    {Kernel::kInterleaved, "interleaved", &ScanInterleaved, "", nullptr, true},
#if HAILSTONE_HAVE_AVX2_KERNEL
    {Kernel::kAvx2, "avx2", &ScanAvx2, HAILSTONE_NEEDS_TEXT(HAILSTONE_AVX2_NEEDS),
     HAILSTONE_CPU_HAS(HAILSTONE_AVX2_NEEDS), true},
#endif
#if HAILSTONE_HAVE_AVX512_KERNEL
    // Its grid and the exhaustive check have passed on a Zen 5; where the
    // processor lacks its needs, Runs keeps it off.
    {Kernel::kAvx512, "avx512", &ScanAvx512, HAILSTONE_NEEDS_TEXT(HAILSTONE_AVX512_NEEDS),
     HAILSTONE_CPU_HAS(HAILSTONE_AVX512_NEEDS), true},
#endif
};
constexpr size_t kKernelCount = sizeof kKernels / sizeof kKernels[0];

// Filled on first use; a function's static is initialised thread-safely, so several threads may
// ask at once. A null check counts as runnable.
const std::array<bool, kKernelCount>& RunsEach() {
  static const std::array<bool, kKernelCount> runs = [] {
    std::array<bool, kKernelCount> each{};
    for (size_t i = 0; i < kKernelCount; ++i)
      each[i] = kKernels[i].runs == nullptr || kKernels[i].runs();
    return each;
  }();
  return runs;
}

// Later rows overwrite earlier ones: where the avx512 row is built and runs, it wins; with neither
// vector kernel the result is ScanInterleaved, whose row has no check to fail.
ChunkScanner AutomaticScanner() {
  static const ChunkScanner scan = [] {
    ChunkScanner chosen = &ScanPlain;
    for (const KernelRow& row : kKernels) {
      if (row.automatic && Runs(row)) chosen = row.scan;
    }
    return chosen;
  }();
  return scan;
}

}  // namespace

std::span<const KernelRow> KernelTable() { return kKernels; }

const KernelRow* FindKernel(Kernel kernel) {
  for (const KernelRow& row : kKernels) {
    if (row.kernel == kernel) return &row;
  }
  return nullptr;
}

// The index comes from the row's address, so the argument must be an element of kKernels itself,
// not a copy.
bool Runs(const KernelRow& row) { return RunsEach()[static_cast<size_t>(&row - kKernels)]; }

// kAuto has no row, so it takes the automatic choice, as does a kernel left out of the build.
ChunkScanner SelectScanner(Kernel kernel) {
  const KernelRow* row = FindKernel(kernel);
  return row != nullptr && Runs(*row) ? row->scan : AutomaticScanner();
}

}  // namespace hailstone::detail

namespace hailstone {

std::vector<Kernel> AllKernels() {
  std::vector<Kernel> kernels;
  for (const detail::KernelRow& row : detail::KernelTable()) kernels.push_back(row.kernel);
  return kernels;
}

std::vector<Kernel> SupportedKernels() {
  std::vector<Kernel> kernels;
  for (const detail::KernelRow& row : detail::KernelTable()) {
    if (detail::Runs(row)) kernels.push_back(row.kernel);
  }
  return kernels;
}

// kAuto is answered before the lookup, which would not find it; kAvx2 in a build without its row
// gives "unknown".
const char* KernelName(Kernel kernel) {
  if (kernel == Kernel::kAuto) return "auto";
  const detail::KernelRow* row = detail::FindKernel(kernel);
  return row != nullptr ? row->name : "unknown";
}

}  // namespace hailstone
