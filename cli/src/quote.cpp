/*
 * Turns text into a bounded, printable ASCII form for messages.
 */
#include "quote.h"

#include <cstdio>

namespace hailstone::cli {

std::string Quote(std::string_view text) {
  constexpr size_t kShown = 60;
  std::string out = "'";
  // The limit counts input bytes, so 60 escaped bytes give 240 characters: a tab becomes the four
  // of \x09.
  for (size_t i = 0; i < text.size() && i < kShown; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7f && c != '\\' && c != '\'') {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    }
  }
  if (text.size() > kShown) out += "...";
  out += "'";
  return out;
}

}  // namespace hailstone::cli
