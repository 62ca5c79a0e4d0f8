// The delay records from 1, as published, against the record search, the
// range search, and the 32-bit engine following every N in between.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hailstone/cycle.h"
#include "hailstone/wide.h"

#ifndef HAILSTONE_WIDE_RECORDS_LIMIT
#define HAILSTONE_WIDE_RECORDS_LIMIT 10000000
#endif
#ifndef HAILSTONE_WIDE_CONFIRM_LIMIT
#define HAILSTONE_WIDE_CONFIRM_LIMIT 10000000
#endif

namespace hailstone::wide {
namespace {

// How far each check goes: HAILSTONE_TEST_SCALE sets them, smaller where
// the tests run slowly (sanitizers, Wine, Debug).
constexpr uint64_t kRecordsLimit = HAILSTONE_WIDE_RECORDS_LIMIT;
constexpr uint64_t kConfirmLimit = HAILSTONE_WIDE_CONFIRM_LIMIT;
constexpr uint64_t kFixtureEnd = 1000000000;

std::vector<Record> Fixture() {
  std::ifstream in(HAILSTONE_WIDE_RECORDS_FILE);
  std::vector<Record> records;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Record r;
    fields >> r.n >> r.length;
    records.push_back(r);
  }
  return records;
}

std::vector<Record> FixtureUpTo(uint64_t end) {
  std::vector<Record> records;
  for (const Record& r : Fixture()) {
    if (r.n <= end) records.push_back(r);
  }
  return records;
}

TEST(WideRecords, FixtureIsThePublishedList) {
  const std::vector<Record> records = Fixture();
  ASSERT_EQ(records.size(), 66u);
  EXPECT_EQ(records.front(), (Record{1, 1}));
  EXPECT_EQ(records.back(), (Record{670617279, 987}));
}

TEST(WideRecords, SearchFromOneFindsThePublishedRecords) {
  EXPECT_EQ(Records(1, kRecordsLimit), FixtureUpTo(kRecordsLimit));
}

TEST(WideRecords, RangeEndingAtARecordFindsIt) {
  for (const Record& r : FixtureUpTo(kRecordsLimit)) {
    EXPECT_EQ(WideSearch(1, r.n), (WideResult{r.length, r.n})) << r.n;
    EXPECT_EQ(CycleLength64(r.n), r.length);
  }
}

// Independent of the wide engine: between two published records, the
// 32-bit engine finds no N that reaches the earlier one's length before it.
TEST(WideRecords, ThirtyTwoBitEngineConfirmsTheGaps) {
  const std::vector<Record> records = Fixture();
  for (size_t i = 0; i < records.size() && records[i].n <= kConfirmLimit; ++i) {
    const uint64_t end = i + 1 < records.size() ? records[i + 1].n - 1 : kFixtureEnd;
    if (end > kConfirmLimit) break;
    const RangeResult gap =
        SearchRange(static_cast<int32_t>(records[i].n), static_cast<int32_t>(end));
    EXPECT_EQ(gap.largest, static_cast<int32_t>(records[i].length)) << records[i].n;
    EXPECT_EQ(gap.at, static_cast<int32_t>(records[i].n));
    if (i + 1 < records.size()) {
      EXPECT_GT(records[i + 1].length, records[i].length);
    }
  }
}

}  // namespace
}  // namespace hailstone::wide
