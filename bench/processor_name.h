// The processor's own name for itself, printed beside every table of
// figures, as the figures depend on it.
#pragma once

#include <string>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace hailstone::bench {

inline std::string ProcessorName() {
#if defined(__i386__) || defined(__x86_64__)
  unsigned words[12] = {};
  if (static_cast<unsigned>(__get_cpuid_max(0x80000000, nullptr)) < 0x80000004u) return "unknown";
  for (unsigned leaf = 0; leaf < 3; ++leaf) {
    __get_cpuid(0x80000002 + leaf, &words[4 * leaf], &words[4 * leaf + 1], &words[4 * leaf + 2],
                &words[4 * leaf + 3]);
  }
  std::string name(reinterpret_cast<const char*>(words), sizeof words);
  name.resize(name.find_last_not_of(std::string(" \0", 2)) + 1);
  name.erase(0, name.find_first_not_of(' '));
  // A virtual machine's name may be as short as the maker's line; the family
  // and model tell its generation.
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  __get_cpuid(1, &eax, &ebx, &ecx, &edx);
  unsigned family = (eax >> 8) & 0xf, model = (eax >> 4) & 0xf;
  if (family == 0xf) family += (eax >> 20) & 0xff;
  if (family >= 6) model += ((eax >> 16) & 0xf) << 4;
  name += " (family " + std::to_string(family) + ", model " + std::to_string(model) + ")";
  name += __builtin_cpu_supports("avx2") ? ", AVX2" : ", no AVX2";
  name += __builtin_cpu_supports("avx512f") ? ", AVX-512F" : ", no AVX-512";
  return name;
#else
  return "unknown";
#endif
}

}  // namespace hailstone::bench
