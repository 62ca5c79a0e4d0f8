// Shows how far a search has got, how long it has run and how long it has
// left, on a terminal only and only once it has run long enough for a
// person to wonder. A Ctrl+C while it shows says how far the search got.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace hailstone::cli {

// "42.0% of 1000 N, 0:06 elapsed, 0:09 left": the time left, rounded up, at
// the pace since the first look, when firstDone N were done after firstAt.
// What is done at once (N a search rules out without following them) says
// nothing of the pace of the rest.
std::string ProgressText(uint64_t done, uint64_t total, std::chrono::milliseconds elapsed,
                         uint64_t firstDone = 0,
                         std::chrono::milliseconds firstAt = std::chrono::milliseconds(0));

// What a Ctrl+C during a search says after how far it got: how to run what
// is left, or nothing. Set once, before the search starts.
void SetStopAdvice(std::string words);

class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;

  // On standard error, when it is a terminal.
  ProgressLine();
  // On stream, shown or not, with the clock now: for tests.
  ProgressLine(std::FILE* stream, bool shown, Clock::time_point (*now)());
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Clears the line and starts timing anew: before an answer is written, and
  // before each search of the filter.
  void Restart();
  // As often as the caller likes: the clock is read at most a few times a
  // second, whatever the rate of calls.
  void Update(uint64_t done, uint64_t total);

 private:
  void Clear();
  void Tick();
  std::FILE* stream_;
  bool enabled_;
  Clock::time_point (*now_)();
  bool shown_ = false;
  int width_ = 0;
  Clock::time_point start_;
  bool looked_ = false;  // firstDone_ and firstAt_ are set
  uint64_t firstDone_ = 0;
  std::chrono::milliseconds firstAt_{0};
  // Set by the ticker a few times a second: only then is the clock read.
  std::atomic<bool> due_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread ticker_;
};

}  // namespace hailstone::cli
