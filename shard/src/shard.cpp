#include "hailstone/shard.h"

#include <algorithm>
#include <array>
#include <boost/multiprecision/cpp_int.hpp>
#include <map>
#include <stdexcept>

#include "hailstone/bound.h"

namespace hailstone::shard {
namespace {

constexpr std::string_view kMagic = "hailstone-shard";
constexpr std::string_view kVersion = "1";
constexpr std::string_view kCheck = " check ";
constexpr size_t kCheckDigits = 8;

// CRC-32 as in zip and PNG (reflected, polynomial 0xEDB88320): catches every
// burst error up to 32 bits, which a simple sum would not.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t byte = 0; byte < 256; ++byte) {
    uint32_t crc = byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) != 0 ? 0xEDB88320u : 0);
    table[byte] = crc;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

uint32_t Crc32(std::string_view text) {
  uint32_t crc = 0xFFFFFFFFu;
  for (char c : text) crc = (crc >> 8) ^ kCrcTable[(crc ^ static_cast<unsigned char>(c)) & 0xFFu];
  return crc ^ 0xFFFFFFFFu;
}

std::string Hex8(uint32_t value) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string text(kCheckDigits, '0');
  for (size_t k = kCheckDigits; k-- > 0; value >>= 4) text[k] = kDigits[value & 0xFu];
  return text;
}

const char* KindName(Kind kind) { return kind == Kind::kWide ? "wide" : "records"; }

std::string SpanText(Span span) {
  return std::to_string(span.first) + ".." + std::to_string(span.last);
}

// Canonical decimal only (no sign, no leading zero), as FormatShard writes.
bool ParseCount(std::string_view text, uint64_t& value) {
  if (text.size() > 1 && text[0] == '0') return false;
  return TryParseDecimal64(text, value);
}

bool ParseLength(std::string_view text, uint32_t& value) {
  uint64_t wide = 0;
  if (!ParseCount(text, wide) || wide > UINT32_MAX) return false;
  value = static_cast<uint32_t>(wide);
  return true;
}

bool ParsePair(std::string_view text, std::string_view separator, uint64_t& first,
               uint64_t& second) {
  const size_t at = text.find(separator);
  return at != std::string_view::npos && ParseCount(text.substr(0, at), first) &&
         ParseCount(text.substr(at + separator.size()), second);
}

std::vector<std::string_view> SplitOnSpaces(std::string_view text) {
  std::vector<std::string_view> words;
  size_t start = 0;
  for (size_t at = text.find(' '); at != std::string_view::npos; at = text.find(' ', start)) {
    words.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  words.push_back(text.substr(start));
  return words;
}

std::string Body(const ShardResult& result) {
  std::string body = std::string(kMagic) + ' ' + std::string(kVersion) + ' ' +
                     KindName(result.kind) + ' ' + SpanText(result.whole) + " part " +
                     std::to_string(result.part) + '/' + std::to_string(result.count) + ' ' +
                     SpanText(result.piece);
  if (result.kind == Kind::kWide && result.best.largest == 0) {
    body += " none";
  } else if (result.kind == Kind::kWide) {
    body +=
        " largest " + std::to_string(result.best.largest) + " at " + std::to_string(result.best.at);
  } else {
    body += " records ";
    for (size_t k = 0; k < result.records.size(); ++k) {
      if (k > 0) body += ',';
      body += std::to_string(result.records[k].n) + ':' + std::to_string(result.records[k].length);
    }
  }
  return body;
}

bool Fail(std::string& error, std::string message) {
  error = std::move(message);
  return false;
}

// Whether the parts are laid out as PartOf lays them, and the answers lie
// in their own piece and are ordered as a search gives them.
bool CheckShape(const ShardResult& r, std::string& error) {
  if (r.whole.first < 1 || r.whole.first > r.whole.last) {
    return Fail(error, "range " + SpanText(r.whole) + " is not 1 <= LOW <= HIGH");
  }
  if (r.part >= r.count) {
    return Fail(error, "part " + std::to_string(r.part) + '/' + std::to_string(r.count) +
                           " is not K/M with K < M");
  }
  if (r.count - 1 > SizeMinusOne(r.whole)) {
    return Fail(error, "more parts than N in " + SpanText(r.whole));
  }
  const Span expected = PartOf(r.whole, r.part, r.count);
  if (r.piece != expected) {
    return Fail(error, "part " + std::to_string(r.part) + '/' + std::to_string(r.count) + " of " +
                           SpanText(r.whole) + " is " + SpanText(expected) + ", not " +
                           SpanText(r.piece));
  }
  if (r.kind == Kind::kWide && r.best.largest == 0) {
    if (r.piece.last > r.whole.last / 2) {
      return Fail(error, "part " + SpanText(r.piece) + " claims no candidate, but " +
                             std::to_string(r.piece.last) + " has no double in the range");
    }
    return true;
  }
  if (r.kind == Kind::kWide) {
    if (r.best.at < r.piece.first || r.best.at > r.piece.last) {
      return Fail(error, "answer N=" + std::to_string(r.best.at) + " lies outside its part " +
                             SpanText(r.piece));
    }
    return true;
  }
  // The first N of a piece beats every smaller N of it, there being none.
  if (r.records.empty() || r.records.front().n != r.piece.first) {
    return Fail(error,
                "records do not start at the part's first N " + std::to_string(r.piece.first));
  }
  for (size_t k = 0; k < r.records.size(); ++k) {
    const wide::Record& record = r.records[k];
    if (record.n > r.piece.last || record.length < 1 ||
        (k > 0 && (record.n <= r.records[k - 1].n || record.length <= r.records[k - 1].length))) {
      return Fail(error, "records are not ascending within the part " + SpanText(r.piece));
    }
  }
  return true;
}

// The lowest N of whole whose double lies past whole's end.
uint64_t FirstCandidate(Span whole) { return whole.last / 2 + 1; }

std::string Describe(const ShardResult& r) {
  return std::string(KindName(r.kind)) + ' ' + SpanText(r.whole) + " in " +
         std::to_string(r.count) + " parts";
}

}  // namespace

