/*
 * Puts search results and messages into their final wording. Numbers past 64 bits go through
 * Decimal, the others through std::to_string or snprintf. The record formatters write one line per
 * record, so an empty list gives empty text. Those and FormatVerifyLine end their lines with '\n',
 * while FormatWideLine and the messages about undecided N leave that to the caller.
 */
#include "hailstone/shard_output.h"

#include <cinttypes>
#include <cstdio>

#include "hailstone/shard.h"

namespace hailstone::shard {

std::string FormatWideLine(Span whole, const wide::WideResult& best) {
  // Longest case: three 20-digit numbers, one of 10 and 44 characters of text.
  char line[160];
  // The casts keep the low 64 bits only, so whole has to end below 2^64 for the bounds to print as
  // they are.
  const int length = std::snprintf(
      line, sizeof line,
      "Between %" PRIu64 " and %" PRIu64 " the max cycle length is %" PRIu32 " for N=%" PRIu64,
      static_cast<uint64_t>(whole.first), static_cast<uint64_t>(whole.last), best.largest, best.at);
  return std::string(line, static_cast<size_t>(length));
}

std::string FormatRecords(const std::vector<wide::Record>& records) {
  std::string text;
  for (const wide::Record& record : records) {
    text += std::to_string(record.n) + ' ' + std::to_string(record.length) + '\n';
  }
  return text;
}

std::string FormatGlideRecords(const std::vector<wide::GlideRecord>& records) {
  std::string text;
  for (const wide::GlideRecord& record : records) {
    text += std::to_string(record.n);
    text += ' ';
    text += std::to_string(record.glide);
    text += '\n';
  }
  return text;
}

namespace {

// Boost's own conversion, inlined here, sets off a false -Wrestrict in
// GCC 12: the digits in pieces of 18 instead.
std::string Decimal(wide::BigInt v) {
  constexpr uint64_t kPiece = 1000000000000000000u;
  std::vector<uint64_t> pieces;
  // Runs at least once, so 0 yields one piece and prints as "0". Pieces are collected lowest
  // first.
  do {
    pieces.push_back(static_cast<uint64_t>(v % kPiece));
    v /= kPiece;
  } while (v != 0);
  // The highest piece goes first and unpadded, so the number has no leading zeros.
  std::string text = std::to_string(pieces.back());
  for (size_t k = pieces.size() - 1; k-- > 0;) {
    const std::string digits = std::to_string(pieces[k]);
    // Lower pieces need their zeros back: 10^18 + 5 splits into 5 and 1, and without the 17 zeros
    // it would print as "15".
    text.append(18 - digits.size(), '0');
    text += digits;
  }
  return text;
}

}  // namespace

std::string Text(const U128& n) { return Decimal(ToBig(n)); }

std::string FormatPathRecords(const std::vector<wide::PathRecord>& records) {
  std::string text;
  for (const wide::PathRecord& record : records) {
    text += std::to_string(record.n) + ' ' + Decimal(record.peak) + '\n';
  }
  return text;
}

std::string FormatVerifyLine(const wide::BigInt& low, const wide::BigInt& high,
                             const wide::BigInt& followed, const wide::BigInt& highest) {
  return "Every N from " + Decimal(low) + " to " + Decimal(high) +
         " falls below itself: " + Decimal(followed) + " followed, highest value " +
         Decimal(highest) + '\n';
}

std::string UndecidedMessage(const wide::BigInt& n, uint64_t stepLimit) {
  return Decimal(n) + " has not fallen below itself after " + std::to_string(stepLimit) +
         " steps: a candidate for a person to look at";
}

// Here unnamed counts only the N beyond those listed, not all undecided ones: with 50 undecided
// and 8 named it is 42.
std::string UnnamedMessage(const wide::BigInt& unnamed, uint64_t stepLimit, size_t named) {
  return Decimal(unnamed) +
         (unnamed == 1 ? " more N has not fallen below itself"
                       : " more N have not fallen below themselves") +
         " after " + std::to_string(stepLimit) + " steps, past the " + std::to_string(named) +
         " named";
}

std::string UnnamedAboveMessage(const wide::BigInt& unnamed, uint64_t stepLimit, size_t named) {
  return UnnamedMessage(unnamed, stepLimit, named) + " above: check smaller ranges to name them";
}

}  // namespace hailstone::shard
