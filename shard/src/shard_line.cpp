/*
 * Turns the answer for one part of a range into one line of text, and reads such a line back.
 * Writing joins the common fields, the kind's own fields and a check over both. Reading goes the
 * other way: check, fields, layout of the parts, then a rewrite that must give the same text.
 * CheckShardLine goes further and compares the line with the part asked for and tests its claims.
 * What differs between kinds is reached through RulesFor. Bad lines come back as false with a
 * message, while bad arguments to PartOf and SearchShard throw.
 */
#include <boost/crc.hpp>
#include <boost/multiprecision/cpp_int.hpp>
#include <cinttypes>
#include <cstdio>
#include <stdexcept>

#include "cursor.h"
#include "hailstone/shard.h"
#include "kinds.h"

namespace hailstone::shard {
namespace {

constexpr std::string_view kMagic = "hailstone-shard ";
constexpr std::string_view kVersion = "1";
constexpr std::string_view kCheck = " check ";
constexpr size_t kCheckDigits = 8;

// CRC-32 as in zip and PNG: catches every burst error up to 32 bits, which
// a simple sum would not.
std::string Check(std::string_view body) {
  boost::crc_32_type crc;
  crc.process_bytes(body.data(), body.size());
  char hex[kCheckDigits + 1];
  // Zero-padded to a fixed width, as ParseShard finds the check by counting back from the line's
  // end: 0x1a2b becomes "00001a2b". The comparison there is on text, so upper-case digits do not
  // match.
  std::snprintf(hex, sizeof hex, "%08" PRIx32, static_cast<uint32_t>(crc.checksum()));
  return hex;
}

// Returns false in every case, so that a caller can set the message and leave in one return
// statement.
bool Fail(std::string& error, std::string message) {
  error = std::move(message);
  return false;
}

std::string PartText(uint64_t part, uint64_t count) {
  return std::to_string(part) + '/' + std::to_string(count);
}

// "verify 1..1000 part 1/3 with a step limit of 100", of what is given:
// no limit where stepLimit is 0.
std::string PartDescription(std::optional<Kind> kind, std::optional<Span> whole, uint64_t part,
                            uint64_t count, uint64_t stepLimit) {
  std::string text;
  if (kind.has_value()) text += std::string(RulesFor(*kind).name) + ' ';
  if (whole.has_value()) text += SpanText(*whole) + ' ';
  text += "part " + PartText(part, count);
  if (stepLimit == wide::kDefaultStepLimit) {
    text += " with the default step limit";
  } else if (stepLimit != 0) {
    text += " with a step limit of " + std::to_string(stepLimit);
  }
  return text;
}

// The text the check is taken over, such as "hailstone-shard 1 verify 1..1000 part 1/2 501..1000"
// followed by what the kind's write appends. ParseShard calls it too, so a change of spacing or
// order here also changes which lines are accepted.
std::string Body(const ShardResult& r) {
  const KindRules& rules = RulesFor(r.kind);
  std::string body = std::string(kMagic) + std::string(kVersion) + ' ' + std::string(rules.name) +
                     ' ' + SpanText(r.whole) + " part " + PartText(r.part, r.count) + ' ' +
                     SpanText(r.piece);
  rules.write(r, body);
  return body;
}

// Whether the parts are laid out as PartOf lays them, and the answer is one
// the search of its part gives.
bool CheckShape(const ShardResult& r, std::string& error) {
  if (r.whole.first < 1 || r.whole.first > r.whole.last) {
    return Fail(error, "range " + SpanText(r.whole) + " is not 1 <= LOW <= HIGH");
  }
  // Also refuses a count of 0, since no part is below it. The count - 1 further down therefore
  // cannot wrap.
  if (r.part >= r.count) {
    return Fail(error, "part " + PartText(r.part, r.count) + " is not K/M with K < M");
  }
  if (r.whole.last > HighestN(r.kind)) {
    return Fail(error, "range " + SpanText(r.whole) + " is past " + Text(HighestN(r.kind)) +
                           ", where a " + std::string(RulesFor(r.kind).name) + " search ends");
  }
  // Compares one less on both sides because the size itself can be 2^128, one more than U128
  // holds.
  if (r.count - 1 > SizeMinusOne(r.whole)) {
    return Fail(error, "more parts than N in " + SpanText(r.whole));
  }
  // PartOf throws on a bad range, part or count. The tests above have to come first, so that a bad
  // line ends in an error message and not in an exception.
  const Span expected = PartOf(r.whole, r.part, r.count);
  if (r.piece != expected) {
    return Fail(error, "part " + PartText(r.part, r.count) + " of " + SpanText(r.whole) + " is " +
                           SpanText(expected) + ", not " + SpanText(r.piece));
  }
  return RulesFor(r.kind).checkShape(r, error);
}

}  // namespace

std::string SpanText(Span span) { return Text(span.first) + ".." + Text(span.last); }

wide::BigInt ToBig(const U128& n) {
  wide::BigInt big = static_cast<uint64_t>(n >> 64);
  big <<= 64;
  big += static_cast<uint64_t>(n);
  return big;
}

// Takes the low 128 bits in two halves of 64. The masks drop whatever lies above, so n has to be
// below 2^128 to come through unchanged.
U128 ToU128(const wide::BigInt& n) {
  const wide::BigInt mask = (wide::BigInt(1) << 64) - 1;
  return U128{static_cast<uint64_t>((n >> 64) & mask)} << 64 |
         U128{static_cast<uint64_t>(n & mask)};
}

U128 HighestN(Kind kind) { return RulesFor(kind).wideN ? ~U128{0} : U128{UINT64_MAX}; }

// Names the search and not the part: neither r.part nor r.piece is in the text, so parts of the
// same search are described alike.
std::string Describe(const ShardResult& r) {
  std::string text = std::string(RulesFor(r.kind).name) + ' ' + SpanText(r.whole) + " in " +
                     std::to_string(r.count) + " parts";
  if (r.kind == Kind::kVerify && r.stepLimit != wide::kDefaultStepLimit) {
    text += " with a step limit of " + std::to_string(r.stepLimit);
  }
  if (r.kind == Kind::kVerify && r.sieveBits != 0) {
    text += " counted with a 2^" + std::to_string(r.sieveBits) + " sieve";
  }
  return text;
}

Span PartOf(Span whole, uint64_t part, uint64_t count) {
  if (whole.first > whole.last || part >= count || count - 1 > SizeMinusOne(whole)) {
    throw std::invalid_argument("PartOf needs part < count <= size");
  }
  // size may be 2^128, and part * size needs up to 192 bits.
  const wide::BigInt size = Big(SizeMinusOne(whole)) + 1;
  // part * size / count < size for part < count, so it fits 128 bits.
  const auto offset = [&](uint64_t k) { return ToU128(wide::BigInt(k) * size / count); };
  // Neighbours are cut at the same rounded-down offset, which leaves no gap and no overlap. For
  // 1..1000 in 3 parts the offsets are 0, 333 and 666, giving 1..333, 334..666 and 667..1000. With
  // count <= size each part holds at least one N.
  Span piece;
  piece.first = whole.first + offset(part);
  // The last part ends at the range's end; its start + size could be 2^128.
  piece.last = part + 1 == count ? whole.last : whole.first + offset(part + 1) - 1;
  return piece;
}

ShardResult SearchShard(Kind kind, Span whole, uint64_t part, uint64_t count,
                        const wide::WideOptions& options, uint64_t stepLimit) {
  // A range with first above last passes this test and is refused by PartOf below.
  if (whole.first < 1 || whole.last > HighestN(kind)) {
    throw std::invalid_argument("SearchShard needs 1 <= first and last <= HighestN(kind)");
  }
  if (stepLimit < 1) throw std::invalid_argument("SearchShard needs a step limit of 1 or more");
  ShardResult result;
  result.kind = kind;
  result.whole = whole;
  result.part = part;
  result.count = count;
  result.piece = PartOf(whole, part, count);
  // The bounds reach the search only through result, so the fields above have to be set before
  // this call.
  RulesFor(kind).search(result, options, stepLimit);
  return result;
}

std::string FormatShard(const ShardResult& result) {
  const std::string body = Body(result);
  return body + std::string(kCheck) + Check(body);
}

bool ParseShard(std::string_view line, ShardResult& result, std::string& error) {
  // A line from a file with CRLF endings keeps its '\r', which is not under the check.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (!line.starts_with(kMagic)) return Fail(error, "not a shard line");
  const size_t tail = kCheck.size() + kCheckDigits;
  // The length is tested first, as line.size() - tail would wrap for a line shorter than the 15
  // characters of " check " and its digits.
  if (line.size() < tail || line.substr(line.size() - tail, kCheck.size()) != kCheck) {
    return Fail(error, "malformed shard line: no check at its end");
  }
  const std::string_view body = line.substr(0, line.size() - tail);
  // Comes before any field is read, so a damaged line is reported as damaged and not as some odd
  // value the damage produced.
  if (line.substr(line.size() - kCheckDigits) != Check(body)) {
    return Fail(error, "shard line does not match its check: it was altered or cut");
  }

  // hailstone-shard 1 KIND F..T part K/M F..T ANSWER
  Cursor cursor(body);
  if (!cursor.Take(kMagic) || cursor.Word() != kVersion) {
    return Fail(error, "shard line of another format version (this program reads " +
                           std::string(kVersion) + ")");
  }
  // Fields go into a local, so the caller's result stays as it was when any later step fails.
  ShardResult r;
  const KindRules* rules = cursor.Take(" ") ? RulesFor(cursor.Word()) : nullptr;
  if (rules != nullptr) r.kind = rules->kind;
  // The && chain stops at the first field that does not fit, and its order is the order of the
  // line. AtEnd refuses text left over after the kind's own fields.
  const bool ok = rules != nullptr && cursor.Take(" ") && cursor.Range(r.whole) &&
                  cursor.Take(" part ") && cursor.Number(r.part) && cursor.Take("/") &&
                  cursor.Number(r.count) && cursor.Take(" ") && cursor.Range(r.piece) &&
                  rules->read(cursor, r) && cursor.AtEnd();
  if (!ok) return Fail(error, "malformed shard line");
  if (!CheckShape(r, error)) return false;
  // The cursor reads canonical text only, so this holds for any line that
  // got this far; it keeps a kind's reader and writer from drifting apart.
  if (Body(r) != body) return Fail(error, "malformed shard line");
  result = std::move(r);
  return true;
}

bool CheckShardLine(std::string_view line, const WantedPart& wanted, ShardResult& result,
                    std::string& error) {
  ShardResult r;
  if (!ParseShard(line, r, error)) return false;
  // A check's limit is part of what it answers; the other kinds write none.
  const bool limited = r.kind == Kind::kVerify && wanted.stepLimit.has_value() &&
                       (!wanted.kind.has_value() || *wanted.kind == Kind::kVerify);
  const uint64_t wantedLimit = limited ? *wanted.stepLimit : 0;
  // An unset kind or range matches any line, while part and count are always compared.
  if ((wanted.kind.has_value() && r.kind != *wanted.kind) ||
      (wanted.whole.has_value() && r.whole != *wanted.whole) || r.count != wanted.count ||
      r.part != wanted.part || (limited && r.stepLimit != wantedLimit)) {
    const std::optional<Kind> kind = r.kind;
    const std::optional<Span> whole = r.whole;
    return Fail(
        error,
        "the line is " + PartDescription(kind, whole, r.part, r.count, limited ? r.stepLimit : 0) +
            ", not " +
            PartDescription(wanted.kind, wanted.whole, wanted.part, wanted.count, wantedLimit));
  }
  // Left until the line is known to be the one asked for, so a line of another part is refused
  // without testing its claims.
  if (!RulesFor(r.kind).checkClaims(r, error)) return false;
  result = std::move(r);
  return true;
}

bool CheckShardLine(std::string_view line, Kind kind, Span whole, uint64_t part, uint64_t count,
                    std::string& error) {
  ShardResult ignored;
  // With nullopt for the step limit, a check is accepted whatever limit it was made with.
  return CheckShardLine(line, WantedPart{part, count, kind, whole, std::nullopt}, ignored, error);
}

}  // namespace hailstone::shard
