// The judge filter's answers for lines its table holds, taken a few at a
// time: each line's memory is asked for as it arrives, so the lines of a
// batch wait for it together, and the answers are written into one text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "judge_table.h"

namespace hailstone::cli {

// "i j max\n" at the end of text, with no string made for any part of it.
void AppendAnswer(std::string& text, int32_t i, int32_t j, int32_t largest);

class AnswerBatch {
 public:
  static constexpr size_t kMostLines = 8;

  // lines: how many wait before they are answered, 1 to kMostLines (1: each
  // at once, for someone typing).
  AnswerBatch(JudgeTable& table, size_t lines);

  // Keeps a line that table.WithinBound(i, j) says the table answers; its
  // answer goes to text once the batch is full, or at Answer.
  void Add(int32_t i, int32_t j, std::string& text);

  // The answers of every waiting line, in their order, at the end of text.
  void Answer(std::string& text);

 private:
  JudgeTable& table_;
  size_t lines_;
  size_t waiting_ = 0;
  std::array<std::pair<int32_t, int32_t>, kMostLines> pairs_;
};

}  // namespace hailstone::cli
