#include <map>

#include "hailstone/shard.h"
#include "kinds.h"

namespace hailstone::shard {
namespace {

// One line's result and where the line was.
struct Copy {
  ShardResult result;
  const SourceLine* source = nullptr;
};

// Parts first to last, all missing.
struct Gap {
  uint64_t first = 0;
  uint64_t last = 0;
};

// The runs of part numbers below count that have no copy: "3, 7-9".
std::vector<Gap> Gaps(const std::map<uint64_t, std::vector<Copy>>& parts, uint64_t count) {
  std::vector<Gap> gaps;
  uint64_t next = 0;  // the lowest part not yet accounted for
  for (const auto& entry : parts) {
    if (entry.first > next) gaps.push_back({next, entry.first - 1});
    next = entry.first + 1;
  }
  if (next < count) gaps.push_back({next, count - 1});
  return gaps;
}

std::string MissingMessage(const ShardResult& reference, const std::vector<Gap>& gaps) {
  const std::string search = Describe(reference);
  if (gaps.size() == 1 && gaps[0].first == gaps[0].last) {
    const uint64_t part = gaps[0].first;
    return "part " + std::to_string(part) + '/' + std::to_string(reference.count) + " (" +
           SpanText(PartOf(reference.whole, part, reference.count)) + ") of " + search +
           " is missing";
  }
  std::string list;
  for (const Gap& gap : gaps) {
    if (!list.empty()) list += ", ";
    list += std::to_string(gap.first);
    if (gap.last > gap.first) list += '-' + std::to_string(gap.last);
  }
  return "parts " + list + " of " + search + " are missing";
}

// Whether two copies of a part say the same. Where a kind writes one answer
// in more than one way, that is whether they join the same after the parts
// before them (null while one of those is missing: not yet known, and the
// merge fails for the missing part anyway).
bool Alike(const KindRules& rules, Span whole, const std::vector<const ShardResult*>* before,
           const ShardResult& a, const ShardResult& b) {
  if (a == b) return true;
  if (!rules.severalForms) return false;
  if (before == nullptr) return true;
  std::vector<const ShardResult*> withA = *before, withB = *before;
  withA.push_back(&a);
  withB.push_back(&b);
  return rules.join(whole, withA) == rules.join(whole, withB);
}

}  // namespace

MergeOutcome Merge(const std::vector<SourceLine>& lines) {
  MergeOutcome outcome;
  std::map<uint64_t, std::vector<Copy>> parts;  // by part number, copies in input order
  // The first line's search, which every other line must be part of.
  const SourceLine* first = nullptr;
  ShardResult reference;
  for (const SourceLine& line : lines) {
    if (line.text.find_first_not_of(" \t\r") == std::string::npos) continue;
    Copy copy{{}, &line};
    ShardResult& r = copy.result;
    std::string error;
    if (!ParseShard(line.text, r, error)) {
      outcome.error = line.where + ": " + error;
      return outcome;
    }
    if (first == nullptr) {
      first = &line;
      reference = r;
    } else if (r.kind != reference.kind || r.whole != reference.whole ||
               r.count != reference.count || r.stepLimit != reference.stepLimit ||
               r.sieveBits != reference.sieveBits) {
      outcome.error = line.where + ": part of another search (" + Describe(r) + ", not " +
                      Describe(reference) + " as at " + first->where + ")";
      return outcome;
    }
    std::vector<Copy>& copies = parts[r.part];
    // A copy that agrees with the first has nothing new to recompute.
    if ((copies.empty() || copies.front().result != r) && !RulesFor(r.kind).checkClaims(r, error)) {
      outcome.error = line.where + ": " + error;
      return outcome;
    }
    copies.push_back(std::move(copy));
  }
  if (first == nullptr) {
    outcome.error = "no shard lines in the input";
    return outcome;
  }

  // Every disagreement, then what is missing: all a rerun needs to know.
  const KindRules& rules = RulesFor(reference.kind);
  const auto report = [&outcome](const std::string& problem) {
    if (!outcome.error.empty()) outcome.error += '\n';
    outcome.error += problem;
  };
  std::vector<const ShardResult*> before;  // the first copy of each part below this one
  bool noneMissing = true;
  for (const auto& [part, copies] : parts) {
    noneMissing = noneMissing && part == before.size();
    const Copy& one = copies.front();
    for (const Copy& copy : copies) {
      if (Alike(rules, reference.whole, noneMissing ? &before : nullptr, one.result, copy.result)) {
        continue;
      }
      report(one.source->where + " and " + copy.source->where + " disagree on part " +
             std::to_string(part) + '/' + std::to_string(reference.count) + " (" +
             SpanText(one.result.piece) + "): " + rules.difference(one.result, copy.result));
    }
    before.push_back(&one.result);
  }
  if (const std::vector<Gap> gaps = Gaps(parts, reference.count); !gaps.empty()) {
    report(MissingMessage(reference, gaps));
  }
  if (!outcome.error.empty()) return outcome;

  std::vector<const ShardResult*> ordered;
  ordered.reserve(parts.size());
  for (const auto& entry : parts) ordered.push_back(&entry.second.front().result);
  // Never an answer while any N is left for a person.
  outcome.error = rules.undecided(ordered);
  if (!outcome.error.empty()) {
    outcome.undecided = true;
    return outcome;
  }
  outcome.output = rules.join(reference.whole, ordered);
  outcome.ok = true;
  return outcome;
}

}  // namespace hailstone::shard
