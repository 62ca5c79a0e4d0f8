// What the engine's suites share: one scan in order written from the rule
// alone, and one grid of every kernel the build has (and the automatic
// choice) on several thread counts. A kernel this processor cannot run is
// reported skipped by name, with what it lacks, never passed in silence.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hailstone/cycle.h"

namespace hailstone::testing_support {

// The rule step by step, in 64-bit arithmetic, sharing no code with the
// engine.
int64_t StepByStep(int32_t n);

// Largest length over lo..hi and the lowest N reaching it, N by N in order.
RangeResult ScanInOrder(int64_t lo, int64_t hi);

// Every kernel of the build, and kAuto.
std::vector<Kernel> KernelsUnderTest();
bool Runs(Kernel kernel);
std::string Lacks(Kernel kernel);

struct GridPoint {
  Kernel kernel;
  unsigned threads;
};

// Each search of a grid test runs on one kernel and one thread count; the
// test is skipped where the processor cannot run the kernel.
class KernelGrid : public ::testing::TestWithParam<GridPoint> {
 protected:
  void SetUp() override;
  SearchOptions Options() const;
  RangeResult Search(int32_t first, int32_t second) const;
};

}  // namespace hailstone::testing_support
