// Internals of the convergence check and the path and glide record
// searches, open to tests and benchmarks: each shortcut can be switched off.
#pragma once

#include <cstdint>
#include <vector>

#include "convergence_sieve.h"
#include "fall_walk.h"
#include "hailstone/field.h"
#include "u128_bits.h"

namespace hailstone::wide::detail {

struct FieldShortcuts {
  unsigned sieveBits = 0;  // 0: no sieve
  bool jump = true;        // survivors start k steps on, from the table
  bool mod9 = true;        // check only: 3q+2 and 9q+4 go with a smaller N of the range
  unsigned liftBits = 0;   // check only: the sieve's survivors lifted this many levels
};

// floor <= lo: where the 3q+2 and 9q+4 witnesses may lie (VerifyPart);
// lo by default. ceiling >= hi: the whole range's end, up to which the N
// that a witness of lo..hi left undecided are named here (hi by default).
VerifyResult VerifyWith(const U128& lo, const U128& hi, const FieldOptions& options,
                        const FieldShortcuts& shortcuts, const U128& floor = 0,
                        const U128& ceiling = 0);
std::vector<GlideRecord> GlideRecordsWith(uint64_t lo, uint64_t hi, const FieldOptions& options,
                                          const FieldShortcuts& shortcuts);
// floor <= lo: the N below lo that count as smaller N of the range (see
// PathRecordsOfPart); lo by default.
std::vector<PathRecord> PathRecordsWith(uint64_t lo, uint64_t hi, const FieldOptions& options,
                                        const FieldShortcuts& shortcuts, uint64_t floor = 0);

}  // namespace hailstone::wide::detail
