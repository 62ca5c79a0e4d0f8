// What the wide and records searches print, split or not: the merge of
// every part gives the very text of the unsharded search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hailstone/field.h"
#include "hailstone/wide.h"

namespace hailstone::shard {

struct Span;

// "Between <first> and <last> the max cycle length is <largest> for N=<at>",
// without a line break: the 32-bit search's line (FormatResultLine), with
// unsigned 64-bit numbers.
std::string FormatWideLine(Span whole, const wide::WideResult& best);

// "<n> <length>" for each record, one per line, each with a line break.
std::string FormatRecords(const std::vector<wide::Record>& records);

// "<n> <glide>" and "<n> <peak>" for each record, one per line, each with
// a line break.
std::string FormatGlideRecords(const std::vector<wide::GlideRecord>& records);
std::string FormatPathRecords(const std::vector<wide::PathRecord>& records);

// "Every N from <low> to <high> falls below itself: <followed> followed,
// highest value <highest>", with a line break: what a check prints.
std::string FormatVerifyLine(const wide::BigInt& low, const wide::BigInt& high,
                             const wide::BigInt& followed, const wide::BigInt& highest);

// What a check says, instead of that line, of each N not below itself after
// stepLimit steps: "<n> has not fallen below itself after <stepLimit> steps:
// a candidate for a person to look at", without a line break.
std::string UndecidedMessage(const wide::BigInt& n, uint64_t stepLimit);

// And of those past the named ones: "<unnamed> more N have not fallen below
// themselves after <stepLimit> steps, past the <named> named" (the caller
// says where they are named), without a line break.
std::string UnnamedMessage(const wide::BigInt& unnamed, uint64_t stepLimit, size_t named);

// The line a check ends with where it named the lowest named N above, one
// line each: UnnamedMessage then " above: check smaller ranges to name them".
std::string UnnamedAboveMessage(const wide::BigInt& unnamed, uint64_t stepLimit, size_t named);

}  // namespace hailstone::shard
