/*
 * Draws a percentage over itself on standard error and erases it when a search restarts or the
 * object goes away.
 */
#include "progress_line.h"

#include <cstdio>

#include "output.h"
#include "terminal.h"

namespace hailstone::cli {

ProgressLine::ProgressLine() : enabled_(IsTerminal(stderr)), start_(Clock::now()) {}

ProgressLine::~ProgressLine() { Clear(); }

void ProgressLine::Restart() {
  Clear();
  start_ = Clock::now();
  last_ = {};
}

void ProgressLine::Update(uint64_t done, uint64_t total) {
  // Leaving when done reaches total also keeps a zero total out of the division below.
  if (!enabled_ || done >= total) return;
  const auto now = Clock::now();
  // Updates at 0.9, 1.0, 1.1 and 1.2 seconds draw at 1.0 and 1.2.
  if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(200)) {
    return;
  }
  last_ = now;
  shown_ = true;
  width_ = std::fprintf(stderr, "\r%s: %5.1f%% of %llu N", kName,
                        100.0 * static_cast<double>(done) / static_cast<double>(total),
                        static_cast<unsigned long long>(total));
  std::fflush(stderr);
}

void ProgressLine::Clear() {
  if (!shown_) return;
  EraseLine(stderr, width_);
  std::fflush(stderr);
  shown_ = false;
}

}  // namespace hailstone::cli
