// A second, deliberately plain reading of the bound-text rules, kept apart
// from the engine's parser so that the two can be run side by side. It
// favours being obviously right over being fast.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace hailstone::fuzz {

// The value a bound text denotes, or nothing for a text that is no valid
// integer.
std::optional<int32_t> ModelParseBound(std::string_view text);

}  // namespace hailstone::fuzz
