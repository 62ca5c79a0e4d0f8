// Texts for EDIT controls, which break lines at "\r\n" only.
#pragma once

#include <string>
#include <string_view>

namespace hailstone::win32 {

inline std::string WithCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace hailstone::win32
