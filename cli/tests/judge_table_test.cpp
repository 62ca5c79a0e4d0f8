// The filter's kept table answers every line as the engine's range search
// does: inside the table, across its edge, past it, at the 32-bit ends and
// on ties.
#include "judge_table.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "answer_batch.h"

namespace hailstone::cli {
namespace {

using Line = std::pair<int32_t, int32_t>;

// Both orders of every line, each against a fresh engine search.
void ExpectEngineAnswers(JudgeTable& table, const std::vector<Line>& lines) {
  for (const auto& [i, j] : lines) {
    EXPECT_EQ(table.Search(i, j), SearchRange(i, j)) << i << ' ' << j;
    EXPECT_EQ(table.Search(j, i), SearchRange(j, i)) << j << ' ' << i;
  }
}

TEST(JudgeTable, LinesAroundTheEdgeOfASmallTable) {
  // 1000 is no power of two and no multiple of a block: the last block is
  // partly outside the table.
  constexpr int32_t kEntries = 1000;
  JudgeTable table({}, kEntries);
  ExpectEngineAnswers(table, {
                                 {1, 10},
                                 {100, 200},
                                 {201, 210},
                                 {900, 1000},
                                 {998, 999},
                                 {999, 999},
                                 {999, 1000},
                                 {1000, 1000},
                                 {1000, 1001},
                                 {1, 999},
                                 {1, 1000},
                                 {1, 5000},
                                 {500, 100000},
                                 {871, 871},
                                 {2000, 3000},
                                 {12, 13},
                                 {28, 29},
                                 {126, 129},
                             });
  EXPECT_EQ(table.Filled(), kEntries);
}

TEST(JudgeTable, NOfOneOrLessAndThe32BitEnds) {
  JudgeTable table({}, 5000);
  ExpectEngineAnswers(table, {
                                 {1, 1},
                                 {0, 0},
                                 {-1, 1},
                                 {-7, 2},
                                 {-7, 3},
                                 {2, 2},
                                 {INT_MIN, INT_MIN},
                                 {INT_MIN, INT_MIN + 1000},
                                 {INT_MIN, 1},
                                 {INT_MIN, 1000},
                                 {INT_MIN, 4999},
                                 {INT_MIN, 20000},
                                 {INT_MAX, INT_MAX},
                                 {INT_MAX - 1000, INT_MAX},
                                 {INT_MAX - 3, INT_MAX - 1},
                             });
}

TEST(JudgeTable, EveryNOfAFilledTableHasItsCycleLength) {
  // Past the serial start, over rounds that take several threads, up to a
  // bound that is no power of two: one thread and four fill the same
  // table, and it holds the cycle length of every N (each N of the first
  // 2^18 checked, and every 61st past them).
  constexpr int32_t kEntries = (1 << 21) + 77;
  SearchOptions one;
  one.threads = 1;
  SearchOptions four;
  four.threads = 4;
  JudgeTable serial(one, kEntries);
  JudgeTable parallel(four, kEntries);
  serial.Search(1, kEntries - 1);
  parallel.Search(kEntries - 1, 1);
  ASSERT_EQ(serial.Filled(), kEntries);
  ASSERT_EQ(parallel.Filled(), kEntries);
  for (int32_t n = 1; n < kEntries; ++n) {
    const RangeResult a = serial.Search(n, n);
    const RangeResult b = parallel.Search(n, n);
    if (a != b || a.at != n || ((n < (1 << 18) || n % 61 == 0) && a.largest != CycleLength(n))) {
      FAIL() << "N=" << n << ": " << a.largest << " at " << a.at << " on one thread, " << b.largest
             << " at " << b.at << " on four; cycle length " << CycleLength(n);
    }
  }
}

TEST(JudgeTable, RandomLinesAcrossBlocksAndTheEdgeTieToTheLowestN) {
  // Many short ranges, where equal lengths side by side are common, and some
  // spanning many blocks; a tenth reach past the table.
  constexpr int32_t kEntries = 300007;
  JudgeTable table({}, kEntries);
  std::mt19937 random(20261222);
  std::uniform_int_distribution<int32_t> end(1, kEntries + kEntries / 10);
  std::uniform_int_distribution<int32_t> width(0, 400);
  std::uniform_int_distribution<int32_t> wide(0, 20000);
  std::vector<Line> lines;
  for (int k = 0; k < 3000; ++k) {
    const int32_t i = end(random);
    lines.emplace_back(i, i + (k % 4 == 0 ? wide(random) : width(random)));
  }
  ExpectEngineAnswers(table, lines);
  // Equal lengths at both ends of a block boundary and within a block.
  SearchOptions plain;
  plain.kernel = Kernel::kPlain;
  int ties = 0;
  for (int32_t n = 2; n < 200000 && ties < 200; ++n) {
    if (CycleLength(n) != CycleLength(n + 1)) continue;
    ++ties;
    EXPECT_EQ(table.Search(n + 1, n), SearchRange(n, n + 1, plain)) << n;
    EXPECT_EQ(table.Search(n, n + 1).at, n);
  }
  EXPECT_EQ(ties, 200);
}

TEST(JudgeTable, GrowsInPowersOfTwoUpToItsBound) {
  JudgeTable table({}, 100000);
  EXPECT_EQ(table.Filled(), 0);
  EXPECT_EQ(table.Bytes(), 0u);
  table.Search(-5, 1);  // needs no table
  EXPECT_EQ(table.Filled(), 0);
  table.Search(1, 100);
  EXPECT_EQ(table.Filled(), 4096);
  table.Search(4096, 4096);
  EXPECT_EQ(table.Filled(), 8192);
  table.Search(200000, 300000);  // past the bound: the engine's alone
  EXPECT_EQ(table.Filled(), 8192);
  table.Search(30000, 40000);
  EXPECT_EQ(table.Filled(), 65536);
  table.Search(9, 100001);
  EXPECT_EQ(table.Filled(), 100000);
  EXPECT_GE(table.Bytes(), 100000 * sizeof(uint16_t));
}

TEST(AnswerBatch, AnswersInTheLinesOrderWhateverTheBatch) {
  // Lines inside a small table, past it and at the 32-bit ends, as the
  // filter takes them: a batch for the table's lines, the engine's answer
  // after what waits.
  std::vector<Line> lines = {{INT_MIN, INT_MIN + 3}, {-7, 2}, {4999, 5000}, {INT_MAX, INT_MAX - 9}};
  std::mt19937 random(27);
  std::uniform_int_distribution<int32_t> end(1, 6000);
  for (int k = 0; k < 200; ++k) lines.emplace_back(end(random), end(random));
  std::string expected;
  for (const auto& [i, j] : lines) {
    expected += std::to_string(i) + ' ' + std::to_string(j) + ' ' +
                std::to_string(SearchRange(i, j).largest) + '\n';
  }
  for (size_t size : {size_t{1}, size_t{3}, AnswerBatch::kMostLines}) {
    JudgeTable table({}, 5000);
    AnswerBatch batch(table, size);
    std::string text;
    for (const auto& [i, j] : lines) {
      if (table.WithinBound(i, j)) {
        batch.Add(i, j, text);
      } else {
        batch.Answer(text);
        AppendAnswer(text, i, j, table.Search(i, j).largest);
      }
    }
    batch.Answer(text);
    EXPECT_EQ(text, expected) << size << " a batch";
  }
}

}  // namespace
}  // namespace hailstone::cli
