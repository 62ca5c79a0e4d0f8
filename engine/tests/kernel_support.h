// Which kernels the typed tests run, and why one is skipped: every kernel
// the build has is listed, and one this processor cannot run is reported
// skipped by name, never passed in silence.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "hailstone/cycle.h"

namespace hailstone::testing_support {

// Every kernel of the build, and kAuto.
inline std::vector<Kernel> KernelsUnderTest() {
  std::vector<Kernel> kernels = AllKernels();
  kernels.push_back(Kernel::kAuto);
  return kernels;
}

inline bool Runs(Kernel kernel) {
  const std::vector<Kernel> supported = SupportedKernels();
  return kernel == Kernel::kAuto ||
         std::find(supported.begin(), supported.end(), kernel) != supported.end();
}

inline std::string Lacks(Kernel kernel) {
  std::string what = std::string(KernelName(kernel)) + ": processor lacks ";
  switch (kernel) {
    case Kernel::kAvx2:
      return what + "AVX2/BMI/BMI2/POPCNT";
    case Kernel::kAvx512:
      return what + "AVX512F/VL/CD/DQ";
    default:
      return what + "what the kernel needs";
  }
}

}  // namespace hailstone::testing_support

// In a test body: skips the test, by the kernel's name, where the processor
// cannot run it.
#define HAILSTONE_SKIP_IF_UNSUPPORTED(kernel)                    \
  if (!::hailstone::testing_support::Runs(kernel)) {             \
    GTEST_SKIP() << ::hailstone::testing_support::Lacks(kernel); \
  }
