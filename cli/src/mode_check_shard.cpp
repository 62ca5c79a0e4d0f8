// --check-shard K/M FILE [MODE LOW HIGH]: whether a worker's file holds the
// line of that part, so that a scheduler keeps or redoes it without knowing
// the line's format.
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "big_decimal.h"
#include "command_line.h"
#include "hailstone/field.h"
#include "hailstone/shard.h"
#include "modes.h"
#include "open_file.h"
#include "output.h"
#include "quote.h"

namespace hailstone::cli {
namespace {

// The searches as --MODE names them, and the least LOW each takes.
struct SearchName {
  const char* name;
  shard::Kind kind;
  uint64_t least;
};
constexpr std::array<SearchName, 5> kSearches = {{
    {"wide", shard::Kind::kWide, 1},
    {"records", shard::Kind::kRecords, 1},
    {"path-records", shard::Kind::kPath, 1},
    {"glide-records", shard::Kind::kGlide, 2},
    {"verify", shard::Kind::kVerify, 1},
}};

std::string SearchList() {
  std::string list;
  for (size_t k = 0; k < kSearches.size(); ++k) {
    if (k > 0) list += k + 1 == kSearches.size() ? " or " : ", ";
    list += kSearches[k].name;
  }
  return list;
}

bool ReadBound(const std::string& text, const SearchName& search, shard::U128& bound) {
  const shard::U128 highest = shard::HighestN(search.kind);
  wide::BigInt value;
  if (text.empty() || text[0] < '0' || text[0] > '9' || !ParseBigInt(text, value) ||
      value < search.least || value > shard::ToBig(highest)) {
    Complain(Quote(text) + " is not a whole number from " + std::to_string(search.least) + " to " +
             shard::Text(highest) + "; a " + search.name + " search needs LOW and HIGH there");
    return false;
  }
  bound = shard::ToU128(value);
  return true;
}

// The search MODE LOW HIGH names, with the step limit it runs at, into wanted.
bool ReadSearch(const Invocation& call, shard::WantedPart& wanted) {
  const std::string& mode = call.operands[2];
  const SearchName* search = nullptr;
  for (const SearchName& candidate : kSearches) {
    if (mode == candidate.name) search = &candidate;
  }
  if (search == nullptr) {
    Complain("--check-shard: " + Quote(mode) + " is not a search --shard splits: " + SearchList());
    return false;
  }
  if (call.stepLimit != 0 &&
      (search->kind == shard::Kind::kWide || search->kind == shard::Kind::kRecords)) {
    Complain(std::string("--check-shard: a ") + search->name + " search takes no --step-limit");
    return false;
  }
  shard::Span whole;
  if (!ReadBound(call.operands[3], *search, whole.first) ||
      !ReadBound(call.operands[4], *search, whole.last)) {
    return false;
  }
  if (whole.first > whole.last) {
    Complain("LOW " + shard::Text(whole.first) + " is greater than HIGH " +
             shard::Text(whole.last) + "; a search needs LOW <= HIGH");
    return false;
  }
  if (wanted.count - 1 > shard::SizeMinusOne(whole)) {
    Complain("--check-shard " + call.operands[0] + ": more parts than the " +
             shard::Text(shard::SizeMinusOne(whole) + 1) + " N from " + shard::Text(whole.first) +
             " to " + shard::Text(whole.last));
    return false;
  }
  wanted.kind = search->kind;
  wanted.whole = whole;
  // Not given is the search's own default, as a run without it has.
  wanted.stepLimit = call.stepLimit != 0 ? call.stepLimit : wide::kDefaultStepLimit;
  return true;
}

// The one line a shard file holds, blank lines aside; false, said, if the
// file cannot be read or holds another number of lines.
bool ReadOneLine(std::FILE* file, const std::string& name, std::string& line, std::string& where) {
  bool found = false;
  const bool read = ForEachShardLine(file, name, [&](std::string here, std::string text) {
    if (text.find_first_not_of(" \t\r") == std::string::npos) return true;
    if (found) {
      Complain(here + ": a second line; a shard file holds one");
      return false;
    }
    found = true;
    line = std::move(text);
    where = std::move(here);
    return true;
  });
  if (!read) return false;
  if (!found) Complain(name + " holds no shard line");
  return found;
}

}  // namespace

int RunCheckShard(const Invocation& call) {
  shard::WantedPart wanted;
  if (!ParsePartOfCount(call.operands[0], wanted.part, wanted.count)) {
    Complain("--check-shard takes K/M, " + std::string(kPartOfCountNeeds) + ", not " +
             Quote(call.operands[0]));
    return kUsage;
  }
  if (call.operands.size() == 5) {
    if (!ReadSearch(call, wanted)) return kUsage;
  } else if (call.stepLimit != 0) {
    wanted.stepLimit = call.stepLimit;
  }
  if (call.check) return kOk;  // the file is input, read only by the check itself

  const std::string& path = call.operands[1];
  const std::string name = path == "-" ? std::string("stdin") : QuoteName(path);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> opened(nullptr, &std::fclose);
  if (path != "-") {
    opened.reset(OpenForReading(path));
    if (!opened) {
      Complain("cannot open " + name + ": " + OpenFailure(path, errno));
      return kUsage;
    }
  }
  std::string line, where, error;
  if (!ReadOneLine(opened ? opened.get() : stdin, name, line, where)) return kUsage;
  shard::ShardResult result;
  if (!shard::CheckShardLine(line, wanted, result, error)) {
    Complain(where + ": " + error);
    return kUsage;
  }
  return kOk;
}

}  // namespace hailstone::cli
