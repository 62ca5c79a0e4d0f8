/*
 * Add queues a pair and prefetches its lengths; Answer searches the queue and empties it, so a
 * part-filled batch needs a final Answer call.
 */
#include "answer_batch.h"

#include <algorithm>
#include <charconv>

namespace hailstone::cli {

void AppendAnswer(std::string& text, int32_t i, int32_t j, int32_t largest) {
  constexpr size_t kMost = 3 * 11 + 3;  // three 32-bit integers, two blanks and '\n'
  const size_t start = text.size();
  // Grown to the longest line so to_chars writes in place: "1 10 20\n" takes 8 of the 36 bytes,
  // and the last resize drops the rest.
  text.resize(start + kMost);
  char* const last = text.data() + text.size();
  char* at = std::to_chars(text.data() + start, last, i).ptr;
  *at++ = ' ';
  at = std::to_chars(at, last, j).ptr;
  *at++ = ' ';
  at = std::to_chars(at, last, largest).ptr;
  *at++ = '\n';
  text.resize(static_cast<size_t>(at - text.data()));
}

// With 0, waiting_ would step past lines_ unanswered; above kMostLines, Add would overrun pairs_.
AnswerBatch::AnswerBatch(JudgeTable& table, size_t lines)
    : table_(table), lines_(std::clamp<size_t>(lines, 1, kMostLines)) {}

void AnswerBatch::Add(int32_t i, int32_t j, std::string& text) {
  table_.Prefetch(i, j);
  pairs_[waiting_++] = {i, j};
  if (waiting_ == lines_) Answer(text);
}

void AnswerBatch::Answer(std::string& text) {
  for (size_t k = 0; k < waiting_; ++k) {
    const auto [i, j] = pairs_[k];
    AppendAnswer(text, i, j, table_.Search(i, j).largest);
  }
  waiting_ = 0;
}

}  // namespace hailstone::cli
