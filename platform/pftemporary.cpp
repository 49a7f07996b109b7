#include "pftemporary.h"

#include <cstdint>
#include <cstdio>

namespace {

constexpr size_t kLongestName = 255;
constexpr size_t kHashDigits = 8;

// FNV-1a: the same name always gives the same digits.
uint32_t NameHash(std::string_view inName) {
  uint32_t hash = 2166136261u;
  for (const char c : inName) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

}  // namespace

std::string PfTemporaryPrefix(std::string_view inName) {
  const size_t added = 1 + (sizeof kPfTemporaryMark - 1) + kPfTemporaryRandom;
  std::string prefix(1, '.');
  if (inName.size() + added <= kLongestName) {
    prefix.append(inName);
  } else {
    size_t keep = kLongestName - added - 1 - kHashDigits;
    // Not inside a UTF-8 sequence: the cut name stays text.
    while (keep > 0 && (static_cast<unsigned char>(inName[keep]) & 0xC0) == 0x80) --keep;
    char digits[kHashDigits + 1];
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(NameHash(inName)));
    prefix.append(inName.substr(0, keep)).append(1, '~').append(digits);
  }
  return prefix.append(kPfTemporaryMark);
}

bool PfIsTemporaryName(std::string_view inName) {
  const size_t mark = inName.rfind(kPfTemporaryMark);
  return inName.size() > 1 && inName[0] == '.' && mark != std::string_view::npos &&
         inName.size() == mark + (sizeof kPfTemporaryMark - 1) + kPfTemporaryRandom;
}
