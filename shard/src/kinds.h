// What differs between kinds of search: everything the line format, the
// shape checks and the merge do not share. A new kind is one KindRules
// row in kinds.cpp; a new list of records is a traits struct in
// list_codec.h and a ListRow there.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cursor.h"
#include "hailstone/shard.h"

namespace hailstone::shard {

struct KindRules {
  Kind kind;
  std::string_view name;  // the line's third word
  // Fills r's answer for r.piece, given r.whole.
  void (*search)(ShardResult& r, const wide::WideOptions& options, uint64_t stepLimit);
  // The answer as the line ends, after the piece: " largest 504 at 704623".
  void (*write)(const ShardResult& r, std::string& body);
  // Reads what write wrote; anything else is false.
  bool (*read)(Cursor& cursor, ShardResult& r);
  // Whether the answer is one the search of r.piece gives (in its piece,
  // ordered, none where none can be); error otherwise.
  bool (*checkShape)(const ShardResult& r, std::string& error);
  // Whether what the answer claims is true, computed again where that is
  // cheap; error otherwise.
  bool (*checkClaims)(const ShardResult& r, std::string& error);
  // How two answers for one part differ, for a message: "A against B".
  std::string (*difference)(const ShardResult& a, const ShardResult& b);
  // The unsharded output from every part's result, in part order.
  std::string (*join)(Span whole, const std::vector<const ShardResult*>& parts);
  // Whether the parts' N may pass 2^64 - 1 (a check's) or not.
  bool wideN;
  // Null where a part's answer has one true form. Where it has more (a
  // records list of the first release holds the records of its part alone),
  // copies are alike when they join the same after the parts before them,
  // and this folds one more part into below, the answer of every part so
  // far as one part's (kept to N under nextFirst), so that each comparison
  // costs a part's join, not all the parts'.
  void (*fold)(Span whole, ShardResult& below, const ShardResult& part, U128 nextFirst);
  // What the parts leave for a person, one message a line (the unsharded
  // run's messages), or nothing: then join answers.
  std::string (*undecided)(const std::vector<const ShardResult*>& parts);
};

// Null for a name no kind has.
const KindRules* RulesFor(std::string_view name);
const KindRules& RulesFor(Kind kind);

std::string SpanText(Span span);
// Exact, for comparing with a multiprecision value.
inline wide::BigInt Big(const U128& n) { return ToBig(n); }
// For the kinds whose N fit 64 bits (HighestN).
inline uint64_t Low64(const U128& n) { return static_cast<uint64_t>(n); }
// "wide 1..1000 in 4 parts": the search r is a part of.
std::string Describe(const ShardResult& r);

}  // namespace hailstone::shard
