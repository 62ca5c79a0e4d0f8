#include "kinds.h"

#include <algorithm>
#include <array>

#include "list_codec.h"

namespace hailstone::shard {
namespace {

// A line can be well formed and still wrong; one N each is cheap to redo.
bool Claim(uint64_t n, uint32_t length, std::string& error) {
  const uint32_t actual = wide::CycleLength64(n);
  if (actual == length) return true;
  return Fail(error, "N=" + std::to_string(n) + " has cycle length " + std::to_string(actual) +
                         ", not " + std::to_string(length));
}

// The lowest N of whole whose double lies past whole's end.
uint64_t FirstCandidate(Span whole) { return Low64(whole.last) / 2 + 1; }

// --- wide: the largest cycle length of the range and its lowest N ---

void SearchWide(ShardResult& r, const wide::WideOptions& options, uint64_t) {
  // N whose double is in the range is never the answer: L(2N) = L(N) + 1
  // (for N = 1 too), and 2N > N loses no tie. Parts below the first
  // candidate need no search at all; the merge checks that claim.
  const uint64_t from = std::max(Low64(r.piece.first), FirstCandidate(r.whole));
  if (from <= r.piece.last) {
    r.best = wide::WideSearch(from, Low64(r.piece.last), options);
  } else if (options.progress) {
    options.progress(1, 1);
  }
}

std::string WideAnswer(const ShardResult& r) {
  if (r.best.largest == 0) return "none";
  return "largest " + std::to_string(r.best.largest) + " at " + std::to_string(r.best.at);
}

void WriteWide(const ShardResult& r, std::string& body) { body += ' ' + WideAnswer(r); }

bool ReadWide(Cursor& cursor, ShardResult& r) {
  if (cursor.Take(" none")) return true;
  return cursor.Take(" largest ") && cursor.Length(r.best.largest) && r.best.largest > 0 &&
         cursor.Take(" at ") && cursor.Number(r.best.at);
}

bool CheckWideShape(const ShardResult& r, std::string& error) {
  if (r.best.largest == 0) {
    if (r.piece.last >= FirstCandidate(r.whole)) {
      return Fail(error, "part " + SpanText(r.piece) + " claims no candidate, but " +
                             Text(r.piece.last) + " has no double in the range");
    }
    return true;
  }
  if (r.best.at < r.piece.first || r.best.at > r.piece.last) {
    return Fail(error, "answer N=" + std::to_string(r.best.at) + " lies outside its part " +
                           SpanText(r.piece));
  }
  // The search never looks there, and a part wholly there says none.
  if (r.best.at < FirstCandidate(r.whole)) {
    return Fail(error, "answer N=" + std::to_string(r.best.at) +
                           " is at most HIGH/2 = " + Text(r.whole.last / 2) +
                           ", where its double beats it: a part names only N above that, or none");
  }
  return true;
}

bool CheckWideClaims(const ShardResult& r, std::string& error) {
  return r.best.largest == 0 || Claim(r.best.at, r.best.largest, error);
}

std::string WideDifference(const ShardResult& a, const ShardResult& b) {
  return WideAnswer(a) + " against " + WideAnswer(b);
}

std::string JoinWide(Span whole, const std::vector<const ShardResult*>& parts) {
  // A later part only wins by a longer cycle: ties go to the lowest N, as
  // in the unsharded search.
  wide::WideResult best;
  for (const ShardResult* part : parts) {
    if (part->best.largest > best.largest) best = part->best;
  }
  return FormatWideLine(whole, best) + '\n';
}

// --- records, glide and path: the N of a part whose cycle length, glide
// or peak tops every smaller N's (list_codec.h) ---

void SearchRecords(ShardResult& r, const wide::WideOptions& options, uint64_t) {
  // The N below the part count as smaller N, so their witnesses rule N
  // out here too; the merge tries the doubles of records below the part.
  r.records =
      wide::RecordsOfPart(Low64(r.whole.first), Low64(r.piece.first), Low64(r.piece.last), options);
}

wide::FieldOptions FieldOptionsOf(const wide::WideOptions& options, uint64_t stepLimit) {
  wide::FieldOptions field;
  field.threads = options.threads;
  field.progress = options.progress;
  field.stepLimit = stepLimit;
  return field;
}

void SearchGlide(ShardResult& r, const wide::WideOptions& options, uint64_t stepLimit) {
  r.glides = wide::GlideRecords(Low64(r.piece.first), Low64(r.piece.last),
                                FieldOptionsOf(options, stepLimit));
}

void SearchPath(ShardResult& r, const wide::WideOptions& options, uint64_t stepLimit) {
  // The N below the part count as smaller N: a part's list is short and
  // costs its share of one search.
  r.paths = wide::PathRecordsOfPart(Low64(r.whole.first), Low64(r.piece.first), Low64(r.piece.last),
                                    FieldOptionsOf(options, stepLimit));
}

// --- verify: every N falls below itself; how many were followed, the
// highest value on the way, and the N left for a person ---

void SearchVerify(ShardResult& r, const wide::WideOptions& options, uint64_t stepLimit) {
  wide::FieldOptions field = FieldOptionsOf(options, stepLimit);
  field.candidatesKept = kUndecidedNamed;
  const wide::VerifyResult v = wide::VerifyPart(Big(r.whole.first), Big(r.whole.last),
                                                Big(r.piece.first), Big(r.piece.last), field);
  r.stepLimit = stepLimit;
  r.sieveBits = v.liftBits != 0 ? v.sieveBits : 0;
  r.followed = v.followed;
  r.highest = v.highest;
  r.highestAt = v.highestAt;
  if (r.highestAt == 0) r.highest = 0;
  r.undecided = v.candidates;
  r.undecidedCount = v.candidateCount;
}

std::string VerifyAnswer(const ShardResult& r) {
  std::string text = "followed " + r.followed.str() + " highest ";
  if (r.highestAt == 0) return text + "none";
  return text + r.highest.str() + " at " + r.highestAt.str();
}

std::string UndecidedText(const ShardResult& r) {
  if (r.undecidedCount == 0) return "";
  std::string text = " undecided " + r.undecidedCount.str() + ' ';
  for (size_t k = 0; k < r.undecided.size(); ++k) {
    if (k > 0) text += ',';
    text += r.undecided[k].str();
  }
  return text;
}

void WriteVerify(const ShardResult& r, std::string& body) {
  // Lines of the default limit read as they always did.
  if (r.stepLimit != wide::kDefaultStepLimit) body += " limit " + std::to_string(r.stepLimit);
  if (r.sieveBits != 0) body += " sieve " + std::to_string(r.sieveBits);
  body += ' ' + VerifyAnswer(r) + UndecidedText(r);
}

bool ReadVerify(Cursor& cursor, ShardResult& r) {
  if (cursor.Take(" limit ") && !cursor.Number(r.stepLimit)) return false;
  // Written only where not 0.
  if (cursor.Take(" sieve ") && (!cursor.Number(r.sieveBits) || r.sieveBits == 0)) return false;
  if (!cursor.Take(" followed ") || !cursor.Number(r.followed) || !cursor.Take(" highest ")) {
    return false;
  }
  if (!cursor.Take("none")) {
    if (!cursor.Number(r.highest) || !cursor.Take(" at ") || !cursor.Number(r.highestAt) ||
        r.highestAt == 0) {
      return false;
    }
  }
  if (!cursor.Take(" undecided ")) return true;
  if (!cursor.Number(r.undecidedCount) || r.undecidedCount == 0 || !cursor.Take(" ")) return false;
  do {
    wide::BigInt n;
    if (!cursor.Number(n)) return false;
    r.undecided.push_back(std::move(n));
  } while (cursor.Take(","));
  return true;
}

bool CheckVerifyShape(const ShardResult& r, std::string& error) {
  const std::string piece = SpanText(r.piece);
  if (r.stepLimit < 1) return Fail(error, "part " + piece + " has a step limit of 0");
  // Past its own N a part follows those its undecided witnesses leave open
  // past its end: at most two for each.
  if (r.followed >
      Big(SizeMinusOne(r.piece)) + (r.piece.first == 1 ? 0 : 1) + 2 * r.undecidedCount) {
    return Fail(error, "part " + piece + " claims more N followed than it holds");
  }
  // An undecided N is one that was followed, and did not fall.
  if (r.undecidedCount > r.followed) {
    return Fail(error, "part " + piece + " claims more N undecided than followed");
  }
  // A line names the lowest of the N it counts, as many as it may: a list
  // of another length contradicts its count.
  const wide::BigInt named =
      r.undecidedCount < kUndecidedNamed ? r.undecidedCount : wide::BigInt(kUndecidedNamed);
  if (Big(r.undecided.size()) != named) {
    return Fail(error, "part " + piece + " counts " + r.undecidedCount.str() +
                           " N undecided but names " + std::to_string(r.undecided.size()) +
                           ", not the " + named.str() + " a line names");
  }
  // Past the part's end lie the N that its undecided witnesses leave open.
  for (size_t k = 0; k < r.undecided.size(); ++k) {
    const wide::BigInt& n = r.undecided[k];
    if (n < Big(r.piece.first) || n > Big(r.whole.last) || n < 2 ||
        (k > 0 && n <= r.undecided[k - 1])) {
      return Fail(error, "undecided N are not ascending within the part " + piece);
    }
  }
  if (r.highestAt == 0) {
    // Every part that holds 1, or follows an N that falls, has a highest value.
    if (r.followed != r.undecidedCount || r.piece.first == 1) {
      return Fail(error, "part " + piece + " names no N for its highest value");
    }
    return true;
  }
  if (r.highestAt < Big(r.piece.first) || r.highestAt > Big(r.piece.last)) {
    return Fail(error,
                "N=" + r.highestAt.str() + " of the highest value lies outside its part " + piece);
  }
  // Only 1 has highest value 1: any other N reaches at least itself.
  if ((r.highestAt == 1) != (r.highest == 1)) {
    return Fail(error, "part " + piece + " names N=" + r.highestAt.str() + " for highest value " +
                           r.highest.str() + ", which no check does");
  }
  return true;
}

bool CheckVerifyClaims(const ShardResult& r, std::string& error) {
  // Each N a line names as undecided is followed again, up to the limit: one
  // that falls costs its few steps, only a true candidate the whole limit.
  // Only a second copy shows one left out.
  for (const wide::BigInt& n : r.undecided) {
    if (wide::FallsBelowWithin(n, r.stepLimit)) {
      return Fail(error, "N=" + n.str() + " falls below itself within " +
                             std::to_string(r.stepLimit) + " steps: it is not undecided");
    }
  }
  if (r.highestAt == 0) return true;
  const wide::BigInt actual = wide::HighestBeforeFall(r.highestAt);
  return actual == r.highest ||
         Fail(error, "N=" + r.highestAt.str() + " reaches " + actual.str() +
                         " before it falls below itself, not " + r.highest.str());
}

std::string VerifyDifference(const ShardResult& a, const ShardResult& b) {
  return VerifyAnswer(a) + UndecidedText(a) + " against " + VerifyAnswer(b) + UndecidedText(b);
}

std::string JoinVerify(Span whole, const std::vector<const ShardResult*>& parts) {
  // The parts count witnesses from the whole range's low end and share its
  // sieve, so their counts add up to its count.
  wide::BigInt followed = 0;
  wide::BigInt highest = 1;
  for (const ShardResult* part : parts) {
    followed += part->followed;
    if (part->highestAt != 0 && part->highest > highest) highest = part->highest;
  }
  return FormatVerifyLine(Big(whole.first), Big(whole.last), followed, highest);
}

std::string VerifyUndecided(const std::vector<const ShardResult*>& parts) {
  // What the unsplit check says: its lowest kUndecidedNamed, then the count
  // of the rest. A part may name N past its end (those its undecided
  // witnesses leave open), so the names are sorted; each of the whole
  // range's lowest kUndecidedNamed is among its own part's lowest, so it is
  // named there.
  std::vector<wide::BigInt> names;
  wide::BigInt count = 0;
  for (const ShardResult* part : parts) {
    count += part->undecidedCount;
    names.insert(names.end(), part->undecided.begin(), part->undecided.end());
  }
  std::sort(names.begin(), names.end());
  if (names.size() > kUndecidedNamed) names.resize(kUndecidedNamed);
  std::string messages;
  for (const wide::BigInt& n : names) {
    if (!messages.empty()) messages += '\n';
    messages += UndecidedMessage(n, parts.front()->stepLimit);
  }
  if (count > names.size()) {
    messages +=
        '\n' + UnnamedAboveMessage(count - names.size(), parts.front()->stepLimit, names.size());
  }
  return messages;
}

std::string NothingUndecided(const std::vector<const ShardResult*>&) { return ""; }

// A list kind's row: its name, its search, its codec, and whether a part's
// list can be written in more than one true way.
template <class Traits>
constexpr KindRules ListRow(Kind kind, std::string_view name,
                            void (*search)(ShardResult&, const wide::WideOptions&, uint64_t),
                            bool severalForms) {
  using Codec = ListCodec<Traits>;
  return {kind,
          name,
          search,
          Codec::Write,
          Codec::Read,
          Codec::CheckShape,
          Codec::CheckClaims,
          Codec::Difference,
          Codec::Join,
          false,
          severalForms ? Codec::Fold : nullptr,
          NothingUndecided};
}

constexpr std::array<KindRules, 5> kKinds = {{
    {Kind::kWide, "wide", SearchWide, WriteWide, ReadWide, CheckWideShape, CheckWideClaims,
     WideDifference, JoinWide, false, nullptr, NothingUndecided},
    ListRow<RecordsList>(Kind::kRecords, "records", SearchRecords, true),
    ListRow<GlideList>(Kind::kGlide, "glide", SearchGlide, false),
    ListRow<PathList>(Kind::kPath, "path", SearchPath, false),
    {Kind::kVerify, "verify", SearchVerify, WriteVerify, ReadVerify, CheckVerifyShape,
     CheckVerifyClaims, VerifyDifference, JoinVerify, true, nullptr, VerifyUndecided},
}};

// Rows in the order of Kind, so that a kind is its row's index.
constexpr bool RowsInKindOrder() {
  for (size_t k = 0; k < kKinds.size(); ++k) {
    if (kKinds[k].kind != static_cast<Kind>(k)) return false;
  }
  return true;
}
static_assert(RowsInKindOrder());

}  // namespace

const KindRules* RulesFor(std::string_view name) {
  for (const KindRules& rules : kKinds) {
    if (rules.name == name) return &rules;
  }
  return nullptr;
}

const KindRules& RulesFor(Kind kind) { return kKinds.at(static_cast<size_t>(kind)); }

}  // namespace hailstone::shard
