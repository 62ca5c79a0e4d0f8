// Splitting a wide search or a records search into parts that run apart
// (other processes, other machines), and joining their results again.
//
// A part's result travels as one line of text, so any scheduler can carry
// it in a file or a pipe:
//   hailstone-shard 1 wide 1..1000000 part 11/16 687501..750000 largest 504 at 704623 check ...
//   hailstone-shard 1 wide 1..1000000 part 3/16 187501..250000 none check ...
//   hailstone-shard 1 records 1..30 part 1/2 16..30 records 16:5,19:21,25:24,27:112 check ...
//   hailstone-shard 1 glide 2..1000 part 1/2 501..1000 records 501:1,503:13,...,703:132 check ...
//   hailstone-shard 1 path 1..1000 part 1/2 501..1000 records 501:1504,...,703:250504 check ...
//   hailstone-shard 1 verify 1..1000 part 1/2 501..1000 followed 279 highest 250504 at 703 check
//   ... hailstone-shard 1 verify 1..1000 part 1/2 501..1000 limit 120 followed 500 highest 250504
//   at 703
//     undecided 2 703,937 check ...   (one line)
// A check's bounds go up to 2^128 - 1; every other kind's stop at 2^64 - 1.
// The check is a CRC-32 of everything before " check ", so a line that was
// cut or edited by accident is caught; it proves nothing about who wrote it.
#pragma once

#include <boost/multiprecision/cpp_int.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hailstone/field.h"
#include "hailstone/shard_output.h"
#include "hailstone/wide.h"

