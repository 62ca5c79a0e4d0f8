#include "progress_line.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "output.h"
#include "terminal.h"

namespace hailstone::cli {
namespace {

// Shown only once a search has run this long, redrawn at most this often.
constexpr auto kQuietStart = std::chrono::seconds(1);
constexpr auto kTick = std::chrono::milliseconds(200);

std::string& StopAdvice() {
  static std::string words;
  return words;
}

std::string Duration(std::chrono::seconds time) {
  const long long total = time.count();
  const long long hours = total / 3600, minutes = total / 60 % 60, seconds = total % 60;
  char text[48];
  if (hours > 0) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", hours, minutes, seconds);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", minutes, seconds);
  }
  return text;
}

// "42.0% of 1000 N"
std::string Share(uint64_t done, uint64_t total) {
  char text[64];
  std::snprintf(text, sizeof text, "%5.1f%% of %llu N",
                100.0 * static_cast<double>(done) / static_cast<double>(total),
                static_cast<unsigned long long>(total));
  return text;
}

}  // namespace

std::string ProgressText(uint64_t done, uint64_t total, std::chrono::milliseconds elapsed,
                         uint64_t firstDone, std::chrono::milliseconds firstAt) {
  std::string text = Share(done, total) + ", " +
                     Duration(std::chrono::duration_cast<std::chrono::seconds>(elapsed)) +
                     " elapsed";
  if (done > firstDone && done < total && elapsed > firstAt) {
    // At the pace so far, rounded up: "0:00 left" only when it is all but over.
    const double left = static_cast<double>((elapsed - firstAt).count()) / 1000 *
                        static_cast<double>(total - done) / static_cast<double>(done - firstDone);
    text +=
        ", " + Duration(std::chrono::seconds(static_cast<long long>(std::ceil(left)))) + " left";
  }
  return text;
}

void SetStopAdvice(std::string words) { StopAdvice() = std::move(words); }

ProgressLine::ProgressLine() : ProgressLine(stderr, IsTerminal(stderr), Clock::now) {}

ProgressLine::ProgressLine(std::FILE* stream, bool shown, Clock::time_point (*now)())
    : stream_(stream), enabled_(shown), now_(now), start_(now()) {
  if (enabled_) ticker_ = std::thread([this] { Tick(); });
}

ProgressLine::~ProgressLine() {
  if (ticker_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    ticker_.join();
  }
  Clear();
}

void ProgressLine::Tick() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!wake_.wait_for(lock, kTick, [this] { return stopping_; })) {
    due_.store(true, std::memory_order_relaxed);
  }
}

void ProgressLine::Restart() {
  Clear();
  start_ = now_();
  looked_ = false;
}

void ProgressLine::Update(uint64_t done, uint64_t total) {
  // Most calls end here, without a look at the clock.
  if (!due_.load(std::memory_order_relaxed) || done >= total) return;
  due_.store(false, std::memory_order_relaxed);
  const auto now = now_();
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - start_);
  if (!looked_) {
    looked_ = true;
    firstDone_ = done;
    firstAt_ = elapsed;
  }
  if (elapsed < kQuietStart) return;
  const std::string line =
      std::string(kName) + ": " + ProgressText(done, total, elapsed, firstDone_, firstAt_);
  const int width = static_cast<int>(line.size());
  // Nothing of the search survives a Ctrl+C: it says so, and how far the
  // search got, from the moment the line shows.
  const std::string share = Share(done, total);
  SetInterruptNote(EraseLineText(std::max(width, width_)) + kName + ": stopped after " +
                   Duration(std::chrono::duration_cast<std::chrono::seconds>(elapsed)) + ", at " +
                   share.substr(share.find_first_not_of(' ')) + "; nothing of this search is kept" +
                   StopAdvice() + "\n");
  // A line shorter than the last leaves no tail of it behind.
  if (shown_ && width < width_) {
    EraseLine(stream_, width_);
  } else {
    std::fputc('\r', stream_);
  }
  std::fputs(line.c_str(), stream_);
  std::fflush(stream_);
  width_ = width;
  shown_ = true;
}

void ProgressLine::Clear() {
  if (!shown_) return;
  SetInterruptNote("");
  EraseLine(stream_, width_);
  std::fflush(stream_);
  shown_ = false;
}

}  // namespace hailstone::cli
