// Plain decimal numbers: wide bounds, thread counts, shard numbers and the
// numbers of shard lines all read through these.
#pragma once

#include <cstdint>
#include <string_view>

namespace hailstone {

// Reads one or more decimal digits, nothing else, that fit 64 bits
// unsigned (leading zeros allowed). Returns false, leaving value
// untouched, for any other text.
bool TryParseDecimal64(std::string_view text, uint64_t& value);

// The same, for a value from least to most (both included): the limit is
// on the value, never on the number of digits.
bool TryParseDecimalIn(std::string_view text, uint64_t least, uint64_t most, uint64_t& value);

}  // namespace hailstone