namespace hailstone::shard {

// A new kind of search is a value here, the fields its answer needs in
// ShardResult, and one row of rules in src/kinds.cpp.
enum class Kind { kWide, kRecords, kGlide, kPath, kVerify };

using U128 = boost::multiprecision::uint128_t;

// An inclusive range of N, first <= last.
struct Span {
  U128 first = 0;
  U128 last = 0;
  friend bool operator==(const Span&, const Span&) = default;
};

// The part-th of count near-equal contiguous parts of whole:
// whole.first + floor(part * size / count) up to the next part's start - 1,
// with size = last - first + 1 counted exactly (it may be 2^128).
// Needs part < count <= size, so that no part is empty.
Span PartOf(Span whole, uint64_t part, uint64_t count);

// Number of N in span, minus one (size - 1 fits 128 bits where size may not).
inline U128 SizeMinusOne(Span span) { return span.last - span.first; }

// n in decimal, as the lines write it.
std::string Text(const U128& n);

// Exact, in 64-bit halves (GCC 12 warns falsely on the library's own
// conversions); ToU128 needs 0 <= n < 2^128.
wide::BigInt ToBig(const U128& n);
U128 ToU128(const wide::BigInt& n);

// The highest N a kind's lines may hold: 2^128 - 1 for a check, 2^64 - 1
// for the others, whose answers are unsigned 64-bit N.
U128 HighestN(Kind kind);

// How many undecided N a check's line names at most (the lowest of its
// part); it counts them all. About 4 KB of line.
inline constexpr uint64_t kUndecidedNamed = 100;

// What one part found, and which part of what it is.
struct ShardResult {
  Kind kind = Kind::kWide;
  Span whole;
  uint64_t part = 0;
  uint64_t count = 1;
  Span piece;  // PartOf(whole, part, count)
  // kWide: the best N of piece that can be the answer of whole, that is
  // whose double lies past whole's end (the double of any other N beats
  // it); largest 0, written "none", when piece holds no such N.
  wide::WideResult best;
  // kRecords: the part's first N, then the N of piece whose cycle is longer
  // than every smaller N of whole (bar doubles of records below piece,
  // which the merge tries), maybe among some that top only the earlier
  // ones of this list (wide::RecordsOfPart). Lines that list the records
  // of piece alone, as release 1.0 wrote, merge the same.
  std::vector<wide::Record> records;
  std::vector<wide::GlideRecord> glides;  // kGlide: glide records of piece alone
  // kPath: the N of piece whose peak tops every smaller N of whole, and
  // maybe some that top only the earlier ones of this list
  // (wide::PathRecordsOfPart).
  std::vector<wide::PathRecord> paths;
  // kVerify: wide::VerifyPart of piece within whole. followed adds up to
  // the whole check's; highest is the part's, reached by highestAt before
  // it falls below itself (0, written "none", where no N of piece falls
  // below itself after being followed and 1 is not in it). stepLimit is
  // part of what is checked (written only when not the default); undecided
  // names the lowest N not below themselves after it, at most
  // kUndecidedNamed of the undecidedCount there are: those of piece, and
  // those past it that only an undecided witness of piece was to vouch for. sieveBits is the
  // lifted sieve the count followed is for, written (and compared) only
  // where the check lifted its sieve: lines without it count as lines did
  // before the lift.
  wide::BigInt followed;
  wide::BigInt highest;
  wide::BigInt highestAt;
  uint64_t stepLimit = wide::kDefaultStepLimit;
  uint64_t sieveBits = 0;
  std::vector<wide::BigInt> undecided;
  wide::BigInt undecidedCount;
  friend bool operator==(const ShardResult&, const ShardResult&) = default;
};

// Searches the part-th of count parts of whole. Needs 1 <= whole.first,
// whole.last <= HighestN(kind) and part < count <= size of whole. A check
// names the N of its part that have not fallen below themselves after
// stepLimit steps in its result; a path or glide record search that meets
// one throws wide::StepLimitReached (the wide and records searches have no
// step limit).
ShardResult SearchShard(Kind kind, Span whole, uint64_t part, uint64_t count,
                        const wide::WideOptions& options = {},
                        uint64_t stepLimit = wide::kDefaultStepLimit);

// The line for a result, without a line break.
std::string FormatShard(const ShardResult& result);

// Reads a line made by FormatShard (one trailing '\r' allowed). Only the
// exact text FormatShard gives for the result it denotes is accepted, with
// a matching check; error says what is wrong otherwise.
bool ParseShard(std::string_view line, ShardResult& result, std::string& error);

// Whether line is a shard line the program writes for the part-th of
// count parts of the kind search over whole, and what it claims holds
// (each answer's cycle length is computed again); error says what is
// wrong otherwise. For a worker's output, checked before a part is taken
// as done.
bool CheckShardLine(std::string_view line, Kind kind, Span whole, uint64_t part, uint64_t count,
                    std::string& error);

// What a worker's line must be the line of: the part-th of count parts,
// and, where given, of the kind search over whole, with stepLimit for a
// check (path and glide lines carry no limit: theirs is one answer or none).
struct WantedPart {
  uint64_t part = 0;
  uint64_t count = 1;
  std::optional<Kind> kind;
  std::optional<Span> whole;
  std::optional<uint64_t> stepLimit;
};

// The same for what is given of the part's search; result is the line's.
bool CheckShardLine(std::string_view line, const WantedPart& wanted, ShardResult& result,
                    std::string& error);

// One line of merge input and where it came from ("file:line").
struct SourceLine {
  std::string where;
  std::string text;
};

struct MergeOutcome {
  bool ok = false;
  std::string output;  // the unsharded search's output, line breaks included
  // What is wrong, one message a line, without a final line break.
  std::string error;
  // The lines are sound and tile the range, but a check's parts name N
  // not below themselves after the step limit: error names each (ok is
  // false, output empty), for a person to look at.
  bool undecided = false;
};

// Joins the results of every part of one search, in any order. Blank lines
// are skipped. Every other line must be a well-formed shard line of the
// same kind, range and count as the first, and each reported answer must
// have the cycle length it claims; the first line that breaks this is the
// error. A part may come more than once (a part run twice, on two
// machines, to catch a worker that under-reports): then every copy must
// give the same results, and each copy that does not is named beside the
// first copy of its part. Missing parts are listed too. A check's lines
// must share their step limit; N they name as undecided make the outcome
// undecided, never ok.
MergeOutcome Merge(const std::vector<SourceLine>& lines);

// The same a line at a time, so that a reader stops at the first line that
// breaks it rather than read on: Add is false from that line on, and
// Finish says what Merge would of the lines added.
class Merger {
 public:
  Merger();
  ~Merger();
  Merger(const Merger&) = delete;
  Merger& operator=(const Merger&) = delete;

  bool Add(const SourceLine& line);
  MergeOutcome Finish() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace hailstone::shard
