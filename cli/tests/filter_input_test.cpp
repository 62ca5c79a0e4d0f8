/*
 * Tests the input side of the filter: cutting a byte stream into lines of bounded length,
 * classifying a line as blank, pair or malformed, and quoting text for messages. The reader tests
 * feed LineReader from a callback that plays the part of a file, so they control how many bytes
 * arrive at a time. The parser and quoting tests are tables of expected results, and the parser is
 * also compared with TryParseBound on random words.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "hailstone/bound.h"
#include "line_reader.h"
#include "pair_line.h"
#include "quote.h"

namespace hailstone::cli {
namespace {

using std::literals::string_literals::operator""s;

struct Read {
  std::string text;
  bool tooLong;
  friend bool operator==(const Read&, const Read&) = default;
};

// Everything the reader gives for input handed over `piece` bytes at a time.
std::vector<Read> ReadAll(const std::string& input, size_t limit, size_t piece, size_t buffer) {
  size_t offset = 0;
  LineReader reader(
      [&](char* out, size_t room) {
        // offset never passes input.size(), so the subtraction cannot wrap. Once everything is
        // served n is 0, the callback's only sign that the input has ended.
        const size_t n = std::min({piece, room, input.size() - offset});
        std::memcpy(out, input.data() + offset, n);
        offset += n;
        return n;
      },
      limit, buffer);
  std::vector<Read> lines;
  std::string line;
  bool tooLong = false;
  while (reader.Next(line, tooLong)) lines.push_back({line, tooLong});
  return lines;
}

struct ReaderCase {
  std::string input;
  std::vector<Read> lines;  // with a limit of 4 bytes
};

TEST(LineReader, GivesEveryLineAndCutsOverlongOnesWhateverThePieces) {
  // With the limit of 4, "abcd" fits exactly, while "abcde" comes back as "abcd" with tooLong set
  // and its remainder is dropped up to the newline. A last line needs no newline, and a final
  // newline adds no empty line. NUL and '\r' are kept as data.
  const ReaderCase cases[] = {
      {"", {}},
      {"\n", {{"", false}}},
      {"\n\n", {{"", false}, {"", false}}},
      {"ab", {{"ab", false}}},
      {"ab\ncd\n", {{"ab", false}, {"cd", false}}},
      {"abcd\nabcde\nx", {{"abcd", false}, {"abcd", true}, {"x", false}}},
      {"abcdefghijklmnop\n\n", {{"abcd", true}, {"", false}}},
      {"a\0b\r\n"s, {{"a\0b\r"s, false}}},
  };
  for (const ReaderCase& c : cases) {
    for (size_t piece : {1, 2, 3, 5, 64}) {
      // Buffers of 1 and 3 bytes are smaller than the limit, so a line has to be joined across
      // refills.
      for (size_t buffer : {1, 3, 4096}) {
        EXPECT_EQ(ReadAll(c.input, 4, piece, buffer), c.lines)
            << "input of " << c.input.size() << " bytes, pieces of " << piece << ", buffer "
            << buffer;
      }
    }
  }
}

TEST(LineReader, GivesAnOverlongLineAsSoonAsItPassesTheLimit) {
  // A line that never ends, such as the null device's.
  size_t served = 0;
  LineReader reader(
      [&served](char* out, size_t room) {
        std::memset(out, 'h', room);
        served += room;
        return room;
      },
      1000, 64);
  std::string line;
  bool tooLong = false;
  ASSERT_TRUE(reader.Next(line, tooLong));
  EXPECT_TRUE(tooLong);
  EXPECT_EQ(line, std::string(1000, 'h'));
  // The reader may take at most one 64-byte buffer beyond the limit; waiting for a newline here
  // would never return.
  EXPECT_LE(served, 1000u + 64u);
}

struct PairCase {
  std::string line;
  LineKind kind;
  int32_t i = 0;
  int32_t j = 0;
};

TEST(ParsePairLine, ClassifiesLines) {
  // "$FFFFFFFF" is taken as a 32-bit pattern, hence -1, while "$100000000" needs 33 bits and is
  // refused. '/' and ':' are the ASCII neighbours of '0' and '9', which catch a digit check that
  // is off by one.
  const PairCase cases[] = {
      {"", LineKind::kBlank},
      {" \t \r", LineKind::kBlank},
      {"1 10", LineKind::kPair, 1, 10},
      {"\t-5\t\t5  \r", LineKind::kPair, -5, 5},
      {"$FFFFFFFF 0x10", LineKind::kPair, -1, 16},
      {"2147483647 -2147483648", LineKind::kPair, 2147483647, INT32_MIN},
      {"1", LineKind::kMalformed},
      {"1 2 3", LineKind::kMalformed},
      {"1 2 x", LineKind::kMalformed},
      {"1,2", LineKind::kMalformed},
      {"1 2\r\r", LineKind::kMalformed},
      {"1\v2", LineKind::kMalformed},
      {"1 2\0"s, LineKind::kMalformed},
      {"2147483648 1", LineKind::kMalformed},
      {"1 $100000000", LineKind::kMalformed},
      // Words of up to nine characters are read apart from the rest.
      {"000000007 999999999", LineKind::kPair, 7, 999999999},
      {"1234567890 0000000001", LineKind::kPair, 1234567890, 1},
      {"/1 1", LineKind::kMalformed},
      {"1: 1", LineKind::kMalformed},
  };
  for (const PairCase& c : cases) {
    const PairLine got = ParsePairLine(c.line);
    EXPECT_EQ(got.kind, c.kind) << Quote(c.line);
    if (c.kind == LineKind::kPair) {
      EXPECT_EQ(got.i, c.i) << Quote(c.line);
      EXPECT_EQ(got.j, c.j) << Quote(c.line);
    }
  }
  // Every short word reads as TryParseBound reads it.
  std::mt19937 random(28);
  // No blank is included, so word + " 1" is always exactly two words.
  const std::string alphabet = "0123456789+-xX$/:aF";
  for (int k = 0; k < 20000; ++k) {
    // Lengths run from 1 to 10, to both sides of the nine-character mark.
    std::string word(1 + random() % 10, ' ');
    for (char& c : word) c = alphabet[random() % alphabet.size()];
    int32_t value = 0;
    const bool valid = TryParseBound(word, value);
    const PairLine got = ParsePairLine(word + " 1");
    ASSERT_EQ(got.kind, valid ? LineKind::kPair : LineKind::kMalformed) << word;
    if (valid) {
      ASSERT_EQ(got.i, value) << word;
    }
  }
  // Only one trailing '\r' is taken off; a second stays in the text and makes the line malformed.
  EXPECT_EQ(ParsePairLine("1 2\r").text, "1 2");
  EXPECT_EQ(ParsePairLine("1 2\r\r").text, "1 2\r");
}

TEST(Quote, EscapesWhatATerminalShouldNotSeeAndCutsLongTexts) {
  EXPECT_EQ(Quote(""), "''");
  EXPECT_EQ(Quote("abc 5"), "'abc 5'");
  // The quote mark and backslash are escaped too, so neither can be mistaken for the closing quote
  // or an escape.
  EXPECT_EQ(Quote("it's \\"), "'it\\x27s \\x5c'");
  EXPECT_EQ(Quote("\0\t\x1b\x7f\xff"s), "'\\x00\\x09\\x1b\\x7f\\xff'");
  EXPECT_EQ(Quote(std::string(60, 'a')), "'" + std::string(60, 'a') + "'");
  EXPECT_EQ(Quote(std::string(61, 'a')), "'" + std::string(60, 'a') + "...'");
  // A file name is never cut, and still escaped.
  const std::string name = "/tmp/" + std::string(200, 'a') + "/part\n\x1b[2J-\xc3\xa9";
  EXPECT_EQ(QuoteName(name), "'/tmp/" + std::string(200, 'a') + "/part\\x0a\\x1b[2J-\\xc3\\xa9'");
}

}  // namespace
}  // namespace hailstone::cli
