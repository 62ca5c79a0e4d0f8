#include <map>
#include <memory>

#include "hailstone/shard.h"
#include "kinds.h"

namespace hailstone::shard {
namespace {

// One line's result and where the line was.
struct Copy {
  ShardResult result;
  std::string where;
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
// in more than one way, that is whether they join the same after below, the
// parts before them as one (null while one of those is missing: not yet
// known, and the merge fails for the missing part anyway).
bool Alike(const KindRules& rules, Span whole, const ShardResult* below, const ShardResult& a,
           const ShardResult& b) {
  if (a == b) return true;
  if (rules.fold == nullptr) return false;
  if (below == nullptr) return true;
  return rules.join(whole, {below, &a}) == rules.join(whole, {below, &b});
}

}  // namespace

struct Merger::State {
  std::map<uint64_t, std::vector<Copy>> parts;  // by part number, copies in input order
  // The first line's search, which every other line must be part of.
  bool any = false;
  std::string firstWhere;
  ShardResult reference;
  std::string refusal;  // of the first bad line; set, no more lines are taken
};

Merger::Merger() : state_(std::make_unique<State>()) {}
Merger::~Merger() = default;

bool Merger::Add(const SourceLine& line) {
  State& s = *state_;
  if (!s.refusal.empty()) return false;
  if (line.text.find_first_not_of(" \t\r") == std::string::npos) return true;
  Copy copy{{}, line.where};
  ShardResult& r = copy.result;
  std::string error;
  if (!ParseShard(line.text, r, error)) {
    s.refusal = line.where + ": " + error;
    return false;
  }
  if (!s.any) {
    s.any = true;
    s.firstWhere = line.where;
    s.reference = r;
  } else if (r.kind != s.reference.kind || r.whole != s.reference.whole ||
             r.count != s.reference.count || r.stepLimit != s.reference.stepLimit ||
             r.sieveBits != s.reference.sieveBits) {
    s.refusal = line.where + ": part of another search (" + Describe(r) + ", not " +
                Describe(s.reference) + " as at " + s.firstWhere + ")";
    return false;
  }
  std::vector<Copy>& copies = s.parts[r.part];
  // A copy that agrees with the first has nothing new to recompute.
  if ((copies.empty() || copies.front().result != r) && !RulesFor(r.kind).checkClaims(r, error)) {
    s.refusal = line.where + ": " + error;
    return false;
  }
  copies.push_back(std::move(copy));
  return true;
}

MergeOutcome Merger::Finish() const {
  const State& s = *state_;
  MergeOutcome outcome;
  if (!s.refusal.empty()) {
    outcome.error = s.refusal;
    return outcome;
  }
  if (!s.any) {
    outcome.error = "no shard lines in the input";
    return outcome;
  }
  const auto& parts = s.parts;
  const ShardResult& reference = s.reference;

  // Every disagreement, then what is missing: all a rerun needs to know.
  const KindRules& rules = RulesFor(reference.kind);
  const auto report = [&outcome](const std::string& problem) {
    if (!outcome.error.empty()) outcome.error += '\n';
    outcome.error += problem;
  };
  // The parts below this one as one, folded in only while none is missing.
  ShardResult below = reference;
  below.records.clear();
  bool noneMissing = true;
  uint64_t expected = 0;
  for (const auto& [part, copies] : parts) {
    noneMissing = noneMissing && part == expected;
    expected = part + 1;
    const Copy& one = copies.front();
    for (const Copy& copy : copies) {
      if (Alike(rules, reference.whole, noneMissing ? &below : nullptr, one.result, copy.result)) {
        continue;
      }
      report(one.where + " and " + copy.where + " disagree on part " + std::to_string(part) + '/' +
             std::to_string(reference.count) + " (" + SpanText(one.result.piece) +
             "): " + rules.difference(one.result, copy.result));
    }
    if (rules.fold != nullptr && noneMissing && part + 1 < reference.count) {
      rules.fold(reference.whole, below, one.result,
                 PartOf(reference.whole, part + 1, reference.count).first);
    }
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

MergeOutcome Merge(const std::vector<SourceLine>& lines) {
  Merger merger;
  for (const SourceLine& line : lines) {
    if (!merger.Add(line)) break;
  }
  return merger.Finish();
}

}  // namespace hailstone::shard
