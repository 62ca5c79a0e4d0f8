// Fuzz target for the judge filter's input: the line reader, fed in odd
// pieces through a small buffer and with a small line limit, must give back
// exactly the lines of the input, and each line must be classified as a
// plain reading of the format says.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "hailstone/bound.h"
#include "line_reader.h"
#include "pair_line.h"
#include "quote.h"

namespace {

using hailstone::cli::LineKind;

void Fail(const char* what) {
  std::fprintf(stderr, "filter input: %s\n", what);
  std::abort();
}

struct ExpectedLine {
  std::string text;
  bool tooLong;
};

// The input cut at every '\n'; a last piece without one is a line too.
std::vector<ExpectedLine> SplitLines(std::string_view input, size_t limit) {
  std::vector<ExpectedLine> lines;
  std::string current;
  bool pending = false;
  for (char c : input) {
    if (c == '\n') {
      lines.push_back({current, false});
      current.clear();
      pending = false;
    } else {
      current += c;
      pending = true;
    }
  }
  if (pending) lines.push_back({current, false});
  for (ExpectedLine& line : lines) {
    if (line.text.size() > limit) {
      line.text.resize(limit);
      line.tooLong = true;
    }
  }
  return lines;
}

void CheckPairLine(const std::string& line) {
  std::string text = line;
  if (!text.empty() && text.back() == '\r') text.pop_back();
  std::vector<std::string> words;
  std::string word;
  for (char c : text + ' ') {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }

  const hailstone::cli::PairLine got = hailstone::cli::ParsePairLine(line);
  if (got.text != text) Fail("the line's text is not the line less its carriage return");
  int32_t i = 0;
  int32_t j = 0;
  const bool pair = words.size() == 2 && hailstone::TryParseBound(words[0], i) &&
                    hailstone::TryParseBound(words[1], j);
  const LineKind kind = words.empty() ? LineKind::kBlank
                        : pair        ? LineKind::kPair
                                      : LineKind::kMalformed;
  if (got.kind != kind) Fail("wrong kind of line");
  if (pair && (got.i != i || got.j != j)) Fail("wrong bounds");

  const std::string quoted = hailstone::cli::Quote(text);
  if (quoted.size() < 2 || quoted.front() != '\'' || quoted.back() != '\'' ||
      quoted.size() > 2 + 60 * 4 + 3) {
    Fail("quote is not a short quoted text");
  }
  for (unsigned char c : quoted) {
    if (c < 0x20 || c >= 0x7f) Fail("quote lets an unprintable byte through");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first two bytes set the line limit, the buffer size and the piece
  // sizes the source hands out; the rest is the input.
  const size_t limit = 1 + data[0] % 64;
  const size_t bufferBytes = 1 + data[1] % 16;
  uint32_t pieces = data[1] * 2654435761u + 1;
  const std::string_view input(reinterpret_cast<const char*>(data + 2), size - 2);

  size_t offset = 0;
  hailstone::cli::LineReader reader(
      [&](char* buffer, size_t room) {
        pieces = pieces * 1103515245u + 12345u;
        size_t n = 1 + (pieces >> 16) % 23;
        n = std::min({n, room, input.size() - offset});
        std::memcpy(buffer, input.data() + offset, n);
        offset += n;
        return n;
      },
      limit, bufferBytes);

  const std::vector<ExpectedLine> expected = SplitLines(input, limit);
  std::string line;
  bool tooLong = false;
  size_t count = 0;
  while (reader.Next(line, tooLong)) {
    if (count >= expected.size()) Fail("more lines than the input holds");
    if (line != expected[count].text) Fail("a line differs from the input");
    if (tooLong != expected[count].tooLong) Fail("wrong overlong mark");
    if (line.size() > limit) Fail("kept more than the limit");
    if (!tooLong) CheckPairLine(line);
    ++count;
  }
  if (count != expected.size()) Fail("lost lines");
  if (reader.Next(line, tooLong)) Fail("a line after the end");
  return 0;
}
