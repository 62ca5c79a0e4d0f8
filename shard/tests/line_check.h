// A shard line's check written out from CRC-32's definition, for the shard
// tests and the shard fuzzer alike: lines are checked against CRC-32 itself,
// not against the code under test. No test framework here, so that the
// fuzzer can use it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace hailstone::shard {

inline std::string WithCheck(std::string_view body) {
  uint32_t crc = 0xFFFFFFFFu;
  for (char c : body) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", crc ^ 0xFFFFFFFFu);
  return std::string(body) + " check " + hex;
}

}  // namespace hailstone::shard
