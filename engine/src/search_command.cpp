/*
 * Turns two bound texts into the finished result line: parse both, search the range, format what
 * was found.
 */
#include "hailstone/search_command.h"

#include <cstdio>

#include "hailstone/bound.h"

namespace hailstone {

std::string FormatResultLine(int32_t low, int32_t high, int32_t largest, int32_t at) {
  // Longest case: four 11-character numbers and 44 characters of text.
  char line[128];
  const int length =
      std::snprintf(line, sizeof line, "Between %d and %d the max cycle length is %d for N=%d",
                    static_cast<int>(low), static_cast<int>(high), static_cast<int>(largest),
                    static_cast<int>(at));
  // snprintf returns the count without the terminating zero, and even the longest line fits the
  // buffer, so the length never reaches past it.
  return std::string(line, static_cast<size_t>(length));
}

std::string SearchCommand(std::string_view lowText, std::string_view highText,
                          const SearchOptions& options) {
  // Text that is no valid bound becomes 0, and the line then shows that 0.
  const int32_t low = ParseBound(lowText);
  const int32_t high = ParseBound(highText);
  const RangeResult result = SearchRange(low, high, options);
  return FormatResultLine(low, high, result.largest, result.at);
}

}  // namespace hailstone
