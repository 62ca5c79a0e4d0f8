#include "hailstone/shard_output.h"

#include <cinttypes>
#include <cstdio>

#include "hailstone/shard.h"

namespace hailstone::shard {

std::string FormatWideLine(Span whole, const wide::WideResult& best) {
  // Longest case: three 20-digit numbers, one of 10 and 44 characters of text.
  char line[160];
  const int length = std::snprintf(line, sizeof line,
                                   "Between %" PRIu64 " and %" PRIu64
                                   " the max cycle length is %" PRIu32 " for N=%" PRIu64,
                                   whole.first, whole.last, best.largest, best.at);
  return std::string(line, static_cast<size_t>(length));
}

std::string FormatRecords(const std::vector<wide::Record>& records) {
  std::string text;
  for (const wide::Record& record : records) {
    text += std::to_string(record.n) + ' ' + std::to_string(record.length) + '\n';
  }
  return text;
}

}  // namespace hailstone::shard
