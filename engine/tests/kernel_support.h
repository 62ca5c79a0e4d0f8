// Which kernels the typed tests run, and why one is skipped: every kernel
// the build has is listed, and one this processor cannot run is reported
// skipped by name, never passed in silence.
#pragma once

#include <string>
#include <vector>

#include "hailstone/cycle.h"
#include "kernels.h"

namespace hailstone::testing_support {

// Every kernel of the build, and kAuto.
inline std::vector<Kernel> KernelsUnderTest() {
  std::vector<Kernel> kernels = AllKernels();
  kernels.push_back(Kernel::kAuto);
  return kernels;
}

inline bool Runs(Kernel kernel) {
  const detail::KernelRow* row = detail::FindKernel(kernel);
  return kernel == Kernel::kAuto || (row != nullptr && detail::Runs(*row));
}

inline std::string Lacks(Kernel kernel) {
  const detail::KernelRow* row = detail::FindKernel(kernel);
  return std::string(KernelName(kernel)) + ": processor lacks " + (row ? row->needs : "?");
}

}  // namespace hailstone::testing_support

// In a test body: skips the test, by the kernel's name, where the processor
// cannot run it.
#define HAILSTONE_SKIP_IF_UNSUPPORTED(kernel)                    \
  if (!::hailstone::testing_support::Runs(kernel)) {             \
    GTEST_SKIP() << ::hailstone::testing_support::Lacks(kernel); \
  }
