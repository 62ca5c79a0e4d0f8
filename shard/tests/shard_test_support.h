// What the shard tests share: lines checked against CRC-32 itself, the
// lines of every part of a search, and the unsharded search's output.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hailstone/shard.h"
#include "line_check.h"

namespace hailstone::shard {

// Builds both sides of a comparison: a span searched in numbered parts and rendered as labelled
// lines, and the same span searched whole by calling the wide functions directly. The searches
// that take options get a single thread, and the constants give values at the 64-bit and 128-bit
// edges.
inline constexpr uint64_t kMax = UINT64_MAX;
inline const U128 kTop = ~U128{0};  // 2^128 - 1
inline const U128 k2to64 = U128{1} << 64;

inline wide::WideOptions OneThread() {
  wide::WideOptions options;
  options.threads = 1;
  return options;
}

// Parts run from 0 to count - 1 in order, so a count of 3 yields labels shard-0:1 to shard-2:1,
// and 0 yields an empty vector.
inline std::vector<SourceLine> ShardLines(Kind kind, Span whole, uint64_t count) {
  std::vector<SourceLine> lines;
  for (uint64_t k = 0; k < count; ++k) {
    lines.push_back({"shard-" + std::to_string(k) + ":1",
                     FormatShard(SearchShard(kind, whole, k, count, OneThread()))});
  }
  return lines;
}

inline std::string Unsharded(Kind kind, Span whole) {
  // The casts keep only the low 64 bits, so 2^64 would become 0; kVerify alone uses the full-width
  // ends.
  const uint64_t first = static_cast<uint64_t>(whole.first);
  const uint64_t last = static_cast<uint64_t>(whole.last);
  switch (kind) {
    case Kind::kWide:
      return FormatWideLine(whole, wide::WideSearch(first, last, OneThread())) + '\n';
    case Kind::kRecords:
      return FormatRecords(wide::Records(first, last, OneThread()));
    case Kind::kGlide:
      return FormatGlideRecords(wide::GlideRecords(first, last));
    case Kind::kPath:
      return FormatPathRecords(wide::PathRecords(first, last));
    case Kind::kVerify: {
      const wide::BigInt low = ToBig(whole.first), high = ToBig(whole.last);
      const wide::VerifyResult v = wide::Verify(low, high);
      return FormatVerifyLine(low, high, v.followed, v.highest);
    }
  }
  // Reached only when kind matches no case.
  return {};
}

inline ShardResult LimitedPart(Span whole, uint64_t part, uint64_t count, uint64_t stepLimit) {
  return SearchShard(Kind::kVerify, whole, part, count, OneThread(), stepLimit);
}

}  // namespace hailstone::shard
