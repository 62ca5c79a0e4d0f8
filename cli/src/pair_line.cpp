#include "pair_line.h"

#include "hailstone/bound.h"

namespace hailstone::cli {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

PairLine ParsePairLine(std::string_view line) {
  PairLine result;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  result.text = line;

  // Only the first three words matter, so a line of a million numbers costs
  // no more memory than a line of three.
  std::string_view words[3];
  int count = 0;
  size_t k = 0;
  while (count < 3) {
    while (k < line.size() && IsBlank(line[k])) ++k;
    if (k == line.size()) break;
    const size_t start = k;
    while (k < line.size() && !IsBlank(line[k])) ++k;
    words[count++] = line.substr(start, k - start);
  }

  if (count == 0) return result;
  result.kind = LineKind::kMalformed;
  int32_t i = 0;
  int32_t j = 0;
  if (count == 2 && TryParseBound(words[0], i) && TryParseBound(words[1], j)) {
    result.kind = LineKind::kPair;
    result.i = i;
    result.j = j;
  }
  return result;
}

}  // namespace hailstone::cli
