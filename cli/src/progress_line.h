// Shows how far a search has got, on a terminal only and only once it has
// run long enough for a person to wonder.
#pragma once

#include <chrono>
#include <cstdint>

namespace hailstone::cli {

class ProgressLine {
 public:
  ProgressLine();
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Clears the line and starts timing anew: before an answer is written, and
  // before each search of the filter.
  void Restart();
  void Update(uint64_t done, uint64_t total);

 private:
  using Clock = std::chrono::steady_clock;
  void Clear();
  bool enabled_;
  bool shown_ = false;
  int width_ = 0;
  Clock::time_point start_;
  Clock::time_point last_{};
};

}  // namespace hailstone::cli
