#include "pair_line.h"

#include "hailstone/bound.h"

namespace hailstone::cli {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A word of one to nine decimal digits, the form nearly every line has, is
// read here; any other goes to TryParseBound, which gives the same value
// for these (nine digits stay below 2^31).
bool ParseWord(std::string_view word, int32_t& value) {
  if (word.size() <= 9) {
    uint32_t result = 0;  // unsigned: a word that is no number may wrap it
    bool digits = true;
    for (char c : word) {
      const uint32_t digit = static_cast<uint32_t>(static_cast<unsigned char>(c)) - '0';
      digits = digits && digit <= 9;
      result = result * 10 + digit;
    }
    if (digits) {
      value = static_cast<int32_t>(result);
      return true;
    }
  }
  return TryParseBound(word, value);
}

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
  if (count == 2 && ParseWord(words[0], i) && ParseWord(words[1], j)) {
    result.kind = LineKind::kPair;
    result.i = i;
    result.j = j;
  }
  return result;
}

}  // namespace hailstone::cli
