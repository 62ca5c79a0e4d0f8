// What the judge filter keeps between its lines: the cycle length of every
// N it has needed up to a fixed bound, and block maxima over them, so that a
// line within reach is answered without following any N again. Lines past
// the bound go to the engine's range search, as they would without it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hailstone/cycle.h"

namespace hailstone::cli {

class JudgeTable {
 public:
  // 2^24 entries of 2 bytes and their block maxima: 40 MiB at most,
  // which a 32-bit process holds as easily as a 64-bit one. It covers every
  // N below 16777216, ten times the classic judge's bound.
  static constexpr int32_t kDefaultEntries = int32_t{1} << 24;

  // entries: how many N (0 .. entries - 1) the table may come to hold, at
  // least 2. options: what the engine is given for what lies past them; its
  // thread count (0: every hardware thread, counted once) also fills the
  // table.
  explicit JudgeTable(const SearchOptions& options = {}, int32_t entries = kDefaultEntries);

  // The same answer as SearchRange(first, second): the largest cycle length
  // and the lowest N that reaches it. Grows the table first when the range
  // reaches past what it holds, up to its bound.
  RangeResult Search(int32_t first, int32_t second);

  // Whether Search answers a line from the table alone, the engine not
  // asked: nothing of it lies past the bound.
  bool WithinBound(int32_t first, int32_t second) const {
    return first < limit_ && second < limit_;
  }

  // Asks the processor for what a Search of a line inside the filled table
  // reads, and nothing else: lines taken a few at a time then wait for
  // memory together, not one after another.
  void Prefetch(int32_t first, int32_t second) const;

  // N below this have their cycle length in the table now.
  int32_t Filled() const { return filled_; }
  // Bytes the table and its maxima take now.
  size_t Bytes() const;

 private:
  RangeResult Beyond(int32_t lo, int32_t hi);
  void Grow(int64_t needed);
  void Fill(int32_t from, int32_t to, unsigned threads);
  void BuildMaxima();
  RangeResult Query(int32_t lo, int32_t hi) const;
  uint32_t BlockKeys(size_t first, size_t last) const;

  SearchOptions options_;
  int32_t limit_;
  int32_t filled_ = 0;
  std::vector<uint16_t> lengths_;
  // levels_[k][b]: the best key over blocks b .. b + 2^k - 1.
  std::vector<std::vector<uint32_t>> levels_;
  // firstAt_[b]: where in block b its largest length first stands, so a
  // line won by a middle block reads none of that block's lengths.
  std::vector<uint8_t> firstAt_;
};

}  // namespace hailstone::cli
