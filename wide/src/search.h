// Internals of the wide range and record searches, open to tests and
// benchmarks: each shortcut can be switched off to check or measure it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "hailstone/wide.h"

namespace hailstone::wide::detail {

struct Shortcuts {
  bool upperHalf = true;    // range search only: N with 2N in range are out
  bool mod3 = true;         // N = 3q+2 is out when 2q+1 is in range
  bool sieve = true;        // N that joins a smaller N within the low bits' steps is out
  bool evenRecords = true;  // records only: 2m needs m to be a record
  // Not a rule: the same lengths, found in vector lanes where the
  // processor has them (FollowVectors), or in the portable lanes.
  bool vectorLanes = true;
};

// Residues mod 2^bits whose first `bits` T-steps end as those of a smaller
// residue do (same odd count, same value): witness[r] is the smallest such
// residue, or kNone; survivors lists the residues with none, ascending.
struct Sieve {
  static constexpr uint32_t kNone = ~uint32_t{0};
  unsigned bits = 0;
  std::vector<uint32_t> witness;
  std::vector<uint32_t> survivors;
  std::vector<uint32_t> oddSurvivors;
  // The survivors r (all, odd) with base + r not 2 mod 3, for base mod 3 =
  // 0, 1, 2: a block's candidates when every 3q+2 in it has its witness.
  std::array<std::vector<uint32_t>, 3> notTwoMod3;
  std::array<std::vector<uint32_t>, 3> oddNotTwoMod3;
};

inline constexpr unsigned kSieveBits = 20;
const Sieve& GetSieve();
Sieve BuildSieve(unsigned bits);

// Lengths of count N, each in kVectorFrom..kVectorEnd-1, in vector lanes
// (the chosen row below); the same lengths as FollowMany. Only where
// VectorLanesAvailable(): the processor runs a row this build has.
inline constexpr uint64_t kVectorFrom = uint64_t{1} << 22;
inline constexpr uint64_t kVectorEnd = uint64_t{1} << 53;
bool VectorLanesAvailable();
void FollowVectors(const uint64_t* ns, uint32_t* lengths, size_t count);

// One row per kind of vector lanes this build has; the searches take the
// last row the processor runs.
struct Tables;
struct LaneKernel {
  const char* name;   // short and stable, for tests and benchmarks
  const char* needs;  // what it needs of the processor
  bool (*runs)();     // whether this processor has that
  size_t lanes;       // a batch for them holds at least twice as many N
  void (*follow)(const uint64_t* ns, uint32_t* lengths, size_t count, uint64_t* queueValue,
                 uint64_t* queueMeta, const Tables& tables);
};
std::span<const LaneKernel> LaneKernels();
bool LanesRun(const LaneKernel& lanes);  // asked once per process
const LaneKernel* ChosenLanes();         // null where no row runs
// FollowVectors in the lanes of one row, which the processor must run.
void FollowVectors(const LaneKernel& lanes, const uint64_t* ns, uint32_t* lengths, size_t count);

WideResult WideSearchWith(uint64_t lo, uint64_t hi, const WideOptions& options,
                          const Shortcuts& shortcuts);
// floor <= lo: the N below lo that count as smaller N of the range (see
// RecordsOfPart); lo by default.
std::vector<Record> RecordsWith(uint64_t lo, uint64_t hi, const WideOptions& options,
                                const Shortcuts& shortcuts, uint64_t floor = 0);

}  // namespace hailstone::wide::detail
