#include "pair_line.h"

#include "hailstone/bound.h"
#include "quote.h"

namespace hailstone::cli {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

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

enum class Spelling { kNone, kPositive, kNegative, kHex };

// How a text is written in the grammar of bounds, whatever its size: the
// spellings TryParseBound refuses only for being too large.
Spelling SpellingOf(std::string_view text) {
  const auto [negative, hex, digits] = SplitBound(text);
  if (digits.empty()) return Spelling::kNone;
  for (char c : digits) {
    if (hex ? !IsHexDigit(c) : !(c >= '0' && c <= '9')) return Spelling::kNone;
  }
  if (hex) return Spelling::kHex;
  return negative ? Spelling::kNegative : Spelling::kPositive;
}

// The words of a line, the first three only, so that a line of a million
// numbers costs no more memory than a line of three.
int SplitWords(std::string_view line, std::string_view (&words)[3]) {
  int count = 0;
  size_t k = 0;
  while (count < 3) {
    while (k < line.size() && IsBlank(line[k])) ++k;
    if (k == line.size()) break;
    const size_t start = k;
    while (k < line.size() && !IsBlank(line[k])) ++k;
    words[count++] = line.substr(start, k - start);
  }
  return count;
}

}  // namespace

PairLine ParsePairLine(std::string_view line) {
  PairLine result;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  result.text = line;

  std::string_view words[3];
  const int count = SplitWords(line, words);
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

std::string BoundRefusal(std::string_view text) {
  constexpr const char* kRange = " is outside the 32-bit range, -2147483648 to 2147483647";
  switch (SpellingOf(text)) {
    case Spelling::kPositive:
      return Quote(text) + kRange + "; --wide takes bounds up to 18446744073709551615";
    case Spelling::kNegative:
      return Quote(text) + kRange;
    case Spelling::kHex:
      return Quote(text) +
             " is outside the 32-bit range: a hexadecimal bound has at most 8 significant digits";
    case Spelling::kNone:
      break;
  }
  return Quote(text) + " is not a valid integer bound";
}

std::string MalformedLineReason(std::string_view text) {
  std::string_view words[3];
  if (SplitWords(text, words) == 2) {
    int32_t ignored = 0;
    const bool firstFits = TryParseBound(words[0], ignored);
    const bool secondFits = TryParseBound(words[1], ignored);
    const std::string_view outside = firstFits ? words[1] : words[0];
    // Only a line that holds two whole numbers is about range.
    if ((firstFits || SpellingOf(words[0]) != Spelling::kNone) &&
        (secondFits || SpellingOf(words[1]) != Spelling::kNone)) {
      return BoundRefusal(outside);
    }
  }
  return "expected two integer bounds, got " + Quote(text);
}

}  // namespace hailstone::cli