Span PartOf(Span whole, uint64_t part, uint64_t count) {
  if (whole.first > whole.last || part >= count || count - 1 > SizeMinusOne(whole)) {
    throw std::invalid_argument("PartOf needs part < count <= size");
  }
  using U128 = boost::multiprecision::uint128_t;
  const U128 size = U128(SizeMinusOne(whole)) + 1;
  // part * size / count < size <= 2^64 for part < count, so it fits 64 bits.
  const auto offset = [&](uint64_t k) { return static_cast<uint64_t>(U128(k) * size / count); };
  Span piece;
  piece.first = whole.first + offset(part);
  // The last part ends at the range's end; its start + size could be 2^64.
  piece.last = part + 1 == count ? whole.last : whole.first + offset(part + 1) - 1;
  return piece;
}

ShardResult SearchShard(Kind kind, Span whole, uint64_t part, uint64_t count,
                        const wide::WideOptions& options) {
  if (whole.first < 1) throw std::invalid_argument("SearchShard needs 1 <= first");
  ShardResult result;
  result.kind = kind;
  result.whole = whole;
  result.part = part;
  result.count = count;
  result.piece = PartOf(whole, part, count);
  if (kind == Kind::kWide) {
    // N whose double is in the range is never the answer: L(2N) = L(N) + 1
    // (for N = 1 too), and 2N > N loses no tie. Parts below the first
    // candidate need no search at all; the merge checks that claim.
    const uint64_t from = std::max(result.piece.first, FirstCandidate(whole));
    if (from <= result.piece.last) {
      result.best = wide::WideSearch(from, result.piece.last, options);
    } else if (options.progress) {
      options.progress(1, 1);
    }
  } else {
    result.records = wide::Records(result.piece.first, result.piece.last, options);
  }
  return result;
}

std::string FormatShard(const ShardResult& result) {
  const std::string body = Body(result);
  return body + std::string(kCheck) + Hex8(Crc32(body));
}

bool ParseShard(std::string_view line, ShardResult& result, std::string& error) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (!line.starts_with(std::string(kMagic) + ' ')) {
    return Fail(error, "not a shard line");
  }
  const size_t tail = kCheck.size() + kCheckDigits;
  if (line.size() < tail || line.substr(line.size() - tail, kCheck.size()) != kCheck) {
    return Fail(error, "malformed shard line: no check at its end");
  }
  const std::string_view body = line.substr(0, line.size() - tail);
  if (line.substr(line.size() - kCheckDigits) != Hex8(Crc32(body))) {
    return Fail(error, "shard line does not match its check: it was altered or cut");
  }

  const std::vector<std::string_view> words = SplitOnSpaces(body);
  if (words.size() < 2 || words[1] != kVersion) {
    return Fail(error, "shard line of another format version (this program reads " +
                           std::string(kVersion) + ")");
  }
  // wide: ... part K/M F..T largest L at N (or none)   records: ... part K/M F..T records N:L,...
  ShardResult r;
  const bool isWide = (words.size() == 11 || words.size() == 8) && words[2] == "wide";
  bool ok = (isWide || (words.size() == 9 && words[2] == "records")) &&
            ParsePair(words[3], "..", r.whole.first, r.whole.last) && words[4] == "part" &&
            ParsePair(words[5], "/", r.part, r.count) &&
            ParsePair(words[6], "..", r.piece.first, r.piece.last);
  if (ok && isWide && words.size() == 8) {
    r.kind = Kind::kWide;
    ok = words[7] == "none";
  } else if (ok && isWide) {
    r.kind = Kind::kWide;
    ok = words[7] == "largest" && ParseLength(words[8], r.best.largest) && r.best.largest > 0 &&
         words[9] == "at" && ParseCount(words[10], r.best.at);
  } else if (ok) {
    r.kind = Kind::kRecords;
    ok = words[7] == "records";
    for (std::string_view list = words[8]; ok;) {
      const size_t comma = list.find(',');
      const std::string_view item = list.substr(0, comma);
      const size_t colon = item.find(':');
      wide::Record record;
      ok = colon != std::string_view::npos && ParseCount(item.substr(0, colon), record.n) &&
           ParseLength(item.substr(colon + 1), record.length);
      if (ok) r.records.push_back(record);
      if (comma == std::string_view::npos) break;
      list.remove_prefix(comma + 1);
    }
  }
  if (!ok) return Fail(error, "malformed shard line");
  if (!CheckShape(r, error)) return false;
  // Numbers above were read in canonical form only, so this holds for any
  // line that got this far; it keeps the two sides from drifting apart.
  if (Body(r) != body) return Fail(error, "malformed shard line");
  result = std::move(r);
  return true;
}

