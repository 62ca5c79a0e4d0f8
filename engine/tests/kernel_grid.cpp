/*
 * Gives the grid tests an independent reference answer and a fixture bound to one kernel and
 * thread count. Grid pairs the kernels with thread counts, SetUp skips a pair the processor cannot
 * run, and Search passes the pair on through Options.
 */
#include "kernel_grid.h"

#include "kernels.h"

namespace hailstone::testing_support {

int64_t StepByStep(int32_t n) {
  int64_t v = n;
  int64_t count = 1;
  // Values at or below 1 skip the loop, so zero and negatives have length 1; 3 goes 3, 10, 5, 16,
  // 8, 4, 2, 1 and gives 8.
  while (v > 1) {
    v = v % 2 != 0 ? 3 * v + 1 : v / 2;
    ++count;
  }
  return count;
}

RangeResult ScanInOrder(int64_t lo, int64_t hi) {
  RangeResult best;
  // The 64-bit counter lets hi be INT32_MAX without the increment overflowing.
  for (int64_t n = lo; n <= hi; ++n) {
    const int64_t length = StepByStep(static_cast<int32_t>(n));
    // Strictly greater keeps the lowest N on a tie: 12 and 13 both have length 10, and 12 stays.
    if (length > best.largest) best = {static_cast<int32_t>(length), static_cast<int32_t>(n)};
  }
  return best;
}

std::vector<Kernel> KernelsUnderTest() {
  std::vector<Kernel> kernels = AllKernels();
  kernels.push_back(Kernel::kAuto);
  return kernels;
}

bool Runs(Kernel kernel) {
  const detail::KernelRow* row = detail::FindKernel(kernel);
  // kAuto passes whatever the lookup gives; a named kernel needs a row.
  return kernel == Kernel::kAuto || (row != nullptr && detail::Runs(*row));
}

std::string Lacks(Kernel kernel) {
  const detail::KernelRow* row = detail::FindKernel(kernel);
  return std::string(KernelName(kernel)) + ": processor lacks " + (row ? row->needs : "?");
}

void KernelGrid::SetUp() {
  // Skipping in SetUp keeps the test body from running.
  if (!Runs(GetParam().kernel)) GTEST_SKIP() << Lacks(GetParam().kernel);
}

SearchOptions KernelGrid::Options() const {
  SearchOptions options;
  options.kernel = GetParam().kernel;
  options.threads = GetParam().threads;
  return options;
}

RangeResult KernelGrid::Search(int32_t first, int32_t second) const {
  return SearchRange(first, second, Options());
}

namespace {

// Thread counts around the ones a split could get wrong: none, two, odd,
// more than the pieces of a short range.
std::vector<GridPoint> Grid() {
  std::vector<GridPoint> grid;
  for (Kernel kernel : KernelsUnderTest()) {
    for (unsigned threads : {1u, 2u, 3u, 7u, 8u}) grid.push_back({kernel, threads});
  }
  return grid;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(EveryKernel, KernelGrid, ::testing::ValuesIn(Grid()),
                         [](const ::testing::TestParamInfo<GridPoint>& info) {
                           return std::string(KernelName(info.param.kernel)) + "_" +
                                  std::to_string(info.param.threads) + "threads";
                         });

}  // namespace hailstone::testing_support
