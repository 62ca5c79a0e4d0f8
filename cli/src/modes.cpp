/*
 * Ties each mode's flag and help text to a test on its operand count, two option switches and the
 * function that does the work. The tests see only how many operands there are; their values are
 * left to the runner. The rows go out as a span over static constant data, so it stays valid for
 * the whole run.
 */
#include "modes.h"

#include <string>

namespace hailstone::cli {
namespace {

bool NoneOrTwo(size_t n) { return n == 0 || n == 2; }
bool AtLeastOne(size_t n) { return n >= 1; }
bool One(size_t n) { return n == 1; }
bool Two(size_t n) { return n == 2; }
bool Any(size_t) { return true; }
// K/M and FILE make two, MODE LOW HIGH makes five; three or four are refused.
bool TwoOrFive(size_t n) { return n == 2 || n == 5; }

// Fields are filled by position: the two bools are shards, then limits, and swapping them would
// still compile.
constexpr ModeSpec kModes[] = {
    {nullptr, "", NoneOrTwo,
     "expected two bounds, LOW and HIGH, or none to read pairs from standard input", false,
     false, RunSearch},
    {"--length", "print \"N L\", the cycle length L of each N", AtLeastOne, "needs at least one N",
     false, false, RunLength},
    {"--sequence", "print every value from N down to the first <= 1", One, "needs exactly one N",
     false, false, RunSequence},
    {"--wide", "the search of LOW..HIGH in unsigned 64 bits", Two, "needs two bounds, LOW and HIGH",
     true, false, RunWide},
    {"--records", "print \"N L\" for each N of LOW..HIGH whose L beats every smaller N there", Two,
     "needs two bounds, LOW and HIGH", true, false, RunRecords},
    {"--path-records",
     "print \"N PEAK\" for each N of LOW..HIGH whose highest value beats every smaller N's", Two,
     "needs two bounds, LOW and HIGH", true, true, RunPathRecords},
    {"--glide-records",
     "print \"N GLIDE\" for each N of LOW..HIGH whose steps to a value below N beat every "
     "smaller N's",
     Two, "needs two bounds, LOW and HIGH", true, true, RunGlideRecords},
    {"--verify", "check that every N of LOW..HIGH falls below itself", Two,
     "needs two bounds, LOW and HIGH", true, true, RunVerify},
    {"--merge", "join shard lines into the answer of the whole range", Any, "", false, false,
     RunMerge},
    {"--check-shard",
     "check that FILE holds a sound line of part K/M (of MODE LOW HIGH, if given), for a "
     "scheduler",
     TwoOrFive, "needs K/M and FILE, then MODE LOW HIGH if the search must match too", false, true,
     RunCheckShard},
};

}  // namespace

std::span<const ModeSpec> Modes() { return kModes; }

// The search row's flag is null, which a std::string must not be built from.
std::string ModeName(const ModeSpec& mode) { return mode.flag ? mode.flag : "the search"; }

}  // namespace hailstone::cli