std::string FormatWideLine(Span whole, const wide::WideResult& best) {
  return "Between " + std::to_string(whole.first) + " and " + std::to_string(whole.last) +
         " the max cycle length is " + std::to_string(best.largest) +
         " for N=" + std::to_string(best.at);
}

std::string FormatRecords(const std::vector<wide::Record>& records) {
  std::string text;
  for (const wide::Record& record : records) {
    text += std::to_string(record.n) + ' ' + std::to_string(record.length) + '\n';
  }
  return text;
}

MergeOutcome Merge(const std::vector<SourceLine>& lines) {
  MergeOutcome outcome;
  const auto fail = [&outcome](std::string message) {
    outcome.error = std::move(message);
    return outcome;
  };
  std::map<uint64_t, std::pair<ShardResult, std::string>> parts;  // by part number
  const ShardResult* reference = nullptr;
  std::string referenceWhere;
  for (const SourceLine& line : lines) {
    if (line.text.find_first_not_of(" \t\r") == std::string::npos) continue;
    ShardResult r;
    std::string error;
    if (!ParseShard(line.text, r, error)) return fail(line.where + ": " + error);
    if (reference != nullptr &&
        (r.kind != reference->kind || r.whole != reference->whole || r.count != reference->count)) {
      return fail(line.where + ": part of another search (" + Describe(r) + ", not " +
                  Describe(*reference) + " as at " + referenceWhere + ")");
    }
    // A line can be well formed and still wrong; one N each is cheap to redo.
    const auto claim = [&](uint64_t n, uint32_t length) {
      const uint32_t actual = wide::CycleLength64(n);
      if (actual == length) return true;
      outcome.error = line.where + ": N=" + std::to_string(n) + " has cycle length " +
                      std::to_string(actual) + ", not " + std::to_string(length);
      return false;
    };
    if (r.kind == Kind::kWide) {
      if (r.best.largest > 0 && !claim(r.best.at, r.best.largest)) return outcome;
    } else {
      for (const wide::Record& record : r.records) {
        if (!claim(record.n, record.length)) return outcome;
      }
    }
    const auto [slot, fresh] = parts.try_emplace(r.part, r, line.where);
    if (!fresh) {
      return fail(line.where + ": part " + std::to_string(r.part) + '/' + std::to_string(r.count) +
                  " again (first at " + slot->second.second + ")");
    }
    if (reference == nullptr) {
      reference = &slot->second.first;
      referenceWhere = line.where;
    }
  }
  if (reference == nullptr) return fail("no shard lines in the input");
  uint64_t expected = 0;
  for (const auto& [part, entry] : parts) {
    if (part != expected) break;
    ++expected;
  }
  if (expected < reference->count) {
    return fail("part " + std::to_string(expected) + '/' + std::to_string(reference->count) + " (" +
                SpanText(PartOf(reference->whole, expected, reference->count)) + ") of " +
                Describe(*reference) + " is missing");
  }

  if (reference->kind == Kind::kWide) {
    // Parts in ascending order, a later one only winning by a longer cycle:
    // ties go to the lowest N, as in the unsharded search.
    wide::WideResult best;
    for (const auto& [part, entry] : parts) {
      if (entry.first.best.largest > best.largest) best = entry.first.best;
    }
    outcome.output = FormatWideLine(reference->whole, best) + '\n';
  } else {
    // A record of the whole range is a record of its own part that beats
    // everything before that part, and every such record is one.
    std::vector<wide::Record> records;
    uint32_t longest = 0;
    for (const auto& [part, entry] : parts) {
      for (const wide::Record& record : entry.first.records) {
        if (record.length > longest) {
          records.push_back(record);
          longest = record.length;
        }
      }
    }
    outcome.output = FormatRecords(records);
  }
  outcome.ok = true;
  return outcome;
}

}  // namespace hailstone::shard
