// The other questions asked of a range besides delay records: does every N
// fall below itself (a convergence check), and which N set records for the
// highest value on the way (path records) or for the steps until the first
// value below N (glide records). Steps count 3n+1 and n/2 one each; values
// are exact however high they go.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

#include "hailstone/wide.h"

namespace hailstone::wide {

// After this many steps without a value below its start, an N is handed to
// a person instead of being followed further. No such N is known: every N
// below 2^68 falls below itself within a few thousand steps.
inline constexpr uint64_t kDefaultStepLimit = 1000000;

// How many of those N a check keeps to name (the lowest); it counts them all.
// A low step limit can make most N candidates: this bounds the memory.
inline constexpr uint64_t kDefaultCandidatesKept = 100;

struct FieldOptions {
  unsigned threads = 0;  // 0: every hardware thread
  uint64_t stepLimit = kDefaultStepLimit;
  uint64_t candidatesKept = kDefaultCandidatesKept;  // for Verify and VerifyPart
  // On the calling thread, now and then, and once at the end with done ==
  // total; only where the range's size fits in 64 bits.
  std::function<void(uint64_t done, uint64_t total)> progress;
};

struct VerifyResult {
  // N followed step by step: those no proven rule showed to fall (or to
  // depend on a smaller N of the range that does).
  BigInt followed;
  // Highest value any N of the range meets before its first value below
  // itself (1 for N = 1, which is where every trajectory ends).
  BigInt highest;
  // The lowest N followed whose values reach highest (1 where that is 1
  // from N = 1; 0 where the range has no such N, as a part of one may).
  BigInt highestAt;
  // N that had not fallen below themselves after stepLimit steps, ascending:
  // each is for a person to look at. Empty in every known case. The lowest
  // candidatesKept of them; candidateCount counts them all.
  std::vector<BigInt> candidates;
  BigInt candidateCount;
  // The 2^k residue sieve whose count followed is (0: none), its table's
  // survivors lifted liftBits levels (k counts them; 0: not lifted).
  unsigned sieveBits = 0;
  unsigned liftBits = 0;
};

// Checks every N of lo..hi, 1 <= lo <= hi <= 2^128 - 1 (else
// std::invalid_argument). Together with every N below lo reaching 1, an
// empty candidate list shows that every N of the range does.
VerifyResult Verify(const BigInt& lo, const BigInt& hi, const FieldOptions& options = {});

// The part from..to of Verify(lo, hi) (lo <= from <= to <= hi, else
// std::invalid_argument): the rules count witnesses from lo and the sieve
// is the one the whole range gets, so the parts' followed counts add up to
// the whole check's and its highest value is the largest of theirs.
VerifyResult VerifyPart(const BigInt& lo, const BigInt& hi, const BigInt& from, const BigInt& to,
                        const FieldOptions& options = {});

// The highest value from n >= 1 (else std::invalid_argument) to its first
// value below n (1 for n = 1), exact: for checking a check's claim.
BigInt HighestBeforeFall(const BigInt& n);

// Whether n >= 2 falls below itself within limit steps (3n+1 and n/2 each
// one), followed one step at a time in multiprecision: for checking that an
// N a check names as undecided is one.
bool FallsBelowWithin(const BigInt& n, uint64_t limit);

struct GlideRecord {
  uint64_t n = 0;
  uint64_t glide = 0;  // steps to the first value below n
  friend bool operator==(const GlideRecord&, const GlideRecord&) = default;
};

// Every N of lo..hi (2 <= lo <= hi, else std::invalid_argument) whose
// glide is longer than that of every smaller N of lo..hi, ascending.
std::vector<GlideRecord> GlideRecords(uint64_t lo, uint64_t hi, const FieldOptions& options = {});

struct PathRecord {
  uint64_t n = 0;
  BigInt peak;  // highest value from n down to 1, n included
  friend bool operator==(const PathRecord&, const PathRecord&) = default;
};

// Every N of lo..hi (1 <= lo <= hi, else std::invalid_argument) whose peak
// is higher than that of every smaller N of lo..hi, ascending.
std::vector<PathRecord> PathRecords(uint64_t lo, uint64_t hi, const FieldOptions& options = {});

// One part, from..to, of a path record search of floor..hi (1 <= floor <=
// from <= to): the N of the part whose peak tops every N of floor..N-1,
// among some others whose peak tops every earlier N this list holds.
// Joining the parts' lists in order, keeping each N that tops every one
// kept before it, gives PathRecords(floor, hi) (the first part's list
// starts it). Each part costs about what its share of one search does.
std::vector<PathRecord> PathRecordsOfPart(uint64_t floor, uint64_t from, uint64_t to,
                                          const FieldOptions& options = {});

// The glide of n >= 2 (else std::invalid_argument) and the peak of n >= 1,
// exact: for checking a single answer.
uint64_t Glide(uint64_t n);
BigInt Peak(uint64_t n);

// A record search met an N that had not fallen below itself (or, for a
// peak, reached 1) after the step limit: its record cannot be decided.
class StepLimitReached : public std::runtime_error {
 public:
  StepLimitReached(uint64_t n, uint64_t limit);
  uint64_t n() const { return n_; }

 private:
  uint64_t n_;
};

}  // namespace hailstone::wide
