/*
 * Makes outside text printable by one escaping loop, which the two public functions call with
 * different length limits.
 */
#include "quote.h"

#include <cstdio>

namespace hailstone::cli {
namespace {

std::string Escaped(std::string_view text, size_t shown) {
  std::string out = "'";
  for (size_t i = 0; i < text.size() && i < shown; ++i) {
    // Unsigned, so that byte 0xe9 prints as \xe9 and not sign-extended.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7f && c != '\\' && c != '\'') {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    }
  }
  // The limit counts input bytes: 60 escaped ones take 240 characters.
  if (text.size() > shown) out += "...";
  out += "'";
  return out;
}

}  // namespace

std::string Quote(std::string_view text) { return Escaped(text, 60); }

std::string QuoteName(std::string_view name) { return Escaped(name, name.size()); }

}  // namespace hailstone::cli
